// The host-migration adapter over Steam lobbies.
using UnrealBuildTool;

public class HostMigrationCoreSteam : ModuleRules
{
	public HostMigrationCoreSteam(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "HostMigrationCore", "Steamworks" });
	}
}
