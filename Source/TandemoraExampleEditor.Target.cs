// The editor with the game module, for play-in-editor sessions (the developer tool's logins pick
// their credential by the play-in-editor instance).
using UnrealBuildTool;

public class TandemoraExampleEditorTarget : TargetRules
{
	public TandemoraExampleEditorTarget(TargetInfo Target) : base(Target)
	{
		Type = TargetType.Editor;
		DefaultBuildSettings = BuildSettingsVersion.Latest;
		IncludeOrderVersion = EngineIncludeOrderVersion.Latest;
		ExtraModuleNames.Add("TandemoraExample");
	}
}
