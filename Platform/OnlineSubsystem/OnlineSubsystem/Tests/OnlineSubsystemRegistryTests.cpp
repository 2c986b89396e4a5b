#include "Online.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>

namespace
{
	class FCountingService : public IOnlineSubsystem
	{
	public:
		explicit FCountingService(FName InName, int32& InShutdowns) : Name(InName), Shutdowns(InShutdowns) {}
		virtual bool Init() override { return true; }
		virtual bool Shutdown() override { ++Shutdowns; return true; }
		virtual FName GetSubsystemName() const override { return Name; }
		FName Name;
		int32& Shutdowns;
	};

	class FCountingFactory : public IOnlineFactory
	{
	public:
		explicit FCountingFactory(FName InName = FName(TEXT("TEST"))) : Name(InName) {}
		virtual IOnlineSubsystemPtr CreateSubsystem(FName) override
		{
			++Made;
			return MakeShared<FCountingService, ESPMode::ThreadSafe>(Name, Shutdowns);
		}
		FName Name;
		int32 Made = 0;
		int32 Shutdowns = 0;
	};
}

TEST(OnlineSubsystemRegistry, ServicesAreMadeOncePerProcessByTheirFactory)
{
	FCountingFactory Factory;
	FProcessContext First(TEXT("First"));
	FProcessContext Second(TEXT("Second"));
	{
		FScopedProcessContext Scope(First);
		FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("TEST")), &Factory);
		IOnlineSubsystem* Service = IOnlineSubsystem::Get(FName(TEXT("test")));
		ASSERT_NE(Service, nullptr);
		EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("TEST"))), Service);
		EXPECT_EQ(Factory.Made, 1);
		EXPECT_EQ(Service->GetVoiceInterface(), nullptr);
		EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("OTHER"))), nullptr);
	}
	{
		// Another process has its own registry.
		FScopedProcessContext Scope(Second);
		EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("TEST"))), nullptr);
	}
	FScopedProcessContext Scope(First);
	FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("TEST")));
	EXPECT_EQ(Factory.Shutdowns, 1);
	EXPECT_FALSE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("TEST"))));
}

TEST(OnlineSubsystemRegistry, TheDefaultServiceIsNamedByTheEngineConfiguration)
{
	FCountingFactory Factory(FName(TEXT("MINE")));
	FProcessContext Process(TEXT("Process"));
	FScopedProcessContext Scope(Process);
	FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("MINE")), &Factory);
	EXPECT_EQ(FOnlineSubsystemModule::Get().GetDefaultSubsystemName(), FName(TEXT("NULL")));
	EXPECT_EQ(IOnlineSubsystem::Get(), nullptr);
	GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=MINE\n"));
	IOnlineSubsystem* Service = IOnlineSubsystem::Get();
	ASSERT_NE(Service, nullptr);
	EXPECT_EQ(Service->GetSubsystemName(), FName(TEXT("MINE")));
	FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("MINE")));
}
