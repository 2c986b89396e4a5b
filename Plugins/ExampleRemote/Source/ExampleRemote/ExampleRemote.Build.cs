// The command-file remote control and its console commands.
using UnrealBuildTool;

public class ExampleRemote : ModuleRules
{
	public ExampleRemote(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine", "UMG" });
	}
}
