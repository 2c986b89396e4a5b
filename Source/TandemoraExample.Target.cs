// The game: the primary game module and, through the project's plug-ins, the online layer.
using UnrealBuildTool;

public class TandemoraExampleTarget : TargetRules
{
	public TandemoraExampleTarget(TargetInfo Target) : base(Target)
	{
		Type = TargetType.Game;
		DefaultBuildSettings = BuildSettingsVersion.Latest;
		IncludeOrderVersion = EngineIncludeOrderVersion.Latest;
		ExtraModuleNames.Add("TandemoraExample");
	}
}
