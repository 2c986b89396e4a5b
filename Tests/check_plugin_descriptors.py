#!/usr/bin/env python3
"""Checks that what an engine project reads is in the engine's descriptor format and agrees with
the CMake build.

The CMake build writes a manifest of its modules (name, directory, kind, loading phase) and each
module's dependencies with the source directory of each. This check reads every plug-in descriptor
(Plugins/<Plugin>/<Plugin>.uplugin), every module's rules (<Module>.Build.cs), the project file
(*.uproject) and the game's targets, and fails, naming each disagreement, when
- a plug-in's descriptor does not list exactly the CMake modules under its Source/, or the project
  file exactly those under Source/, with the same kind and loading phase;
- a module's rules do not name exactly its CMake dependencies, or its class or file is misnamed;
- a module depends on a module of another plug-in (one of the system's, or an engine plug-in
  stand-in under Platform/EnginePlugins or Platform/OnlineSubsystem) that the descriptor, or for the
  game the project file, does not enable;
- the project file does not enable every plug-in of the system, or a game target misses its module;
- a descriptor (plug-in or project) is not in the format the engine reads: not JSON, no
  FileVersion 3, a required field missing (a module's Name and Type, a plug-in reference's Name and
  Enabled), a field of the wrong kind, a module type, loading phase, platform, target type or
  target configuration the engine does not have, or a field this check does not know (the engine
  passes over a misspelt field without a word, so "PlatformAllowlist" would silently allow every
  platform);
- a module that must never ship (the remote control, which runs console commands from a file
  named on the launch line) is not kept out of Shipping builds by its TargetConfigurationDenyList.

Usage: check_plugin_descriptors.py <manifest> <source root>
"""
import json
import os
import re
import sys

# Engine plug-ins whose stand-ins sit in these directories, one plug-in per subdirectory.
ENGINE_PLUGIN_DIRS = ("Platform/EnginePlugins", "Platform/OnlineSubsystem")

# The engine's descriptor format (file version 3, the current one for plug-in and project
# descriptors), as far as these descriptors may use it: the fields with the kind of value each
# takes, and the names the engine has for module types, loading phases, platforms, target types and
# target configurations. Platform names are the UE5 ones of the platforms open to every licensee
# (consoles add their own). A field or name the engine has but no descriptor here needs yet is
# added when one does; the UE4 names WhitelistPlatforms and BlacklistPlatforms are not taken.
FILE_VERSION = 3
MODULE_TYPES = {"Runtime", "RuntimeNoCommandlet", "RuntimeAndProgram", "CookedOnly", "UncookedOnly", "Developer", "DeveloperTool",
                "Editor", "EditorNoCommandlet", "EditorAndProgram", "Program", "ServerOnly", "ClientOnly", "ClientOnlyNoCommandlet"}
LOADING_PHASES = {"EarliestPossible", "PostConfigInit", "PostSplashScreen", "PreEarlyLoadingScreen", "PreLoadingScreen", "PreDefault",
                  "Default", "PostDefault", "PostEngineInit", "None"}
PLATFORMS = {"Win64", "Mac", "Linux", "LinuxArm64", "Android", "IOS", "TVOS"}
TARGET_TYPES = {"Game", "Server", "Client", "Editor", "Program"}
CONFIGURATIONS = {"Debug", "DebugGame", "Development", "Test", "Shipping"}

# What each field holds: a kind ("string", "integer", "boolean", "object", "objects", "strings") or
# a set of names: one of them, or for the fields in NAME_LISTS a list of them.
FILTERS = {
    "PlatformAllowList": PLATFORMS, "PlatformDenyList": PLATFORMS,
    "TargetAllowList": TARGET_TYPES, "TargetDenyList": TARGET_TYPES,
    "TargetConfigurationAllowList": CONFIGURATIONS, "TargetConfigurationDenyList": CONFIGURATIONS,
}
NAME_LISTS = set(FILTERS) | {"SupportedTargetPlatforms", "TargetPlatforms"}
MODULE_FIELDS = dict(FILTERS, Name="string", Type=MODULE_TYPES, LoadingPhase=LOADING_PHASES, AdditionalDependencies="strings")
PLUGIN_REFERENCE_FIELDS = dict(FILTERS, Name="string", Enabled="boolean", Optional="boolean", Description="string",
                               MarketplaceURL="string", SupportedTargetPlatforms=PLATFORMS)
PLUGIN_FIELDS = {
    "FileVersion": "integer", "Version": "integer", "VersionName": "string", "FriendlyName": "string", "Description": "string",
    "Category": "string", "CreatedBy": "string", "CreatedByURL": "string", "DocsURL": "string", "MarketplaceURL": "string",
    "SupportURL": "string", "EngineVersion": "string", "EnabledByDefault": "boolean", "CanContainContent": "boolean",
    "IsBetaVersion": "boolean", "IsExperimentalVersion": "boolean", "Installed": "boolean", "RequiresBuildPlatform": "boolean",
    "IsHidden": "boolean", "ExplicitlyLoaded": "boolean", "SupportedTargetPlatforms": PLATFORMS, "Modules": "objects",
    "Plugins": "objects", "LocalizationTargets": "objects", "PreBuildSteps": "object", "PostBuildSteps": "object",
}
PROJECT_FIELDS = {
    "FileVersion": "integer", "EngineAssociation": "string", "Category": "string", "Description": "string", "Modules": "objects",
    "Plugins": "objects", "TargetPlatforms": PLATFORMS, "EpicSampleNameHash": "string", "PreBuildSteps": "object",
    "PostBuildSteps": "object", "AdditionalPluginDirectories": "strings", "AdditionalRootDirectories": "strings",
}
KIND_NAMES = {"string": "a string", "integer": "an integer", "boolean": "a boolean", "object": "an object",
              "objects": "a list of objects", "strings": "a list of strings"}
KINDS = {
    "string": lambda value: isinstance(value, str),
    "integer": lambda value: isinstance(value, int) and not isinstance(value, bool),
    "boolean": lambda value: isinstance(value, bool),
    "object": lambda value: isinstance(value, dict),
    "objects": lambda value: isinstance(value, list) and all(isinstance(item, dict) for item in value),
    "strings": lambda value: isinstance(value, list) and all(isinstance(item, str) for item in value),
}

# Modules no shipped game may carry, and why.
KEPT_OUT_OF_SHIPPING = {"ExampleRemote": "it runs console commands from a file named on the launch line"}


def read_manifest(path, root):
    modules, deps = {}, {}
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "module":
                name, directory, kind, phase = fields[1:5]
                modules[name] = {"dir": os.path.relpath(directory, root), "Type": kind, "LoadingPhase": phase}
                deps.setdefault(name, {})
            elif fields[0] == "dep":
                module, dep, dep_dir = fields[1:4]
                deps.setdefault(module, {})[dep] = None if dep_dir == "-" else os.path.relpath(dep_dir, root)
    return modules, deps


def plugin_of(directory):
    """The plug-in a source directory belongs to: ("system", name), ("engine", name) or None."""
    parts = directory.replace(os.sep, "/").split("/")
    if len(parts) >= 2 and parts[0] == "Plugins":
        return ("system", parts[1])
    for base in ENGINE_PLUGIN_DIRS:
        base_parts = base.split("/")
        if parts[: len(base_parts)] == base_parts and len(parts) > len(base_parts):
            return ("engine", parts[len(base_parts)])
    return None


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def read_rules(path, errors):
    """The dependency names a module's rules add, public and private together."""
    text = strip_comments(open(path, encoding="utf-8").read())
    name = os.path.basename(path)[: -len(".Build.cs")]
    if not re.search(r"\bclass\s+%s\s*:\s*ModuleRules\b" % re.escape(name), text):
        errors.append("%s: no class %s : ModuleRules" % (path, name))
    names = []
    for match in re.finditer(r"(Public|Private)DependencyModuleNames\s*\.\s*(AddRange\s*\(\s*new\s+string\s*\[\s*\]\s*\{([^}]*)\}|Add\s*\(([^)]*)\))", text):
        names += re.findall(r'"([^"]+)"', match.group(3) or match.group(4) or "")
    return names


def check_fields(where, entry, fields, required, errors):
    """An object of a descriptor: every required field there, every field known and of its kind."""
    for field in required:
        if field not in entry:
            errors.append("%s: no %s" % (where, field))
    for field, value in entry.items():
        kind = fields.get(field)
        if kind is None:
            errors.append("%s: unknown field %r" % (where, field))
        elif isinstance(kind, str):
            if not KINDS[kind](value):
                errors.append("%s: %s is not %s" % (where, field, KIND_NAMES[kind]))
        elif field in NAME_LISTS:
            if not KINDS["strings"](value):
                errors.append("%s: %s is not a list of names" % (where, field))
                continue
            for name in value:
                if name not in kind:
                    errors.append("%s: %s names %r, which the engine does not have" % (where, field, name))
            if len(set(value)) != len(value):
                errors.append("%s: %s names one twice" % (where, field))
        elif not isinstance(value, str) or value not in kind:
            errors.append("%s: %s %r is none the engine has" % (where, field, value))


def check_form(where, descriptor, fields, errors):
    """A plug-in descriptor or project file in the engine's format, with its modules and plug-in references."""
    if not isinstance(descriptor, dict):
        errors.append("%s: not a JSON object" % where)
        return
    check_fields(where, descriptor, fields, ("FileVersion",), errors)
    if "FileVersion" in descriptor and descriptor["FileVersion"] != FILE_VERSION:
        errors.append("%s: FileVersion %r, not %d" % (where, descriptor["FileVersion"], FILE_VERSION))
    for index, module in enumerate(entries_of(descriptor, "Modules")):
        name = name_of(module, index)
        check_fields("%s: module %s" % (where, name), module, MODULE_FIELDS, ("Name", "Type"), errors)
        if name in KEPT_OUT_OF_SHIPPING and ("Shipping" not in names_in(module, "TargetConfigurationDenyList")
                                             or "Shipping" in names_in(module, "TargetConfigurationAllowList")):
            errors.append("%s: module %s is not kept out of Shipping builds (TargetConfigurationDenyList), and %s"
                          % (where, name, KEPT_OUT_OF_SHIPPING[name]))
    for index, plugin in enumerate(entries_of(descriptor, "Plugins")):
        check_fields("%s: plug-in %s" % (where, name_of(plugin, index)), plugin, PLUGIN_REFERENCE_FIELDS, ("Name", "Enabled"), errors)


def read_descriptor(path, where, fields, errors):
    """The descriptor's JSON, checked for its form; None when it cannot be read."""
    try:
        with open(path, encoding="utf-8") as file:
            descriptor = json.load(file)
    except (OSError, ValueError) as error:
        errors.append("%s: not readable as JSON (%s)" % (where, error))
        return None
    check_form(where, descriptor, fields, errors)
    return descriptor if isinstance(descriptor, dict) else None


def name_of(entry, index):
    """An entry's name, or its place in its list where it has none."""
    name = entry.get("Name")
    return name if isinstance(name, str) else "#%d" % (index + 1)


def names_in(entry, field):
    """The names of an allow or deny list, where the form check has let it through."""
    value = entry.get(field, [])
    return value if KINDS["strings"](value) else []


def entries_of(descriptor, key):
    """A descriptor's module or plug-in entries, where the form check has let them through."""
    entries = descriptor.get(key, [])
    return entries if KINDS["objects"](entries) else []


def enabled_plugins(descriptor):
    return {entry.get("Name") for entry in entries_of(descriptor, "Plugins") if entry.get("Enabled", False) is True}


def check_module_entries(where, entries, expected, modules, errors):
    listed = {name_of(entry, index): entry for index, entry in enumerate(entries)}
    if len(listed) != len(entries):
        errors.append("%s: a module is listed twice" % where)
    for name in sorted(set(expected) - set(listed)):
        errors.append("%s: module %s of the CMake build is not listed" % (where, name))
    for name in sorted(set(listed) - set(expected)):
        errors.append("%s: lists module %s, which the CMake build does not build there" % (where, name))
    for name in sorted(set(listed) & set(expected)):
        for key in ("Type", "LoadingPhase"):
            if listed[name].get(key) != modules[name][key]:
                errors.append("%s: module %s has %s %r, the CMake build %r" % (where, name, key, listed[name].get(key), modules[name][key]))


def check(manifest_path, root):
    errors = []
    modules, deps = read_manifest(manifest_path, root)
    # The engine's and SDKs' stand-ins are modules of the build too, but not the system's.
    modules = {name: module for name, module in modules.items() if module["dir"].split(os.sep)[0] in ("Plugins", "Source")}
    by_plugin, game_modules = {}, []
    for name, module in modules.items():
        owner = plugin_of(module["dir"])
        if owner is not None and owner[0] == "system":
            by_plugin.setdefault(owner[1], []).append(name)
        elif module["dir"].split(os.sep)[0] == "Source":
            game_modules.append(name)
        else:
            errors.append("module %s in %s belongs to no plug-in and is not the game's" % (name, module["dir"]))

    # Every module's rules, and every rules file a module of the build.
    for name, module in modules.items():
        rules = os.path.join(root, module["dir"], name + ".Build.cs")
        if not os.path.isfile(rules):
            errors.append("module %s has no rules file %s" % (name, os.path.relpath(rules, root)))
            continue
        named = read_rules(rules, errors)
        if len(named) != len(set(named)):
            errors.append("%s names a dependency twice" % os.path.relpath(rules, root))
        for dep in sorted(set(deps[name]) - set(named)):
            errors.append("%s: the CMake build links %s, the rules do not name it" % (os.path.relpath(rules, root), dep))
        for dep in sorted(set(named) - set(deps[name])):
            errors.append("%s: names %s, which the CMake build does not link" % (os.path.relpath(rules, root), dep))
    for top in ("Plugins", "Source"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for file in files:
                if file.endswith(".Build.cs") and file[: -len(".Build.cs")] not in modules:
                    errors.append("%s: rules of a module the CMake build does not have" % os.path.relpath(os.path.join(directory, file), root))

    def check_enabled(where, module_names, enabled, own_plugin):
        for name in module_names:
            for dep, dep_dir in sorted(deps[name].items()):
                owner = plugin_of(dep_dir) if dep_dir is not None else None
                if owner is not None and owner[1] != own_plugin and owner[1] not in enabled:
                    errors.append("%s: module %s needs %s of plug-in %s, which is not enabled" % (where, name, dep, owner[1]))

    plugins_dir = os.path.join(root, "Plugins")
    system_plugins = sorted(entry for entry in os.listdir(plugins_dir) if os.path.isdir(os.path.join(plugins_dir, entry)))
    for plugin in system_plugins:
        path = os.path.join(plugins_dir, plugin, plugin + ".uplugin")
        where = os.path.relpath(path, root)
        if not os.path.isfile(path):
            errors.append("plug-in %s has no descriptor %s" % (plugin, where))
            continue
        descriptor = read_descriptor(path, where, PLUGIN_FIELDS, errors)
        if descriptor is None:
            continue
        check_module_entries(where, entries_of(descriptor, "Modules"), by_plugin.get(plugin, []), modules, errors)
        check_enabled(where, by_plugin.get(plugin, []), enabled_plugins(descriptor), plugin)

    projects = [entry for entry in os.listdir(root) if entry.endswith(".uproject")]
    if len(projects) != 1:
        errors.append("expected one project file at the root, found %d" % len(projects))
    else:
        where = projects[0]
        project = read_descriptor(os.path.join(root, where), where, PROJECT_FIELDS, errors) or {}
        check_module_entries(where, entries_of(project, "Modules"), game_modules, modules, errors)
        enabled = enabled_plugins(project)
        for plugin in system_plugins:
            if plugin not in enabled:
                errors.append("%s: plug-in %s is not enabled" % (where, plugin))
        check_enabled(where, game_modules, enabled, None)
        for name in game_modules:
            for suffix in ("", "Editor"):
                target = os.path.join(root, "Source", "%s%s.Target.cs" % (name, suffix))
                if not os.path.isfile(target) or ('ExtraModuleNames.Add("%s")' % name) not in strip_comments(open(target, encoding="utf-8").read()):
                    errors.append("%s does not exist or does not add module %s" % (os.path.relpath(target, root), name))
    return errors


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    errors = check(sys.argv[1], sys.argv[2])
    for error in errors:
        print(error)
    if not errors:
        print("The plug-in descriptors and project file are in the engine's format, and they and the module rules agree with the CMake build.")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
