// The Steam platform backend; the engine's Steam online subsystem starts and pumps the Steam library.
using UnrealBuildTool;

public class TandemoraCoreSteam : ModuleRules
{
	public TandemoraCoreSteam(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "TandemoraCore", "Steamworks" });
	}
}
