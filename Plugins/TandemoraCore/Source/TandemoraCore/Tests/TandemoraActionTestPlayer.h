// What the async-action and Blueprint-library tests stand on: a player process with a started
// engine, a world owned by its game instance (the world context Blueprints pass), scripted
// backends that also record the operations the core's own scripted backends leave to the base
// class, and a listener that writes every pin that fires as one line.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Engine/WorldContext.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "UObject/Package.h"
#include "TandemoraScriptedBackend.h"
#include "TandemoraSubsystem.h"
#include <string>
#include "TandemoraActionTestPlayer.generated.h"

// ---------------------------------------------------------------------------------------------
// One line per outcome, the same for a pin and for a direct subsystem call
// ---------------------------------------------------------------------------------------------

namespace TandemoraActionTest
{
	// These overloads stand before the array template on purpose: their parameter types are
	// global, so argument-dependent lookup would not find an overload declared after it. A new
	// element type needs its overload here too.
	inline FString Describe(const FTandemoraUserId& User) { return User.ToString(); }
	inline FString Describe(const FTandemoraLobby& Lobby) { return FString::Printf(TEXT("lobby=%s owner=%s"), *Lobby.LobbyId, *Lobby.Owner.ToString()); }
	inline FString Describe(UTexture2D* Avatar) { return Avatar ? Avatar->GetName() : FString(TEXT("none")); }
	inline FString Describe(const FTandemoraFriend& Friend) { return Friend.UserId.ToString(); }
	inline FString Describe(const FTandemoraSanction& Sanction) { return Sanction.Action; }
	inline FString Describe(const FTandemoraAudioDevice& Device) { return Device.Id; }

	// Writes the count, then the elements in order, each after a space: two devices with the ids
	// "a" and "b" give "[2] a b", an empty array gives "[0]". The count tells an empty result from
	// one element with an empty description.
	template <typename ElementType>
	FString Describe(const TArray<ElementType>& Elements)
	{
		FString Text = FString::Printf(TEXT("[%d]"), Elements.Num());
		for (const ElementType& Element : Elements)
		{
			Text += TEXT(" ") + Describe(Element);
		}
		return Text;
	}

	// The pin name and the error are independent inputs, so an action that fires the failure pin
	// with a successful error still shows up as a mismatch in the text. The result is printed as
	// its enum number.
	inline FString Line(bool bSuccessPin, const FTandemoraError& Error, const FString& Detail)
	{
		return FString::Printf(TEXT("%s %d '%s' %s"), bSuccessPin ? TEXT("OnSuccess") : TEXT("OnFailure"), (int32)Error.Result, *Error.Message, *Detail);
	}
	/** Lines as one text, for readable test failures. */
	inline std::string Text(const TArray<FString>& Lines)
	{
		std::string Joined;
		for (const FString& Line : Lines)
		{
			// Builds the standard string straight from the characters of the FString, which
			// compiles only while TCHAR is a plain char type.
			Joined += std::string(*Line) + "\n";
		}
		return Joined;
	}

	/** The line a correct action writes for this completion. */
	template <typename... ResultTypes>
	FString Expected(const FTandemoraError& Error, const ResultTypes&... Results)
	{
		// The fold over the comma operator runs left to right, so the details keep the argument
		// order and each ends in a semicolon. Two empty arrays give "[0];[0];", and a completion
		// with no results leaves the detail empty.
		FString Detail;
		((Detail += Describe(Results) + TEXT(";")), ...);
		// The pin is derived from the error here, whereas the listener takes it from the function
		// that was called. Comparing the two lines therefore checks that an action chose the right
		// pin.
		return Line(Error.IsSuccess(), Error, Detail);
	}
}

// ---------------------------------------------------------------------------------------------
// The pin listener
// ---------------------------------------------------------------------------------------------

UCLASS()
class UTandemoraTestPinListener : public UObject
{
	GENERATED_BODY()

public:
	// Grows in firing order and is not cleared by the listener, so a pin that fires twice leaves
	// two lines and one that never fires leaves none.
	TArray<FString> Lines;

	// Dynamic delegates bind to reflected functions by name, and a reflected function cannot be a
	// template, hence one concrete pair for each pin signature. The two of a pair differ only in
	// the flag they pass to Add.
	UFUNCTION() void ResultSuccess(const FTandemoraError& Error) { Add(true, Error); }
	UFUNCTION() void ResultFailure(const FTandemoraError& Error) { Add(false, Error); }
	UFUNCTION() void LoginSuccess(const FTandemoraError& Error, const FTandemoraUserId& LocalUser) { Add(true, Error, LocalUser); }
	UFUNCTION() void LoginFailure(const FTandemoraError& Error, const FTandemoraUserId& LocalUser) { Add(false, Error, LocalUser); }
	UFUNCTION() void LobbySuccess(const FTandemoraError& Error, const FTandemoraLobby& Lobby) { Add(true, Error, Lobby); }
	UFUNCTION() void LobbyFailure(const FTandemoraError& Error, const FTandemoraLobby& Lobby) { Add(false, Error, Lobby); }
	UFUNCTION() void LobbyListSuccess(const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies) { Add(true, Error, Lobbies); }
	UFUNCTION() void LobbyListFailure(const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies) { Add(false, Error, Lobbies); }
	UFUNCTION() void FriendsSuccess(const FTandemoraError& Error, const TArray<FTandemoraFriend>& Friends) { Add(true, Error, Friends); }
	UFUNCTION() void FriendsFailure(const FTandemoraError& Error, const TArray<FTandemoraFriend>& Friends) { Add(false, Error, Friends); }
	UFUNCTION() void UsersSuccess(const FTandemoraError& Error, const TArray<FTandemoraUserId>& Users) { Add(true, Error, Users); }
	UFUNCTION() void UsersFailure(const FTandemoraError& Error, const TArray<FTandemoraUserId>& Users) { Add(false, Error, Users); }
	// A null avatar is written as "none", so a failure without a texture still yields a complete
	// line.
	UFUNCTION() void AvatarSuccess(const FTandemoraError& Error, UTexture2D* Avatar) { Add(true, Error, Avatar); }
	UFUNCTION() void AvatarFailure(const FTandemoraError& Error, UTexture2D* Avatar) { Add(false, Error, Avatar); }
	UFUNCTION() void SanctionsSuccess(const FTandemoraError& Error, const TArray<FTandemoraSanction>& Sanctions) { Add(true, Error, Sanctions); }
	UFUNCTION() void SanctionsFailure(const FTandemoraError& Error, const TArray<FTandemoraSanction>& Sanctions) { Add(false, Error, Sanctions); }
	// Inputs come before outputs in the line, so an action that swaps the two lists is noticed
	// whenever their contents differ.
	UFUNCTION() void DevicesSuccess(const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>& Inputs, const TArray<FTandemoraAudioDevice>& Outputs) { Add(true, Error, Inputs, Outputs); }
	UFUNCTION() void DevicesFailure(const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>& Inputs, const TArray<FTandemoraAudioDevice>& Outputs) { Add(false, Error, Inputs, Outputs); }

private:
	template <typename... ResultTypes>
	void Add(bool bSuccessPin, const FTandemoraError& Error, const ResultTypes&... Results)
	{
		// Must build the detail exactly as Expected does, separators included, because tests
		// compare the two texts as a whole.
		FString Detail;
		((Detail += TandemoraActionTest::Describe(Results) + TEXT(";")), ...);
		Lines.Add(TandemoraActionTest::Line(bSuccessPin, Error, Detail));
	}
};

// ---------------------------------------------------------------------------------------------
// Backends that record every operation an action can reach
// ---------------------------------------------------------------------------------------------

namespace TandemoraActionTest
{
	/** Records the call and completes it as the backend's script says (at once by default). */
	inline void Answer(UTandemoraScriptedBackend& Backend, const FString& Call, const TCHAR* Operation, TFunction<void(const FTandemoraError&)> Complete)
	{
		// Recorded before anything completes, so calls made from inside the completion come later
		// in the list, and a call that gets no answer is still listed.
		Backend.Calls.Add(Call);
		// The script is keyed by the bare operation name, while the recorded call also carries the
		// arguments. One step therefore answers every call of that operation, whatever its
		// arguments are.
		const FTandemoraScriptStep* Step = Backend.Script.Find(Operation);
		// Copied because the completion may run code that changes the script map, which could
		// leave the found pointer dangling.
		const FTandemoraScriptStep Now = Step ? *Step : FTandemoraScriptStep();
		// A timing that is neither Now nor Later falls through both branches: the call is recorded
		// and its completion is dropped, which plays an operation that never answers.
		if (Now.Timing == ETandemoraScriptTiming::Now)
		{
			Complete(Now.Error);
		}
		else if (Now.Timing == ETandemoraScriptTiming::Later)
		{
			// Callback and error are captured by value, so the outcome is fixed when the call is
			// made; changing the script afterwards does not alter a completion that already waits.
			Backend.Pending.Add([Complete, Error = Now.Error]() { Complete(Error); });
		}
	}
}

// The operations the core's scripted backends leave to the base class, recorded with their arguments.
#define TANDEMORA_ACTION_TEST_BACKEND_OPERATIONS() \
	virtual void QueryFriendRequests(FTandemoraFriendsCallback Completion) override \
	{ \
		TArray<FTandemoraFriend> Result = Friends; \
		TandemoraActionTest::Answer(*this, TEXT("QueryFriendRequests"), TEXT("QueryFriendRequests"), [Result, Completion](const FTandemoraError& Error) { Completion(Error, Error.IsSuccess() ? Result : TArray<FTandemoraFriend>()); }); \
	} \
	virtual void PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion) override \
	{ \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("PerformSocialAction %s %d"), *User.ToString(), (int32)Action), TEXT("PerformSocialAction"), Completion); \
	} \
	virtual void QueryAvatar(const FTandemoraUserId& User, FTandemoraAvatarCallback Completion) override \
	{ \
		if (Avatar == nullptr) { Avatar = NewObject<UTexture2D>(this, TEXT("Avatar")); } \
		UTexture2D* Result = Avatar; \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("QueryAvatar %s"), *User.ToString()), TEXT("QueryAvatar"), [Result, Completion](const FTandemoraError& Error) { Completion(Error, Error.IsSuccess() ? Result : nullptr); }); \
	} \
	virtual void UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion) override \
	{ \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("UnlockAchievement %s"), *AchievementId), TEXT("UnlockAchievement"), Completion); \
	} \
	virtual void SetVoiceMemberMuted(const FString& LobbyId, const FTandemoraUserId& Member, bool bMuted, FTandemoraErrorCallback Completion) override \
	{ \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("SetVoiceMemberMuted %s %s %d"), *LobbyId, *Member.ToString(), bMuted ? 1 : 0), TEXT("SetVoiceMemberMuted"), Completion); \
	} \
	virtual void SetVoiceMemberVolume(const FString& LobbyId, const FTandemoraUserId& Member, float Volume, FTandemoraErrorCallback Completion) override \
	{ \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("SetVoiceMemberVolume %s %s %.2f"), *LobbyId, *Member.ToString(), Volume), TEXT("SetVoiceMemberVolume"), Completion); \
	} \
	virtual void SetVoiceOutputVolume(const FString& LobbyId, float Volume, FTandemoraErrorCallback Completion) override \
	{ \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("SetVoiceOutputVolume %s %.2f"), *LobbyId, Volume), TEXT("SetVoiceOutputVolume"), Completion); \
	} \
	virtual void QueryAudioDevices(FTandemoraAudioDevicesCallback Completion) override \
	{ \
		TArray<FTandemoraAudioDevice> Inputs = AudioInputs; \
		TArray<FTandemoraAudioDevice> Outputs = AudioOutputs; \
		TandemoraActionTest::Answer(*this, TEXT("QueryAudioDevices"), TEXT("QueryAudioDevices"), [Inputs, Outputs, Completion](const FTandemoraError& Error) \
		{ \
			Completion(Error, Error.IsSuccess() ? Inputs : TArray<FTandemoraAudioDevice>(), Error.IsSuccess() ? Outputs : TArray<FTandemoraAudioDevice>()); \
		}); \
	} \
	virtual void SetAudioDevice(bool bInput, const FString& DeviceId, FTandemoraErrorCallback Completion) override \
	{ \
		TandemoraActionTest::Answer(*this, FString::Printf(TEXT("SetAudioDevice %s %s"), bInput ? TEXT("input") : TEXT("output"), *DeviceId), TEXT("SetAudioDevice"), Completion); \
	} \
	UTexture2D* Avatar = nullptr; \
	TArray<FTandemoraAudioDevice> AudioInputs; \
	TArray<FTandemoraAudioDevice> AudioOutputs;

UCLASS()
class UTandemoraActionTestPlatform : public UTandemoraScriptedPlatform
{
	GENERATED_BODY()

public:
	// List results are copied when the operation is called, so a later completion delivers the
	// lists as they were then. On an error the completion gets empty lists or a null avatar. The
	// texture is created on the first avatar query and reused, so its description stays "Avatar".
	TANDEMORA_ACTION_TEST_BACKEND_OPERATIONS()
};

// Needs its own class because it derives from the service's scripted base, not the platform's. The
// shared macro keeps the recorded texts identical, so only the prefix added by BackendCalls tells
// the two apart.
UCLASS()
class UTandemoraActionTestService : public UTandemoraScriptedService
{
	GENERATED_BODY()

public:
	TANDEMORA_ACTION_TEST_BACKEND_OPERATIONS()
};

// ---------------------------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------------------------

class FTandemoraActionTestPlayer
{
public:
	explicit FTandemoraActionTestPlayer(const TCHAR* Name, bool bWithEngine = true)
		: Context(Name)
	{
		FScopedProcessContext Scope(Context);
		FCommandLine::Set(TEXT(""));
		// Has to precede the start of the game instance below, since the subsystem comes up with
		// it and these entries name the test backends it should use.
		GConfig->LoadFromText(GGameIni,
			TEXT("[/Script/TandemoraCore.TandemoraSettings]\n")
			TEXT("PlatformBackendClass=/Script/TandemoraCoreTests.TandemoraActionTestPlatform\n")
			TEXT("ServiceBackendClass=/Script/TandemoraCoreTests.TandemoraActionTestService\n"));
		Listener = NewObject<UTandemoraTestPinListener>();
		ContextWithoutWorld = NewObject<UTandemoraTestPinListener>();
		if (bWithEngine)
		{
			UGameEngine* Engine = FEngineLoop::Init(false);
			// A failed engine start leaves the game instance null, and with it the subsystem and
			// both backends; the remaining steps check for that.
			GameInstance = Engine ? Engine->GameInstance : nullptr;
		}
		else
		{
			// A game instance with its subsystems but no engine object around it.
			GameInstance = NewObject<UGameInstance>(GetTransientPackage());
			// Init brings up the game instance's subsystems; without it the lookup below would
			// find none.
			GameInstance->Init();
		}
		Subsystem = GameInstance ? GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
		if (Subsystem)
		{
			// The cast yields null when the configured class is not a scripted backend. The
			// helpers below use both pointers without a check, so they need a player whose
			// subsystem came up with the test backends.
			Platform = Cast<UTandemoraScriptedBackend>(Subsystem->GetPlatformBackend());
			Service = Cast<UTandemoraScriptedBackend>(Subsystem->GetServiceBackend());
		}
		World = NewObject<UWorld>(GetTransientPackage());
		// This link leads from a world context object to the game instance and on to its
		// subsystem.
		World->SetGameInstance(GameInstance);
		// A game instance started without an engine may have no world context; then only the link
		// from the world to the instance exists.
		if (GameInstance && GameInstance->GetWorldContext())
		{
			GameInstance->GetWorldContext()->SetCurrentWorld(World);
		}
	}

	~FTandemoraActionTestPlayer()
	{
		FScopedProcessContext Scope(Context);
		// Tested with this player's context current, so the choice between the two shutdown paths
		// follows this player's own start.
		if (GEngine)
		{
			FEngineLoop::Exit();
		}
		else if (GameInstance)
		{
			GameInstance->Shutdown();
		}
	}

	// A copy would shut the same engine or game instance down a second time in its destructor.
	FTandemoraActionTestPlayer(const FTandemoraActionTestPlayer&) = delete;
	FTandemoraActionTestPlayer& operator=(const FTandemoraActionTestPlayer&) = delete;

	/** Runs Function with this player's process current. */
	template <typename FunctionType>
	decltype(auto) Run(FunctionType&& Function)
	{
		// The scope ends when Function has returned, so anything that depends on the current
		// process belongs inside Function.
		FScopedProcessContext Scope(Context);
		return Function();
	}

	/** Answers for a Steam player whose service account is ProductUserId; the lobby it creates is Lobby. */
	void Script(const FString& ProductUserId = TEXT("PUID-A"))
	{
		Platform->LocalUserId.Platform = ETandemoraPlatform::Steam;
		Platform->LocalUserId.PlatformUserId = TEXT("76561190000000001");
		Platform->LocalName = TEXT("Ann");
		Platform->TokenResult.Platform = ETandemoraPlatform::Steam;
		Platform->TokenResult.Token = TEXT("TICKET");
		Platform->TokenResult.PlatformUserId = Platform->LocalUserId.PlatformUserId;
		// Copies the platform identity and then adds the service account, so it must follow the
		// platform lines above. The lobby's owner and first member reuse the result.
		Service->LoginResult = Platform->LocalUserId;
		Service->LoginResult.ProductUserId = ProductUserId;

		FTandemoraLobby& Lobby = Service->LobbyResult;
		Lobby.LobbyId = TEXT("svc-lobby1");
		Lobby.Owner = Service->LoginResult;
		Lobby.MaxMembers = 4;
		// Matches the two entries put into Members below; with room for four, two places stay
		// free.
		Lobby.NumMembers = 2;
		Lobby.bTandemora = true;
		Lobby.bVoiceChat = true;
		FTandemoraLobbyMember Self;
		Self.UserId = Service->LoginResult;
		Self.DisplayName = TEXT("Ann");
		FTandemoraLobbyMember Other;
		Other.UserId = OtherUser();
		Other.DisplayName = TEXT("Bob");
		Lobby.Members = {Self, Other};
	}

	/** The lobby's other member, a Steam player with a service account. */
	static FTandemoraUserId OtherUser()
	{
		FTandemoraUserId User;
		User.ProductUserId = TEXT("PUID-B");
		User.Platform = ETandemoraPlatform::Steam;
		User.PlatformUserId = TEXT("76561190000000002");
		return User;
	}

	/** Logs in; true when that succeeded at once. */
	bool LogIn()
	{
		FScopedProcessContext Scope(Context);
		bool bSucceeded = false;
		Subsystem->Login([&bSucceeded](const FTandemoraError& Error, const FTandemoraUserId&) { bSucceeded = Error.IsSuccess(); });
		return bSucceeded;
	}

	/** Logs in and creates the scripted lobby; true when both succeeded at once. */
	bool EnterLobby()
	{
		if (!LogIn())
		{
			return false;
		}
		// LogIn has closed its own scope by now, so the process is made current again for the
		// second call.
		FScopedProcessContext Scope(Context);
		bool bSucceeded = false;
		Subsystem->CreateLobby(FTandemoraLobbySettings(), [&bSucceeded](const FTandemoraError& Error, const FTandemoraLobby&) { bSucceeded = Error.IsSuccess(); });
		// The completion alone is not enough: the subsystem's own state must also say that it is
		// in a lobby.
		return bSucceeded && Subsystem->IsInLobby();
	}

	/** Every later completion of both backends, until none is left. */
	void CompleteAllPending()
	{
		FScopedProcessContext Scope(Context);
		// A completion can start further operations, so one pass may not be enough. Platform goes
		// first, so service work it triggers can finish in the same round. The limit of 16 rounds
		// ends a chain that keeps queuing new work, possibly with entries left.
		for (int32 Round = 0; Round < 16 && (Platform->Pending.Num() > 0 || Service->Pending.Num() > 0); ++Round)
		{
			Platform->CompletePending();
			Service->CompletePending();
		}
	}

	/** What both backends were asked, platform first. */
	TArray<FString> BackendCalls() const
	{
		// Grouped by backend, so the order within each one is kept but the interleaving between
		// the two is not.
		TArray<FString> Calls;
		for (const FString& Call : Platform->Calls)
		{
			Calls.Add(TEXT("platform: ") + Call);
		}
		for (const FString& Call : Service->Calls)
		{
			Calls.Add(TEXT("service: ") + Call);
		}
		return Calls;
	}

	FProcessContext Context;
	UGameInstance* GameInstance = nullptr;
	UTandemoraSubsystem* Subsystem = nullptr;
	// Typed as the common scripted base, which gives access to the calls, the script and the
	// pending completions. The avatar and the audio device lists belong to the test classes and
	// need a cast.
	UTandemoraScriptedBackend* Platform = nullptr;
	UTandemoraScriptedBackend* Service = nullptr;
	/** A world owned by the game instance: the context Blueprints pass. */
	UWorld* World = nullptr;
	/** An object in no world. */
	UObject* ContextWithoutWorld = nullptr;
	UTandemoraTestPinListener* Listener = nullptr;
};
