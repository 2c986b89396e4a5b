// The host-migration adapter over the Tandemora core's lobby.
using UnrealBuildTool;

public class TandemoraHostMigration : ModuleRules
{
	public TandemoraHostMigration(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "HostMigrationCore", "TandemoraCore" });
	}
}
