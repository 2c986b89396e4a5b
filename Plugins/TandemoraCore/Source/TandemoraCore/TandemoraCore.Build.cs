// The cross-platform online core: UTandemoraSubsystem, the backend interface, settings, Blueprint actions and library.
using UnrealBuildTool;

public class TandemoraCore : ModuleRules
{
	public TandemoraCore(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine", "OnlineSubsystem" });
	}
}
