#!/usr/bin/env python3
"""Checks that what an engine project reads agrees with the CMake build.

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
- the project file does not enable every plug-in of the system, or a game target misses its module.

Usage: check_plugin_descriptors.py <manifest> <source root>
"""
import json
import os
import re
import sys

# Engine plug-ins whose stand-ins sit in these directories, one plug-in per subdirectory.
ENGINE_PLUGIN_DIRS = ("Platform/EnginePlugins", "Platform/OnlineSubsystem")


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


def enabled_plugins(descriptor):
    return {entry.get("Name") for entry in descriptor.get("Plugins", []) if entry.get("Enabled", False)}


def check_module_entries(where, entries, expected, modules, errors):
    listed = {entry.get("Name"): entry for entry in entries}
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
        descriptor = json.load(open(path, encoding="utf-8"))
        check_module_entries(where, descriptor.get("Modules", []), by_plugin.get(plugin, []), modules, errors)
        check_enabled(where, by_plugin.get(plugin, []), enabled_plugins(descriptor), plugin)

    projects = [entry for entry in os.listdir(root) if entry.endswith(".uproject")]
    if len(projects) != 1:
        errors.append("expected one project file at the root, found %d" % len(projects))
    else:
        where = projects[0]
        project = json.load(open(os.path.join(root, where), encoding="utf-8"))
        check_module_entries(where, project.get("Modules", []), game_modules, modules, errors)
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
        print("The plug-in descriptors, module rules and project file agree with the CMake build.")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
