/*
 * Builds the identity, session and voice objects in Init, hands them out through the getters and
 * lets go of them in Shutdown. Before Init and after Shutdown the getters return null pointers.
 * Voice can also be null in between, when its own Init fails, so its users have to check it, as
 * Tick does. Release runs in the reverse of the order of creation: voice first, identity last.
 */
#include "OnlineSubsystemNull.h"

#include "OnlineIdentityNull.h"
#include "OnlineSessionNull.h"
#include "OnlineSubsystemNames.h"
#include "VoiceInterfaceImpl.h"

FOnlineSubsystemNull::FOnlineSubsystemNull(FName InInstanceName)
	: FOnlineSubsystemImpl(NULL_SUBSYSTEM, InInstanceName)
{
}

FOnlineSubsystemNull::~FOnlineSubsystemNull()
{
	Voice.Reset();
	Session.Reset();
	Identity.Reset();
}

IOnlineSessionPtr FOnlineSubsystemNull::GetSessionInterface() const
{
	return Session;
}

IOnlineVoicePtr FOnlineSubsystemNull::GetVoiceInterface() const
{
	return Voice;
}

IOnlineIdentityPtr FOnlineSubsystemNull::GetIdentityInterface() const
{
	return Identity;
}

bool FOnlineSubsystemNull::Init()
{
	Identity = MakeShared<FOnlineIdentityNull, ESPMode::ThreadSafe>();
	Session = MakeShared<FOnlineSessionNull, ESPMode::ThreadSafe>(this);
	Voice = MakeShared<FOnlineVoiceImpl, ESPMode::ThreadSafe>(this);
	if (!Voice->Init())
	{
		// Voice is switched off for this game: the service runs without it.
		Voice.Reset();
	}
	UE_LOG(LogOnline, Log, TEXT("Online service NULL started (instance %s)"), *InstanceName.ToString());
	return true;
}

bool FOnlineSubsystemNull::Shutdown()
{
	if (Voice.IsValid())
	{
		// Voice is told to stop while the session and identity objects are still held here.
		// Releasing the pointer alone would not stop it if someone else holds a reference.
		Voice->Shutdown();
	}
	Voice.Reset();
	Session.Reset();
	Identity.Reset();
	return FOnlineSubsystemImpl::Shutdown();
}

FText FOnlineSubsystemNull::GetOnlineServiceName() const
{
	return NSLOCTEXT("OnlineSubsystemNull", "OnlineServiceName", "Null");
}

bool FOnlineSubsystemNull::Tick(float DeltaTime)
{
	if (Voice.IsValid())
	{
		Voice->Tick(DeltaTime);
	}
	return FOnlineSubsystemImpl::Tick(DeltaTime);
}
