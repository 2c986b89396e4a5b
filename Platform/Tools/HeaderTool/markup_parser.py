"""Reads the reflection markup of one header: UCLASS, USTRUCT, UENUM, UINTERFACE, UPROPERTY,
UFUNCTION, GENERATED_BODY, UMETA and the dynamic delegate declarations (DECLARE_DYNAMIC_*). It understands only the shapes this project writes and
stops with "file:line: error: ..." on anything else, so a typo fails the build instead of
silently dropping a property."""

import bisect
import re

# Class specifiers that only set a class flag.
_CLASS_FLAG_SPECIFIERS = {
    "abstract": "CLASS_Abstract",
    "defaultconfig": "CLASS_DefaultConfig",
    "globaluserconfig": "CLASS_GlobalUserConfig",
    "projectuserconfig": "CLASS_ProjectUserConfig",
    "perobjectconfig": "CLASS_PerObjectConfig",
    "transient": "CLASS_Transient",
    "deprecated": "CLASS_Deprecated",
    "const": "CLASS_Const",
    "minimalapi": "CLASS_MinimalAPI",
    "hidden": "CLASS_Hidden",
}

class MarkupError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


# ---------------------------------------------------------------------------------------------
# Model
# ---------------------------------------------------------------------------------------------

class Specifier:
    def __init__(self, key, value, line):
        self.key = key
        self.lkey = key.lower()
        self.value = value  # None for a bare key
        self.line = line


class Param:
    def __init__(self, type_text, name):
        self.type_text = type_text
        self.name = name

    def decl(self):
        return f"{self.type_text} {self.name}"


class Function:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.return_type = "void"
        self.params = []
        self.is_static = False
        self.is_const = False
        self.has_body = False
        self.flags = []
        self.kind = "native"  # native, implementable, nativeevent, rpc
        self.net = None  # Server, Client, NetMulticast
        self.with_validation = False
        self.user_declared_impl = False
        self.user_declared_validate = False

    def params_decl(self):
        return ", ".join(p.decl() for p in self.params)

    def args(self):
        return ", ".join(p.name for p in self.params)


class Property:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.flags = []
        self.rep_notify = None


class Record:
    """A UCLASS, UINTERFACE (its U side), or USTRUCT."""

    def __init__(self, kind, name, line):
        self.kind = kind  # class, interface, struct
        self.name = name
        self.line = line
        self.bases = []
        self.flags = []
        self.config_name = None
        self.properties = []
        self.functions = []
        self.body_line = None
        self.body_macro = "GENERATED_BODY"
        self.native_interface = None  # Record for the I side of an interface

    @property
    def short_name(self):
        if self.kind in ("class", "interface") and len(self.name) > 1 and self.name[0] in "UAI":
            return self.name[1:]
        if self.kind == "struct" and len(self.name) > 1 and self.name[0] == "F":
            return self.name[1:]
        return self.name


class NativeInterface:
    """The I side of a UINTERFACE: holds the interface's functions."""

    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.functions = []
        self.body_line = None
        self.body_macro = "GENERATED_BODY"


class Enumerator:
    def __init__(self, name, display_name, hidden):
        self.name = name
        self.display_name = display_name
        self.hidden = hidden


class Enum:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.scoped = False
        self.underlying = None
        self.enumerators = []


class DelegateSignature:
    """A DECLARE_DYNAMIC_[MULTICAST_]DELEGATE*: reflected as a function of the script package."""

    def __init__(self, name, line, multicast):
        self.name = name
        self.line = line
        self.multicast = multicast
        self.return_type = "void"
        self.params = []  # Param, each with .flags

    @property
    def function_name(self):
        short = self.name[1:] if len(self.name) > 1 and self.name[0] == "F" else self.name
        return short + "__DelegateSignature"

    @property
    def flags(self):
        flags = ["FUNC_Public", "FUNC_Delegate"]
        if self.multicast:
            flags.append("FUNC_MulticastDelegate")
        if self.return_type != "void" or any("CPF_OutParm" in p.flags for p in self.params):
            flags.append("FUNC_HasOutParms")
        return flags


def param_flags(type_text):
    """Parameter flags of a declared parameter type: by constant reference, by reference (an out
    parameter), or by value."""
    t = re.sub(r"\s+", " ", type_text).strip()
    flags = ["CPF_Parm"]
    if t.endswith("&"):
        flags.append("CPF_ReferenceParm")
        if not re.match(r"const\b", t):
            flags.append("CPF_OutParm")
    if re.match(r"const\b", t):
        flags.append("CPF_ConstParm")
    return flags


class HeaderModel:
    def __init__(self, path):
        self.path = path
        self.records = []
        self.enums = []
        self.interfaces = []
        self.delegates = []

    @property
    def has_markup(self):
        return bool(self.records or self.enums or self.delegates)


# ---------------------------------------------------------------------------------------------
# Text preparation
# ---------------------------------------------------------------------------------------------

def _strip_comments_and_mask(text):
    """Returns (code, masked): comments become spaces in both (newlines kept); in masked, the
    insides of string and character literals become 'x' so that brackets in them never count."""
    code = []
    masked = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            while i < n and text[i] != "\n":
                code.append(" ")
                masked.append(" ")
                i += 1
            continue
        if c == "/" and i + 1 < n and text[i + 1] == "*":
            while i < n and not (text[i] == "*" and i + 1 < n and text[i + 1] == "/"):
                ch = "\n" if text[i] == "\n" else " "
                code.append(ch)
                masked.append(ch)
                i += 1
            for _ in range(2):
                if i < n:
                    code.append(" ")
                    masked.append(" ")
                    i += 1
            continue
        if c in "\"'":
            # A digit separator (1'000) is not a literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                code.append(c)
                masked.append(c)
                i += 1
                continue
            quote = c
            code.append(c)
            masked.append(c)
            i += 1
            while i < n and text[i] != quote and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n:
                    code.append(text[i])
                    masked.append("x")
                    i += 1
                code.append(text[i])
                masked.append("x")
                i += 1
            if i < n:
                code.append(text[i])
                masked.append(text[i])
                i += 1
            continue
        code.append(c)
        masked.append(c)
        i += 1
    return "".join(code), "".join(masked)


_EDITOR_ONLY = re.compile(r"^\s*#\s*if\s+(WITH_EDITOR|WITH_EDITORONLY_DATA)\s*$")


def _blank_preprocessor(code, masked):
    """Blanks preprocessor lines, and the blocks of '#if WITH_EDITOR' / '#if WITH_EDITORONLY_DATA'
    (both 0 in this build) up to their #else or #endif."""
    code_lines = code.split("\n")
    masked_lines = masked.split("\n")
    out_code = []
    out_masked = []
    stack = []  # per open #if: (dead, editor_only)
    continuation = False
    for cl, ml in zip(code_lines, masked_lines):
        stripped = ml.strip()
        is_directive = continuation or stripped.startswith("#")
        if is_directive and not continuation:
            m = re.match(r"#\s*(\w+)", stripped)
            word = m.group(1) if m else ""
            parent_dead = bool(stack) and stack[-1][0]
            if word in ("if", "ifdef", "ifndef"):
                editor = bool(_EDITOR_ONLY.match(ml))
                stack.append((parent_dead or editor, editor))
            elif word in ("else", "elif") and stack:
                grand_dead = len(stack) > 1 and stack[-2][0]
                editor = stack[-1][1]
                # The other branch of an editor-only block is the live one; every other #if
                # branch is read.
                stack[-1] = (grand_dead, editor) if editor else stack[-1]
            elif word == "endif" and stack:
                stack.pop()
        continuation = is_directive and ml.rstrip().endswith("\\")
        if is_directive or (stack and stack[-1][0]):
            out_code.append(" " * len(cl))
            out_masked.append(" " * len(ml))
        else:
            out_code.append(cl)
            out_masked.append(ml)
    return "\n".join(out_code), "\n".join(out_masked)


# ---------------------------------------------------------------------------------------------
# Parser
# ---------------------------------------------------------------------------------------------

_TOP_MARKUP = re.compile(r"\b(UCLASS|USTRUCT|UENUM|UINTERFACE|UDELEGATE|UPROPERTY|UFUNCTION|GENERATED_BODY|"
                         r"GENERATED_UCLASS_BODY|GENERATED_USTRUCT_BODY|GENERATED_UINTERFACE_BODY|"
                         r"GENERATED_IINTERFACE_BODY)\b")
_DELEGATE_DECL = re.compile(r"\bDECLARE_DYNAMIC_(\w*)")
_DELEGATE_PARAM_COUNTS = {"": 0, "_OneParam": 1, "_TwoParams": 2, "_ThreeParams": 3, "_FourParams": 4,
                          "_FiveParams": 5, "_SixParams": 6, "_SevenParams": 7, "_EightParams": 8, "_NineParams": 9}
# Words that end a type, not name a parameter: a declaration that ends with one lost its name.
_NOT_A_NAME = {"const", "volatile", "unsigned", "signed", "struct", "class", "enum", "bool", "int", "char", "float",
               "double", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"}
_ACCESS_LABEL = re.compile(r"\b(public|protected|private)\s*:(?!:)")
_ACCESS_FLAGS = {"public": "CPF_NativeAccessSpecifierPublic", "protected": "CPF_NativeAccessSpecifierProtected",
                 "private": "CPF_NativeAccessSpecifierPrivate"}
_MEMBER_MARKUP = re.compile(r"\b(UPROPERTY|UFUNCTION|GENERATED_BODY|GENERATED_UCLASS_BODY|GENERATED_USTRUCT_BODY|"
                            r"GENERATED_UINTERFACE_BODY|GENERATED_IINTERFACE_BODY|UCLASS|USTRUCT|UENUM|UINTERFACE)\b")
_IDENT = re.compile(r"[A-Za-z_]\w*")

CLASS_SPECIFIERS = {
    "abstract", "blueprintable", "notblueprintable", "blueprinttype", "notblueprinttype", "minimalapi", "config",
    "defaultconfig", "globaluserconfig", "projectuserconfig", "perobjectconfig", "configdonotcheckdefaults",
    "transient", "nontransient", "within", "classgroup", "meta", "editinlinenew", "noteditinlinenew", "placeable",
    "notplaceable", "hidecategories", "showcategories", "autoexpandcategories", "autocollapsecategories",
    "collapsecategories", "dontcollapsecategories", "hidedropdown", "hidefunctions", "showfunctions", "deprecated",
    "const", "hidden", "advancedclassdisplay", "defaulttoinstanced", "experimental", "earlyaccesspreview",
    "displayname", "prioritizecategories", "customconstructor",
}
INTERFACE_SPECIFIERS = {"minimalapi", "blueprintable", "notblueprintable", "blueprinttype", "meta",
                        "cannotimplementinterfaceinblueprint"}
STRUCT_SPECIFIERS = {"blueprinttype", "notblueprinttype", "atomic", "immutable", "meta", "displayname"}
ENUM_SPECIFIERS = {"blueprinttype", "meta", "flags", "displayname"}
META_SPECIFIERS = {"displayname", "hidden", "tooltip", "meta"}

PROPERTY_SPECIFIERS = {
    "editanywhere": ["CPF_Edit"],
    "editdefaultsonly": ["CPF_Edit", "CPF_DisableEditOnInstance"],
    "editinstanceonly": ["CPF_Edit", "CPF_DisableEditOnTemplate"],
    "visibleanywhere": ["CPF_Edit", "CPF_EditConst"],
    "visibledefaultsonly": ["CPF_Edit", "CPF_EditConst", "CPF_DisableEditOnInstance"],
    "visibleinstanceonly": ["CPF_Edit", "CPF_EditConst", "CPF_DisableEditOnTemplate"],
    "blueprintreadonly": ["CPF_BlueprintVisible", "CPF_BlueprintReadOnly"],
    "blueprintreadwrite": ["CPF_BlueprintVisible"],
    "blueprintassignable": ["CPF_BlueprintAssignable"],
    "blueprintcallable": ["CPF_BlueprintCallable"],
    "blueprintauthorityonly": ["CPF_BlueprintAuthorityOnly"],
    "config": ["CPF_Config"],
    "globalconfig": ["CPF_Config", "CPF_GlobalConfig"],
    "savegame": ["CPF_SaveGame"],
    "transient": ["CPF_Transient"],
    "duplicatetransient": ["CPF_DuplicateTransient"],
    "nontransactional": ["CPF_NonTransactional"],
    "skipserialization": ["CPF_SkipSerialization"],
    "texteexporttransient": ["CPF_TextExportTransient"],
    "textexporttransient": ["CPF_TextExportTransient"],
    "replicated": ["CPF_Net"],
    "replicatedusing": ["CPF_Net", "CPF_RepNotify"],
    "notreplicated": ["CPF_RepSkip"],
    "repretry": [],
    "instanced": ["CPF_InstancedReference", "CPF_ExportObject"],
    "export": ["CPF_ExportObject"],
    "noclear": ["CPF_NoClear"],
    "interp": ["CPF_Edit", "CPF_BlueprintVisible", "CPF_Interp"],
    "advanceddisplay": ["CPF_AdvancedDisplay"],
    "simpledisplay": ["CPF_SimpleDisplay"],
    "editfixedsize": ["CPF_EditFixedSize"],
    "assetregistrysearchable": ["CPF_AssetRegistrySearchable"],
    "blueprintgetter": ["CPF_BlueprintVisible"],
    "blueprintsetter": ["CPF_BlueprintVisible"],
    "getter": [],
    "setter": [],
    "fieldnotify": [],
    "category": [],
    "meta": [],
}

FUNCTION_SPECIFIERS = {
    "blueprintcallable": ["FUNC_BlueprintCallable"],
    "blueprintpure": ["FUNC_BlueprintCallable", "FUNC_BlueprintPure"],
    "blueprintimplementableevent": ["FUNC_Event", "FUNC_BlueprintEvent"],
    "blueprintnativeevent": ["FUNC_Event", "FUNC_BlueprintEvent"],
    "server": ["FUNC_Net", "FUNC_NetServer"],
    "client": ["FUNC_Net", "FUNC_NetClient"],
    "netmulticast": ["FUNC_Net", "FUNC_NetMulticast"],
    "reliable": ["FUNC_NetReliable"],
    "unreliable": [],
    "withvalidation": ["FUNC_NetValidate"],
    "exec": ["FUNC_Exec"],
    "blueprintauthorityonly": ["FUNC_BlueprintAuthorityOnly"],
    "blueprintcosmetic": ["FUNC_BlueprintCosmetic"],
    "callineditor": [],
    "sealedevent": [],
    "blueprintgetter": ["FUNC_BlueprintCallable", "FUNC_BlueprintPure"],
    "blueprintsetter": ["FUNC_BlueprintCallable"],
    "blueprintinternaluseonly": [],
    "fieldnotify": [],
    "category": [],
    "meta": [],
    "displayname": [],
}


class _Parser:
    def __init__(self, path, text):
        self.path = path
        code, masked = _strip_comments_and_mask(text)
        self.code, self.masked = _blank_preprocessor(code, masked)
        self.line_starts = [0]
        for m in re.finditer("\n", self.code):
            self.line_starts.append(m.end())
        self.model = HeaderModel(path)

    # -- helpers -------------------------------------------------------------------------------

    def line_of(self, pos):
        return bisect.bisect_right(self.line_starts, pos)

    def error(self, pos, message):
        raise MarkupError(self.path, self.line_of(pos), message)

    def skip_ws(self, pos):
        while pos < len(self.masked) and self.masked[pos].isspace():
            pos += 1
        return pos

    def match_parens(self, open_pos):
        """Given the position of '(', returns the position after the matching ')'."""
        return self.match_pair(open_pos, "(", ")", "unbalanced parentheses")

    def match_braces(self, open_pos):
        return self.match_pair(open_pos, "{", "}", "unbalanced braces")

    def match_pair(self, open_pos, opener, closer, message):
        depth = 0
        i = open_pos
        while i < len(self.masked):
            c = self.masked[i]
            if c == opener:
                depth += 1
            elif c == closer:
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        self.error(open_pos, message)

    def macro_args(self, name_end, macro):
        """Returns (args text, end position) of MACRO(...) whose name ends at name_end."""
        pos = self.skip_ws(name_end)
        if pos >= len(self.masked) or self.masked[pos] != "(":
            self.error(name_end, f"{macro} needs an argument list")
        end = self.match_parens(pos)
        return self.code[pos + 1:end - 1], end

    def split_top(self, text, sep=",", masked=None):
        """Splits at sep outside (), <>, [], {} (strings must already be masked in `masked`)."""
        masked = text if masked is None else masked
        parts = []
        depth = 0
        angle = 0
        start = 0
        for i, c in enumerate(masked):
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
            elif c == "<":
                angle += 1
            elif c == ">" and angle > 0:
                angle -= 1
            elif c == sep and depth == 0 and angle == 0:
                parts.append(text[start:i])
                start = i + 1
        parts.append(text[start:])
        return parts

    def parse_specifiers(self, text, pos, allowed, what):
        _, masked = _strip_comments_and_mask(text)
        specs = []
        for raw in self.split_top(text, ",", masked):
            item = raw.strip()
            if not item:
                continue
            if "=" in item:
                key, value = item.split("=", 1)
                key, value = key.strip(), value.strip()
            else:
                key, value = item, None
            if not re.fullmatch(r"[A-Za-z_]\w*", key):
                self.error(pos, f"malformed {what} specifier '{item}'")
            if allowed is not None and key.lower() not in allowed:
                self.error(pos, f"unknown {what} specifier '{key}'")
            if value is not None and len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                value = value[1:-1]
            specs.append(Specifier(key, value, self.line_of(pos)))
        return specs

    # -- top level -----------------------------------------------------------------------------

    def parse(self):
        pos = 0
        while True:
            m = _TOP_MARKUP.search(self.masked, pos)
            if not m:
                break
            word = m.group(1)
            if word in ("UCLASS", "USTRUCT", "UINTERFACE"):
                pos = self.parse_record(m)
            elif word == "UENUM":
                pos = self.parse_enum(m)
            elif word == "UDELEGATE":
                _, pos = self.macro_args(m.end(), word)
            else:
                self.error(m.start(), f"{word} outside a reflected class or struct")
        self.parse_delegates()
        return self.model

    # -- dynamic delegates ---------------------------------------------------------------------

    def parse_delegates(self):
        for m in _DELEGATE_DECL.finditer(self.masked):
            kind = m.group(1)
            multicast = kind.startswith("MULTICAST_")
            rest = kind[len("MULTICAST_"):] if multicast else kind
            if not rest.startswith("DELEGATE"):
                self.error(m.start(), f"unknown dynamic delegate declaration DECLARE_DYNAMIC_{kind}")
            rest = rest[len("DELEGATE"):]
            ret_val = rest.startswith("_RetVal")
            if ret_val:
                rest = rest[len("_RetVal"):]
            if rest not in _DELEGATE_PARAM_COUNTS or (ret_val and multicast):
                self.error(m.start(), f"unknown dynamic delegate declaration DECLARE_DYNAMIC_{kind}")
            depth = self.masked.count("{", 0, m.start()) - self.masked.count("}", 0, m.start())
            if depth != 0:
                self.error(m.start(), "a dynamic delegate must be declared at file scope")
            args_text, _ = self.macro_args(m.end(), f"DECLARE_DYNAMIC_{kind}")
            args = [a.strip() for a in self.split_top(args_text)]
            count = _DELEGATE_PARAM_COUNTS[rest]
            want = count * 2 + 1 + (1 if ret_val else 0)
            if len(args) != want or any(not a for a in args):
                self.error(m.start(), f"DECLARE_DYNAMIC_{kind} needs {want} arguments, has {len(args)}")
            ret = args.pop(0) if ret_val else "void"
            name = args.pop(0)
            if not re.fullmatch(r"[A-Za-z_]\w*", name):
                self.error(m.start(), f"cannot read the delegate name '{name}'")
            delegate = DelegateSignature(name, self.line_of(m.start()), multicast)
            delegate.return_type = re.sub(r"\s+", " ", ret)
            for type_text, param_name in zip(args[0::2], args[1::2]):
                if not re.fullmatch(r"[A-Za-z_]\w*", param_name) or param_name in _NOT_A_NAME:
                    self.error(m.start(), f"{name}: cannot read the parameter name '{param_name}'")
                param = Param(re.sub(r"\s+", " ", type_text), param_name)
                param.flags = param_flags(type_text)
                delegate.params.append(param)
            if ret_val:
                if ret.endswith("&"):
                    self.error(m.start(), f"{name}: a delegate cannot return a reference")
                returned = Param(delegate.return_type, "ReturnValue")
                returned.flags = ["CPF_Parm", "CPF_OutParm", "CPF_ReturnParm"]
                delegate.params.append(returned)
            if len({p.name for p in delegate.params}) != len(delegate.params):
                self.error(m.start(), f"{name}: two parameters have the same name")
            if any(d.name == name for d in self.model.delegates):
                self.error(m.start(), f"{name} is declared twice")
            self.model.delegates.append(delegate)

    def parse_record(self, m):
        word = m.group(1)
        spec_text, pos = self.macro_args(m.end(), word)
        kind = {"UCLASS": "class", "USTRUCT": "struct", "UINTERFACE": "interface"}[word]
        allowed = {"class": CLASS_SPECIFIERS, "struct": STRUCT_SPECIFIERS, "interface": INTERFACE_SPECIFIERS}[kind]
        specs = self.parse_specifiers(spec_text, m.start(), allowed, word)
        head = re.compile(r"\s*(class|struct)\s+(?:([A-Z0-9_]+_API)\s+)?([A-Za-z_]\w*)\s*(final\s*)?(:[^{;]*)?\{")
        hm = head.match(self.masked, pos)
        if not hm:
            self.error(pos, f"expected a class or struct definition after {word}(...)")
        record = Record(kind, hm.group(3), self.line_of(hm.start(3)))
        if hm.group(5):
            bases_text = self.code[hm.start(5) + 1:hm.end(5)]
            for base in self.split_top(bases_text):
                base = re.sub(r"\b(public|protected|private|virtual)\b", "", base).strip()
                if base:
                    record.bases.append(base)
        if kind in ("class", "interface") and not record.bases:
            self.error(hm.start(3), f"{record.name}: a reflected class needs a base class")
        self.apply_record_specifiers(record, specs)
        body_open = hm.end() - 1
        body_end = self.match_braces(body_open)
        self.parse_body(record, body_open, body_end, record.functions, record.properties, is_struct=(kind == "struct"))
        if record.body_line is None:
            self.error(hm.start(3), f"{record.name} has no GENERATED_BODY()")
        if kind == "struct" and record.functions:
            self.error(hm.start(3), f"{record.name}: UFUNCTION is not allowed in a USTRUCT")
        self.model.records.append(record)
        end = body_end
        if kind == "interface":
            end = self.parse_native_interface(record, body_end)
        return end

    def apply_record_specifiers(self, record, specs):
        flags = []
        if record.kind == "interface":
            flags += ["CLASS_Interface", "CLASS_Abstract"]
        for s in specs:
            if s.lkey == "config":
                if not s.value or not re.fullmatch(r"\w+", s.value):
                    raise MarkupError(self.path, s.line, "config needs a configuration name, e.g. config=Game")
                flags.append("CLASS_Config")
                record.config_name = s.value
            elif s.lkey in _CLASS_FLAG_SPECIFIERS:
                flags.append(_CLASS_FLAG_SPECIFIERS[s.lkey])
        record.flags = flags

    def parse_native_interface(self, record, pos):
        """After UINTERFACE's U class comes the I class with the interface's functions."""
        want = "I" + record.short_name
        head = re.compile(r"class\s+(?:([A-Z0-9_]+_API)\s+)?" + re.escape(want) + r"\b\s*(:[^{;]*)?\{")
        hm = head.search(self.masked, pos)
        if not hm:
            self.error(pos, f"UINTERFACE {record.name} needs its native class {want}")
        between = self.masked[pos:hm.start()]
        if _TOP_MARKUP.search(between):
            self.error(pos, f"UINTERFACE {record.name} must be followed directly by class {want}")
        native = NativeInterface(want, self.line_of(hm.start()))
        body_open = hm.end() - 1
        body_end = self.match_braces(body_open)
        props = []
        self.parse_body(native, body_open, body_end, native.functions, props, is_struct=False)
        if props:
            self.error(hm.start(), f"{want}: an interface cannot have UPROPERTY members")
        if native.body_line is None:
            self.error(hm.start(), f"{want} has no GENERATED_BODY()")
        record.native_interface = native
        self.model.interfaces.append(native)
        return body_end

    def parse_body(self, owner, body_open, body_end, functions, properties, is_struct):
        depth_at = self.depth_map(body_open, body_end)
        body_masked = self.masked[body_open:body_end]
        pos = body_open + 1
        # The access in force at each member: a struct starts public, a class private, and the
        # generated body leaves what its macro leaves (the legacy ones public, GENERATED_BODY private).
        access = "public" if is_struct else "private"
        while True:
            m = _MEMBER_MARKUP.search(self.masked, pos, body_end)
            for label in _ACCESS_LABEL.finditer(self.masked, pos, m.start() if m else body_end):
                if depth_at[label.start() - body_open] == 1:
                    access = label.group(1)
            if not m:
                break
            word = m.group(1)
            if depth_at[m.start() - body_open] != 1:
                self.error(m.start(), f"{word} inside a nested scope is not supported")
            if word in ("UCLASS", "USTRUCT", "UENUM", "UINTERFACE"):
                self.error(m.start(), f"{word} cannot appear inside a class")
            if word.startswith("GENERATED_"):
                args, end = self.macro_args(m.end(), word)
                if args.strip():
                    self.error(m.start(), f"{word}() takes no arguments")
                if owner.body_line is not None:
                    self.error(m.start(), f"second {word}() in {owner.name}")
                owner.body_line = self.line_of(m.start())
                owner.body_macro = word
                if not is_struct:
                    access = "private" if word == "GENERATED_BODY" else "public"
                pos = end
            elif word == "UPROPERTY":
                spec_text, end = self.macro_args(m.end(), word)
                pos = self.parse_property(owner, spec_text, m.start(), end, properties)
                properties[-1].flags = sorted(set(properties[-1].flags) | {_ACCESS_FLAGS[access]})
            else:
                spec_text, end = self.macro_args(m.end(), word)
                pos = self.parse_function(owner, spec_text, m.start(), end, functions, body_masked, is_struct)

    def depth_map(self, start, end):
        depths = []
        depth = 0
        for i in range(start, end):
            c = self.masked[i]
            if c == "{":
                depth += 1
                depths.append(depth)
                continue
            if c == "}":
                depth -= 1
            depths.append(depth)
        return depths

    def find_statement_end(self, pos, stop_at_brace):
        """Position of the ';' (or '{' when stop_at_brace) that ends a declaration at depth 0."""
        depth = 0
        i = pos
        while i < len(self.masked):
            c = self.masked[i]
            if c in "([":
                depth += 1
            elif c in ")]":
                depth -= 1
            elif c == "{":
                if depth == 0 and stop_at_brace:
                    return i
                depth += 1
            elif c == "}":
                if depth == 0:
                    self.error(pos, "declaration runs past the end of the class")
                depth -= 1
            elif c == ";" and depth == 0:
                return i
            i += 1
        self.error(pos, "declaration has no end")

    # -- properties ----------------------------------------------------------------------------

    def parse_property(self, owner, spec_text, start, pos, properties):
        specs = self.parse_specifiers(spec_text, start, PROPERTY_SPECIFIERS, "UPROPERTY")
        end = self.find_statement_end(pos, stop_at_brace=False)
        decl = self.code[pos:end]
        decl_masked = self.masked[pos:end]
        # Cut the initializer ("= value" or "{value}").
        cut = len(decl)
        depth = 0
        for i, c in enumerate(decl_masked):
            if c in "(<[":
                depth += 1
            elif c in ")>]":
                depth -= 1
            elif depth == 0 and c in "={":
                cut = i
                break
        head = decl[:cut].strip()
        if re.search(r":\s*\d+\s*$", head):
            self.error(start, "bitfield properties are not supported; declare a plain bool")
        if "[" in head:
            self.error(start, "C array properties are not supported; use TArray")
        if re.match(r"(static|constexpr)\b", head):
            self.error(start, "a UPROPERTY cannot be static")
        head = re.sub(r"^\s*mutable\b", "", head).strip()
        im = re.search(r"([A-Za-z_]\w*)\s*$", head)
        if not im or not head[:im.start()].strip():
            self.error(start, f"cannot read the property declaration '{decl.strip()}'")
        if "(" in head:
            self.error(start, f"cannot read the property declaration '{decl.strip()}'")
        prop = Property(im.group(1), self.line_of(start))
        flags = []
        for s in specs:
            flags += PROPERTY_SPECIFIERS[s.lkey]
            if s.lkey == "replicatedusing":
                if not s.value or not re.fullmatch(r"[A-Za-z_]\w*", s.value):
                    self.error(start, "ReplicatedUsing needs a function name")
                prop.rep_notify = s.value
        prop.flags = sorted(set(flags))
        properties.append(prop)
        return end + 1

    # -- functions -----------------------------------------------------------------------------

    def parse_function(self, owner, spec_text, start, pos, functions, body_masked, is_struct):
        specs = self.parse_specifiers(spec_text, start, FUNCTION_SPECIFIERS, "UFUNCTION")
        end = self.find_statement_end(pos, stop_at_brace=True)
        decl = self.code[pos:end].strip()
        decl_masked = self.masked[pos:end].strip()
        has_body = self.masked[end] == "{"
        next_pos = self.match_braces(end) if has_body else end + 1
        paren = decl_masked.find("(")
        if paren < 0:
            self.error(start, f"cannot read the function declaration '{decl}'")
        close = self.match_parens_text(decl_masked, paren)
        if close is None:
            self.error(start, f"cannot read the function declaration '{decl}'")
        prefix = decl[:paren].strip()
        params_text = decl[paren + 1:close - 1]
        params_masked = decl_masked[paren + 1:close - 1]
        suffix = decl_masked[close:].strip()
        nm = re.search(r"([A-Za-z_]\w*)\s*$", prefix)
        if not nm:
            self.error(start, f"cannot read the function name in '{decl}'")
        func = Function(nm.group(1), self.line_of(start))
        ret = prefix[:nm.start()].strip()
        words = ret.split()
        while words and (words[0] in ("virtual", "static", "inline", "FORCEINLINE", "explicit", "constexpr")
                         or re.fullmatch(r"[A-Z0-9_]+_API", words[0])):
            if words[0] == "static":
                func.is_static = True
            words.pop(0)
        func.return_type = " ".join(words)
        if not func.return_type:
            self.error(start, f"function {func.name} needs a return type")
        func.is_const = bool(re.match(r"const\b", suffix))
        if re.search(r"=\s*0\s*$", suffix):
            func.has_body = True  # pure: defined by the implementer
        func.has_body = func.has_body or has_body
        func.params = self.parse_params(params_text, params_masked, start)

        flags = []
        for s in specs:
            flags += FUNCTION_SPECIFIERS[s.lkey]
        keys = {s.lkey for s in specs}
        net = [k for k in ("server", "client", "netmulticast") if k in keys]
        if len(net) > 1:
            self.error(start, f"{func.name}: only one of Server, Client, NetMulticast")
        if "blueprintimplementableevent" in keys and "blueprintnativeevent" in keys:
            self.error(start, f"{func.name}: BlueprintImplementableEvent and BlueprintNativeEvent exclude each other")
        if net:
            func.kind = "rpc"
            func.net = {"server": "Server", "client": "Client", "netmulticast": "NetMulticast"}[net[0]]
            if "reliable" not in keys and "unreliable" not in keys:
                self.error(start, f"{func.name}: a {func.net} function needs Reliable or Unreliable")
            if func.return_type != "void":
                self.error(start, f"{func.name}: a remote function must return void")
            if "blueprintimplementableevent" in keys or "blueprintnativeevent" in keys:
                self.error(start, f"{func.name}: a remote function cannot also be a Blueprint event")
            func.with_validation = "withvalidation" in keys
        elif "withvalidation" in keys or "reliable" in keys or "unreliable" in keys:
            self.error(start, f"{func.name}: Reliable/Unreliable/WithValidation need Server, Client or NetMulticast")
        elif "blueprintimplementableevent" in keys:
            func.kind = "implementable"
        elif "blueprintnativeevent" in keys:
            func.kind = "nativeevent"
        if func.kind != "implementable":
            flags.append("FUNC_Native")
        if func.is_static:
            flags.append("FUNC_Static")
            if func.kind != "native":
                self.error(start, f"{func.name}: events and remote functions cannot be static")
        if func.is_const:
            flags.append("FUNC_Const")
        if func.kind != "native" and func.has_body:
            self.error(start, f"{func.name}: the header tool writes this function's body; "
                              f"define {func.name}_Implementation instead")
        if func.kind == "native" and isinstance(owner, Record) and not func.has_body:
            pass  # defined in a source file
        flags.append("FUNC_Public")
        func.flags = sorted(set(flags))
        func.user_declared_impl = re.search(r"\b" + re.escape(func.name) + r"_Implementation\s*\(", body_masked) is not None
        func.user_declared_validate = re.search(r"\b" + re.escape(func.name) + r"_Validate\s*\(", body_masked) is not None
        if any(f.name == func.name for f in functions):
            self.error(start, f"{func.name}: a UFUNCTION cannot be overloaded")
        functions.append(func)
        return next_pos

    @staticmethod
    def match_parens_text(text, open_pos):
        depth = 0
        for i in range(open_pos, len(text)):
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
                if depth == 0:
                    return i + 1
        return None

    def parse_params(self, text, masked, pos):
        params = []
        if not masked.strip() or masked.strip() == "void":
            return params
        offsets = []
        start = 0
        for piece in self.split_top(masked):
            offsets.append((start, start + len(piece)))
            start += len(piece) + 1
        for a, b in offsets:
            raw = text[a:b]
            raw_masked = masked[a:b]
            # Drop the default value.
            depth = 0
            cut = len(raw)
            for i, c in enumerate(raw_masked):
                if c in "(<[{":
                    depth += 1
                elif c in ")>]}":
                    depth -= 1
                elif c == "=" and depth == 0:
                    cut = i
                    break
            p = raw[:cut].strip()
            p_no_uparam = re.sub(r"\bUPARAM\s*\([^)]*\)", "", p).strip()
            im = re.search(r"([A-Za-z_]\w*)\s*$", p_no_uparam)
            type_text = p_no_uparam[:im.start()].strip() if im else ""
            if not im or not type_text or type_text.endswith("::") or im.group(1) in ("const", "int32", "bool"):
                self.error(pos, f"every UFUNCTION parameter needs a type and a name ('{p}')")
            if re.search(r"\(\s*\*", type_text):
                self.error(pos, f"function pointer parameters are not supported ('{p}')")
            params.append(Param(re.sub(r"\s+", " ", type_text), im.group(1)))
        return params

    # -- enums ---------------------------------------------------------------------------------

    def parse_enum(self, m):
        spec_text, pos = self.macro_args(m.end(), "UENUM")
        self.parse_specifiers(spec_text, m.start(), ENUM_SPECIFIERS, "UENUM")
        head = re.compile(r"\s*enum\s+(class\s+|struct\s+)?([A-Za-z_]\w*)\s*(?::\s*([\w:]+)\s*)?\{")
        hm = head.match(self.masked, pos)
        if not hm:
            if re.match(r"\s*namespace\b", self.masked[pos:]):
                self.error(pos, "namespaced enums are not supported; use enum class")
            self.error(pos, "expected an enum definition after UENUM(...)")
        enum = Enum(hm.group(2), self.line_of(hm.start(2)))
        enum.scoped = bool(hm.group(1))
        enum.underlying = hm.group(3)
        body_open = hm.end() - 1
        body_end = self.match_braces(body_open)
        body = self.code[body_open + 1:body_end - 1]
        body_masked = self.masked[body_open + 1:body_end - 1]
        offset = 0
        for piece in self.split_top(body_masked):
            raw = body[offset:offset + len(piece)]
            raw_masked = piece
            offset += len(piece) + 1
            if not raw_masked.strip():
                continue
            display = None
            hidden = False
            um = re.search(r"\bUMETA\s*\(", raw_masked)
            if um:
                open_pos = um.end() - 1
                close = self.match_parens_text(raw_masked, open_pos)
                if close is None:
                    self.error(body_open, "unbalanced UMETA")
                meta_specs = self.parse_specifiers(raw[open_pos + 1:close - 1], body_open, META_SPECIFIERS, "UMETA")
                for s in meta_specs:
                    if s.lkey == "displayname":
                        display = s.value
                    elif s.lkey == "hidden":
                        hidden = True
                raw_masked = raw_masked[:um.start()] + raw_masked[close:]
            nm = re.match(r"\s*([A-Za-z_]\w*)\s*(=.*)?$", raw_masked, re.S)
            if not nm:
                self.error(body_open, f"cannot read the enumerator '{raw.strip()}' of {enum.name}")
            enum.enumerators.append(Enumerator(nm.group(1), display, hidden))
        if not enum.enumerators:
            self.error(hm.start(), f"{enum.name} has no enumerators")
        self.model.enums.append(enum)
        end = self.skip_ws(body_end)
        return end


def parse_header(path, text):
    return _Parser(path, text).parse()
