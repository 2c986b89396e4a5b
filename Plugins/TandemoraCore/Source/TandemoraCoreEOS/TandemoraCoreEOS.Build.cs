// The EOS service backend; it loads the EOS SDK library on first use and starts the EOS socket subsystem over its own platform.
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
