// The six calls of the client component with arbitrary parameter bytes, read as the receive path
// reads a call's parameter block and run only when the block reads cleanly, on a client and on a
// host. Input: the call (first byte) and the parameter bytes.
// Invariants: the handlers keep the subsystem's limits (the assembly stays within them, the state
// is one of the machine's), whatever arguments they are given.
#include "Containers/Ticker.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "FuzzNetIds.h"
#include "GameFramework/PlayerController.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationSettings.h"
#include "HostMigrationStreamLimits.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestMachine.h"
#include "Serialization/MemoryReader.h"
#include "UObject/Class.h"

#include <cstddef>
#include <cstdint>

namespace
{
	using namespace HostMigrationTest;

	const TCHAR* const Calls[] = { TEXT("ClientReceiveMigrationInfo"), TEXT("ClientReceiveSnapshotChunk"), TEXT("ClientBeginGracefulMigration"),
		TEXT("ClientMoveToHost"), TEXT("ClientRemovedByHost"), TEXT("ServerRequestFullSnapshot") };

	struct FFuzzMachine
	{
		FScopedMigrationTestMap Map;
		FTestMachine Machine{ TEXT("FuzzRpc") };
		UHostMigrationClientComponent* Component = nullptr;
	};

	FFuzzMachine* Machine = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	Machine = new FFuzzMachine();
	FUZZ_CHECK(Machine->Machine.bLoaded);
	auto Scope = Machine->Machine.Enter();
	RegisterFuzzNetIdType();
	GetMutableDefault<UHostMigrationSettings>()->MaxSnapshotBytes = 8192;
	APlayerController* Controller = Machine->Machine.World()->GetFirstPlayerController();
	FUZZ_CHECK(Controller != nullptr);
	Machine->Component = NewObject<UHostMigrationClientComponent>(Controller, TEXT("HostMigrationClient"));
	Machine->Component->RegisterComponent();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1 || Size > 65536)
	{
		return 0;
	}
	auto Scope = Machine->Machine.Enter();
	UHostMigrationSubsystem* Subsystem = Machine->Machine.Subsystem();
	UHostMigrationClientComponent* Component = Machine->Component;
	UFunction* Function = Component->FindFunction(FName(Calls[Data[0] % 6]));
	FUZZ_CHECK(Function != nullptr);
	Subsystem->SetState(EHostMigrationState::Running);

	const TArray<uint8> Bytes(Data + 1, (int32)Size - 1);
	FMemoryReader Reader(Bytes);
	FFunctionParmsScope Parms(Function);
	if (Function->SerializeParms(Reader, Parms.Get()) && !Reader.IsError())
	{
		Function->Invoke(Component, Parms.Get());
	}

	const FHostMigrationSubsystemState& State = Subsystem->GetMatchState();
	const FHostMigrationStreamLimits Limits(8192);
	FUZZ_CHECK(State.AssemblyBytes <= Limits.MaxCompressed);
	FUZZ_CHECK(State.AssemblyChunks.Num() <= Limits.MaxChunks);
	FUZZ_CHECK((uint8)Subsystem->GetState() <= (uint8)EHostMigrationState::RejoiningHost);
	// What a call left for the next frame (a one-shot ticker of a hand-over notice) runs now, as the
	// frame would, and the lines it logged go: the next input meets the same machine.
	FTSTicker::GetCoreTicker().Tick(0.0f);
	ForgetLoggedLines();
	return 0;
}
