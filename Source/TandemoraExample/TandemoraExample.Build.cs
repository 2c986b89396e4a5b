// The primary game module and the example Arena game.
using UnrealBuildTool;

public class TandemoraExample : ModuleRules
{
	public TandemoraExample(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine", "OnlineSubsystemUtils", "HostMigrationCore", "TandemoraCore" });
	}
}
