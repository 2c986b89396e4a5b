// The EOS service backend; it uses the EOS SDK that the engine's EOSShared plug-in loads (never loading it itself: without it there is no platform) and starts the EOS socket subsystem over its own platform.
using UnrealBuildTool;

public class TandemoraCoreEOS : ModuleRules
{
	public TandemoraCoreEOS(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
		// The same dependencies as the module's CMake target, which links them all publicly.
		PublicDependencyModuleNames.AddRange(new string[] { "TandemoraCore", "EOSSDK", "EOSShared", "Sockets", "SocketSubsystemEOS" });
	}
}
