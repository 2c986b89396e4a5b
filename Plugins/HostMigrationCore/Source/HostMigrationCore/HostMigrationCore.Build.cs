// Host migration: the subsystem, serializer, RPC component, identity component, adapters, settings and overlays.
using UnrealBuildTool;

public class HostMigrationCore : ModuleRules
{
	public HostMigrationCore(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine", "UMG", "OnlineSubsystem" });
	}
}
