// The test utility: everything through the SDK's own calls.
#include "EOSSimTestUtil.h"
#include "EOSSDKInternal.h"
#include "HAL/LoadedLibraries.h"
#include "SimProcess.h"
#include "Simulation.h"

// Brings a simulated process to the point where a test can play online: it initializes the SDK,
// creates and ticks platforms, logs a user in by device id and collects misuse and leftovers. The
// SDK's public functions are called inside the process, so they act on that process's state.
// CreatePlatform initializes the SDK itself. LoginWithDeviceId waits for callbacks, which EOS runs
// from EOS_Platform_Tick, so the platform must be ticked by then, for instance through
// TickPlatformsEachFrame.
const TCHAR* FEOSSimTestUtil::LibraryName()
{
	return EOS_SDK_LIBRARY_NAME;
}

bool FEOSSimTestUtil::InitializeSDK(FSimProcess& Process)
{
	return Process.Execute([] {
		// EOS_Initialize doesn't return EOS_Success a second time, so without this test a repeated
		// call would be taken for a failure.
		if (FEOSSDKState::Get().bInitialized) { return true; }
		EOS_InitializeOptions Options{};
		Options.ApiVersion = EOS_INITIALIZE_API_LATEST;
		Options.ProductName = "Tandemora";
		Options.ProductVersion = "1.0";
		return EOS_Initialize(&Options) == EOS_Success;
	});
}

EOS_HPlatform FEOSSimTestUtil::CreatePlatform(FSimProcess& Process, const FEOSSimProduct& Product, bool bWithRTC)
{
	// A product the test registered already (with its achievements) is kept as it is.
	if (!FEOSSimService::Get().IsProductRegistered(Product)) { FEOSSimService::Get().RegisterProduct(Product); }
	// EOS creates platforms only after initialization, so this must come before
	// EOS_Platform_Create.
	if (!InitializeSDK(Process)) { return nullptr; }
	return Process.Execute([&]() -> EOS_HPlatform {
		// The options hold raw character pointers, so the converted strings need names that live
		// until EOS_Platform_Create returns. Calling c_str() on a temporary would leave a dangling
		// pointer.
		const std::string ProductId = Product.ProductId.ToStdString();
		const std::string SandboxId = Product.SandboxId.ToStdString();
		const std::string DeploymentId = Product.DeploymentId.ToStdString();
		const std::string ClientId = Product.ClientId.ToStdString();
		const std::string ClientSecret = Product.ClientSecret.ToStdString();
		EOS_Windows_RTCOptions WindowsOptions{};
		WindowsOptions.ApiVersion = EOS_WINDOWS_RTCOPTIONS_API_LATEST;
		WindowsOptions.XAudio29DllPath = "Binaries/ThirdParty/Windows/XAudio2_9/x64/xaudio2_9redist.dll";
		EOS_Platform_RTCOptions RTCOptions{};
		RTCOptions.ApiVersion = EOS_PLATFORM_RTCOPTIONS_API_LATEST;
		RTCOptions.PlatformSpecificOptions = &WindowsOptions;
		RTCOptions.BackgroundMode = EOS_RTCBM_KeepRoomsAlive;
		EOS_Platform_Options Options{};
		Options.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
		Options.ProductId = ProductId.c_str();
		Options.SandboxId = SandboxId.c_str();
		Options.DeploymentId = DeploymentId.c_str();
		Options.ClientCredentials.ClientId = ClientId.c_str();
		Options.ClientCredentials.ClientSecret = ClientSecret.c_str();
		Options.CacheDirectory = "Saved/EOSCache";
		// The RTC structs are filled either way; a null pointer here is what creates the platform
		// without voice.
		Options.RTCOptions = bWithRTC ? &RTCOptions : nullptr;
		EOS_HPlatform Platform = EOS_Platform_Create(&Options);
		if (Platform)
		{
			FEOSSDKState& State = FEOSSDKState::Get();
			for (const std::unique_ptr<FEOSPlatform>& Candidate : State.Platforms)
			{
				// Marks just the platform made here. One that the game created stays unmarked, and
				// TickPlatformsEachFrame leaves its ticking to the game.
				if (Candidate->GetHandle() == Platform) { Candidate->bTickedByTestUtil = true; }
			}
		}
		return Platform;
	});
}

void FEOSSimTestUtil::TickPlatformsEachFrame(FSimulation& Simulation)
{
	Simulation.AddFrameHook(ESimFramePhase::EOSPlatformTick, TEXT("EOSSimTestUtil.TickPlatforms"), [](FSimProcess&, float) {
		// FindState lets a process that has no SDK state be skipped.
		FEOSSDKState* State = FProcessContext::Current().FindState<FEOSSDKState>();
		if (!State) { return; }
		// Handles are collected first because a tick runs game callbacks, and these may create or
		// release platforms. Ticking straight from State->Platforms could change the list during
		// the loop.
		std::vector<EOS_HPlatform> Handles;
		for (const std::unique_ptr<FEOSPlatform>& Platform : State->Platforms)
		{
			if (Platform->IsLive() && Platform->bTickedByTestUtil) { Handles.push_back(Platform->GetHandle()); }
		}
		for (EOS_HPlatform Handle : Handles) { EOS_Platform_Tick(Handle); }
	});
}

namespace
{
	// Receives one step's answer. The SDK takes plain function pointers, so the callbacks can't
	// capture and reach this through ClientData. Result starts as an error so that an unanswered
	// step can't pass for a success.
	struct FDeviceLogin
	{
		bool bDone = false;
		EOS_EResult Result = EOS_UnexpectedError;
		EOS_ProductUserId User = nullptr;
		EOS_ContinuanceToken Continuance = nullptr;
	};
}

// Works in up to three steps: create the device id, log in, and create a product user if there is
// none yet. TimeoutSeconds applies to each wait, so 5 allows up to 15 in all. Any failure or
// timeout returns null.
EOS_ProductUserId FEOSSimTestUtil::LoginWithDeviceId(FSimulation& Simulation, FSimProcess& Process, EOS_HPlatform Platform, const FString& DisplayName, double TimeoutSeconds)
{
	FDeviceLogin Step;
	const std::string Name = DisplayName.ToStdString();
	EOS_HConnect Connect = Process.Execute([&] { return EOS_Platform_GetConnectInterface(Platform); });
	if (!Connect) { return nullptr; }

	Process.Execute([&] {
		EOS_Connect_CreateDeviceIdOptions Options{};
		Options.ApiVersion = EOS_CONNECT_CREATEDEVICEID_API_LATEST;
		Options.DeviceModel = "PC";
		EOS_Connect_CreateDeviceId(Connect, &Options, &Step, [](const EOS_Connect_CreateDeviceIdCallbackInfo* Info) {
			FDeviceLogin& Target = *static_cast<FDeviceLogin*>(Info->ClientData);
			Target.bDone = true;
			Target.Result = Info->ResultCode;
		});
	});
	// A duplicate means this device already has an id, which serves the login just as well, so a
	// second login on the device gets past this step.
	if (!Simulation.RunUntil([&] { return Step.bDone; }, TimeoutSeconds) || (Step.Result != EOS_Success && Step.Result != EOS_DuplicateNotAllowed)) { return nullptr; }

	// Without the reset, bDone from the step before would end the next wait at once, with an old
	// result.
	Step = FDeviceLogin();
	Process.Execute([&] {
		EOS_Connect_Credentials Credentials{};
		Credentials.ApiVersion = EOS_CONNECT_CREDENTIALS_API_LATEST;
		Credentials.Type = EOS_ECT_DEVICEID_ACCESS_TOKEN;
		EOS_Connect_UserLoginInfo LoginInfo{};
		LoginInfo.ApiVersion = EOS_CONNECT_USERLOGININFO_API_LATEST;
		LoginInfo.DisplayName = Name.c_str();
		EOS_Connect_LoginOptions Options{};
		Options.ApiVersion = EOS_CONNECT_LOGIN_API_LATEST;
		Options.Credentials = &Credentials;
		Options.UserLoginInfo = &LoginInfo;
		EOS_Connect_Login(Connect, &Options, &Step, [](const EOS_Connect_LoginCallbackInfo* Info) {
			FDeviceLogin& Target = *static_cast<FDeviceLogin*>(Info->ClientData);
			Target.bDone = true;
			Target.Result = Info->ResultCode;
			Target.User = Info->LocalUserId;
			Target.Continuance = Info->ContinuanceToken;
		});
	});
	if (!Simulation.RunUntil([&] { return Step.bDone; }, TimeoutSeconds)) { return nullptr; }
	if (Step.Result == EOS_Success) { return Step.User; }
	// EOS_InvalidUser with a continuance token is how Connect says the credentials are good but
	// have no product user yet. Other errors end the login.
	if (Step.Result != EOS_InvalidUser || !Step.Continuance) { return nullptr; }

	// Saved first, since resetting Step clears the token that EOS_Connect_CreateUser needs.
	const EOS_ContinuanceToken Continuance = Step.Continuance;
	Step = FDeviceLogin();
	Process.Execute([&] {
		EOS_Connect_CreateUserOptions Options{};
		Options.ApiVersion = EOS_CONNECT_CREATEUSER_API_LATEST;
		Options.ContinuanceToken = Continuance;
		EOS_Connect_CreateUser(Connect, &Options, &Step, [](const EOS_Connect_CreateUserCallbackInfo* Info) {
			FDeviceLogin& Target = *static_cast<FDeviceLogin*>(Info->ClientData);
			Target.bDone = true;
			Target.Result = Info->ResultCode;
			Target.User = Info->LocalUserId;
		});
	});
	if (!Simulation.RunUntil([&] { return Step.bDone; }, TimeoutSeconds) || Step.Result != EOS_Success) { return nullptr; }
	return Step.User;
}

FString FEOSSimTestUtil::ToString(EOS_ProductUserId Id)
{
	return FString(EOSIds::Text(Id));
}

FString FEOSSimTestUtil::ToString(EOS_EpicAccountId Id)
{
	return FString(EOSIds::Text(Id));
}

TArray<EOS_HPlatform> FEOSSimTestUtil::GetLivePlatforms(FSimProcess& Process)
{
	return Process.Execute([] {
		TArray<EOS_HPlatform> Live;
		for (const std::unique_ptr<FEOSPlatform>& Platform : FEOSSDKState::Get().Platforms)
		{
			// The state's list can hold platforms that are no longer live, so they are filtered
			// out.
			if (Platform->IsLive()) { Live.Add(Platform->GetHandle()); }
		}
		return Live;
	});
}

void FEOSSimTestUtil::ReleasePlatform(FSimProcess& Process, EOS_HPlatform Platform)
{
	Process.Execute([&] { EOS_Platform_Release(Platform); });
}

// Call it once the test has released what it made, as handles still held are listed as left live.
// An empty array means neither misuse nor leftovers were recorded.
TArray<FString> FEOSSimTestUtil::FindProblems(FSimProcess& Process)
{
	TArray<FString> Problems;
	for (const FString& Violation : FEOSSimService::GetViolations(Process)) { Problems.Add(TEXT("misuse: ") + Violation); }
	for (const FString& Live : FEOSSimService::GetLiveHandles(Process)) { Problems.Add(TEXT("left live: ") + Live); }
	return Problems;
}
