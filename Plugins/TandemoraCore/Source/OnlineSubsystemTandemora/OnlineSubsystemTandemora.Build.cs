// The online-subsystem bridge registered as "TANDEMORA".
using UnrealBuildTool;

public class OnlineSubsystemTandemora : ModuleRules
{
	public OnlineSubsystemTandemora(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "TandemoraCore", "OnlineSubsystem", "OnlineSubsystemUtils" });
	}
}
