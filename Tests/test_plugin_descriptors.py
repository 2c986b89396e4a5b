#!/usr/bin/env python3
"""The descriptors check turns red on a descriptor no engine would load: each case copies what an
engine project reads (the descriptors, module rules and targets) beside this build's module
manifest into a scratch tree, breaks one thing in one descriptor, and expects the check to name it;
the copy as it stands must pass.

Usage: test_plugin_descriptors.py <manifest> <source root>
"""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_plugin_descriptors  # noqa: E402

CORE = "Plugins/TandemoraCore/TandemoraCore.uplugin"
REMOTE = "Plugins/ExampleRemote/ExampleRemote.uplugin"
PROJECT = "TandemoraExample.uproject"


def copy_tree(manifest, root, scratch):
    """What the check reads, under scratch, and the manifest with its paths moved there."""
    for top in ("Plugins", "Source"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for file in files:
                if file.endswith((".uplugin", ".Build.cs", ".Target.cs")):
                    target = os.path.join(scratch, os.path.relpath(os.path.join(directory, file), root))
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(os.path.join(directory, file), target)
    shutil.copyfile(os.path.join(root, PROJECT), os.path.join(scratch, PROJECT))
    moved = os.path.join(scratch, "TandemoraModules.txt")
    with open(manifest, encoding="utf-8") as source, open(moved, "w", encoding="utf-8") as out:
        for line in source:
            fields = line.rstrip("\n").split("\t")
            out.write("\t".join(scratch + field[len(root):] if field == root or field.startswith(root + os.sep) else field for field in fields) + "\n")
    return moved


def edited(change):
    """A change of the descriptor file at a path: its JSON read, changed and written back."""
    def edit(path):
        with open(path, encoding="utf-8") as file:
            descriptor = json.load(file)
        change(descriptor)
        with open(path, "w", encoding="utf-8") as file:
            json.dump(descriptor, file, indent="\t")
    return edit


def setting(key, value):
    return edited(lambda descriptor: descriptor.__setitem__(key, value))


def removing(key):
    return edited(lambda descriptor: descriptor.pop(key))


def first_module(key, value=None):
    """The descriptor's first module entry with key set to value, or without key when value is None."""
    return edited(lambda descriptor: descriptor["Modules"][0].pop(key) if value is None else descriptor["Modules"][0].__setitem__(key, value))


def not_json(path):
    with open(path, "w", encoding="utf-8") as file:
        file.write('{ "FileVersion": 3, ')


# (what, descriptor, its change (a function of the descriptor's path), text the check must print)
CASES = [
    ("no FileVersion", CORE, removing("FileVersion"), "TandemoraCore.uplugin: no FileVersion"),
    ("a FileVersion the format does not have", CORE, setting("FileVersion", 4), "FileVersion 4, not 3"),
    ("FileVersion as text", CORE, setting("FileVersion", "3"), "FileVersion is not an integer"),
    ("an unknown field", CORE, setting("PlatformAllowlist", ["Win64"]), "unknown field 'PlatformAllowlist'"),
    ("a boolean written as text", CORE, setting("CanContainContent", "false"), "CanContainContent is not a boolean"),
    ("a platform named Win65", CORE, first_module("PlatformAllowList", ["Win65"]), "PlatformAllowList names 'Win65'"),
    ("a platform list that is one name", CORE, first_module("PlatformAllowList", "Win64"), "PlatformAllowList is not a list of names"),
    ("a platform named twice", CORE, first_module("PlatformAllowList", ["Win64", "Win64"]), "PlatformAllowList names one twice"),
    ("an unknown module type", CORE, first_module("Type", "Runtim"), "module TandemoraCore: Type 'Runtim' is none the engine has"),
    ("an unknown loading phase", CORE, first_module("LoadingPhase", "Defualt"), "module TandemoraCore: LoadingPhase 'Defualt' is none the engine has"),
    ("a module with no type", CORE, first_module("Type"), "module TandemoraCore: no Type"),
    ("a module with no name", CORE, first_module("Name"), "module #1: no Name"),
    ("an unknown field in a module", CORE, first_module("WhitelistPlatforms", ["Win64"]), "module TandemoraCore: unknown field 'WhitelistPlatforms'"),
    ("a plug-in reference without Enabled", CORE, edited(lambda descriptor: descriptor["Plugins"][0].pop("Enabled")), "plug-in OnlineSubsystem: no Enabled"),
    ("a descriptor that is not JSON", CORE, not_json, "TandemoraCore.uplugin: not readable as JSON"),
    ("the remote control without its deny list", REMOTE, first_module("TargetConfigurationDenyList"),
     "module ExampleRemote is not kept out of Shipping builds"),
    ("the remote control denied only in Test", REMOTE, first_module("TargetConfigurationDenyList", ["Test"]),
     "module ExampleRemote is not kept out of Shipping builds"),
    ("the remote control allowed in Shipping", REMOTE, first_module("TargetConfigurationAllowList", ["Development", "Shipping"]),
     "module ExampleRemote is not kept out of Shipping builds"),
    ("a configuration the engine does not have", REMOTE, first_module("TargetConfigurationDenyList", ["Shipping", "Shiping"]),
     "TargetConfigurationDenyList names 'Shiping'"),
    ("a project file without FileVersion", PROJECT, removing("FileVersion"), "TandemoraExample.uproject: no FileVersion"),
    ("an unknown field in a project file", PROJECT, setting("Module", []), "TandemoraExample.uproject: unknown field 'Module'"),
]


def main():
    manifest, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    for what, descriptor, change, expected in [("the copy as it stands", None, None, None)] + CASES:
        with tempfile.TemporaryDirectory() as scratch:
            moved = copy_tree(manifest, root, scratch)
            if descriptor is not None:
                change(os.path.join(scratch, descriptor))
            errors = check_plugin_descriptors.check(moved, scratch)
        if expected is None and errors:
            failures.append("%s: %s" % (what, "; ".join(errors)))
        elif expected is not None and not any(expected in error for error in errors):
            failures.append("%s: no error says %r (the errors: %s)" % (what, expected, "; ".join(errors) or "none"))
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("The descriptors check names each broken descriptor and passes the whole ones.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
