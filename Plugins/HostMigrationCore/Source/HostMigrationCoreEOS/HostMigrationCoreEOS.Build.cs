// The host-migration adapter over EOS lobbies.
using UnrealBuildTool;

public class HostMigrationCoreEOS : ModuleRules
{
	public HostMigrationCoreEOS(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "HostMigrationCore", "EOSSDK", "EOSShared", "OnlineSubsystem" });
	}
}
