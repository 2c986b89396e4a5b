#!/usr/bin/env python3
"""Checks that the header tool refuses markup it does not understand, naming file and line,
and that what it writes for good markup has the shape the runtime expects."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from markup_parser import MarkupError, parse_header  # noqa: E402
from code_writer import write_outputs  # noqa: E402

PRELUDE = '#pragma once\n#include "UObject/Object.h"\n#include "T.generated.h"\n'

BAD = [
    # (markup after the prelude, line of the error, part of the message)
    ("UCLASS(Blueprintabel)\nclass UA : public UObject { GENERATED_BODY() };\n", 4, "unknown UCLASS specifier 'Blueprintabel'"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tUPROPERTY(SaveGames) int32 X;\n\tGENERATED_BODY()\n};\n", 7, "unknown UPROPERTY specifier 'SaveGames'"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tUPROPERTY() int32 X;\n};\n", 5, "has no GENERATED_BODY()"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUPROPERTY() uint8 bFlag : 1;\n};\n", 8, "bitfield"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION(Server) void ServerGo();\n};\n", 8, "needs Reliable or Unreliable"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION(Client, Reliable) int32 ClientGo();\n};\n", 8, "must return void"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION(BlueprintNativeEvent) void Go() {}\n};\n", 8, "define Go_Implementation"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION() void Go(int32);\n};\n", 8, "needs a type and a name"),
    ("UPROPERTY() int32 Loose;\n", 4, "outside a reflected class"),
    ("UCLASS()\nclass UA { GENERATED_BODY() };\n", 5, "needs a base class"),
    ("UENUM()\nnamespace EOld { enum Type { A }; }\n", 4, "namespaced enums are not supported"),
    ("UENUM()\nenum class EA : uint8 { A UMETA(Colour=Red) };\n", 5, "unknown UMETA specifier 'Colour'"),
    ("UINTERFACE()\nclass UThing : public UInterface { GENERATED_BODY() };\n", 5, "needs its native class IThing"),
    ("USTRUCT()\nstruct FA\n{\n\tGENERATED_BODY()\n\tUFUNCTION() void Go();\n};\n", 5, "UFUNCTION is not allowed in a USTRUCT"),
    ("DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnA, int32, Points);\n", 4, "needs 5 arguments, has 3"),
    ("DECLARE_DYNAMIC_MULTICAST_SPARSE_DELEGATE(FOnA, UA, OnA);\n", 4, "unknown dynamic delegate declaration"),
    ("DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnA, int32, const);\n", 4, "cannot read the parameter name 'const'"),
    ("DECLARE_DYNAMIC_DELEGATE_TwoParams(FOnA, int32, X, bool, X);\n", 4, "two parameters have the same name"),
    ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tDECLARE_DYNAMIC_DELEGATE(FOnA);\n};\n", 8, "declared at file scope"),
]


class MarkupErrors(unittest.TestCase):
    def test_bad_markup_names_file_and_line(self):
        for body, line, fragment in BAD:
            with self.subTest(body=body):
                with self.assertRaises(MarkupError) as ctx:
                    parse_header("T.h", PRELUDE + body)
                message = str(ctx.exception)
                self.assertTrue(message.startswith(f"T.h:{line}: error: "), message)
                self.assertIn(fragment, message)

    def test_command_line_fails_with_the_message(self):
        with tempfile.TemporaryDirectory() as tmp:
            header = os.path.join(tmp, "T.h")
            with open(header, "w") as f:
                f.write(PRELUDE + BAD[0][0])
            result = subprocess.run([sys.executable, os.path.join(HERE, "header_tool.py"), "--module", "M",
                                     "--header", header, "--out-header", os.path.join(tmp, "T.generated.h"),
                                     "--out-source", os.path.join(tmp, "T.gen.cpp")], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn(f"{header}:4: error: unknown UCLASS specifier", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "T.gen.cpp")))


class GoodMarkup(unittest.TestCase):
    def test_editor_only_blocks_and_comments_are_ignored(self):
        body = ("UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n"
                "#if WITH_EDITORONLY_DATA\n\tUPROPERTY() int32 EditorOnly;\n#else\n\tUPROPERTY() int32 Runtime;\n#endif\n"
                "\t// UPROPERTY() int32 Commented;\n\tUPROPERTY(meta=(ToolTip=\"UPROPERTY() ) inside text\")) int32 Real;\n};\n")
        model = parse_header("T.h", PRELUDE + body)
        self.assertEqual([p.name for p in model.records[0].properties], ["Runtime", "Real"])

    def test_properties_carry_the_access_they_are_declared_under(self):
        body = ("UCLASS()\nclass UA : public UObject\n{\n\tUPROPERTY() int32 BeforeBody;\n\tGENERATED_BODY()\n"
                "\tUPROPERTY() int32 AfterBody;\npublic:\n\tUPROPERTY() int32 Open;\n\tstd::map<int, int>::iterator It;\n"
                "protected:\n\tUPROPERTY() int32 Guarded;\n\tstruct FInner { public: int X; };\n\tUPROPERTY() int32 StillGuarded;\n};\n"
                "USTRUCT()\nstruct FB\n{\n\tGENERATED_BODY()\n\tUPROPERTY() int32 Member;\nprivate:\n\tUPROPERTY() int32 Hidden;\n};\n")
        model = parse_header("T.h", PRELUDE + body)
        access = {p.name: [f for f in p.flags if "NativeAccess" in f] for r in model.records for p in r.properties}
        self.assertEqual(access, {
            "BeforeBody": ["CPF_NativeAccessSpecifierPrivate"], "AfterBody": ["CPF_NativeAccessSpecifierPrivate"],
            "Open": ["CPF_NativeAccessSpecifierPublic"], "Guarded": ["CPF_NativeAccessSpecifierProtected"],
            "StillGuarded": ["CPF_NativeAccessSpecifierProtected"], "Member": ["CPF_NativeAccessSpecifierPublic"],
            "Hidden": ["CPF_NativeAccessSpecifierPrivate"]})

    def test_dynamic_delegates_are_read_with_their_parameters_in_order(self):
        body = ("DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FOnScores, const TMap<FString, int32>&, Scores,\n"
                "\tbool, bFinal, FString&, Note);\n"
                "DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(int32, FCountQuery, const FString &, Key);\n"
                "DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnNothing);\n"
                "// DECLARE_DYNAMIC_DELEGATE(FCommentedOut);\n")
        model = parse_header("T.h", PRELUDE + body)
        self.assertTrue(model.has_markup)
        got = [(d.function_name, d.multicast, [(p.name, p.type_text, sorted(p.flags)) for p in d.params])
               for d in model.delegates]
        self.assertEqual(got, [
            ("OnScores__DelegateSignature", True, [
                ("Scores", "const TMap<FString, int32>&", ["CPF_ConstParm", "CPF_Parm", "CPF_ReferenceParm"]),
                ("bFinal", "bool", ["CPF_Parm"]),
                ("Note", "FString&", ["CPF_OutParm", "CPF_Parm", "CPF_ReferenceParm"])]),
            ("CountQuery__DelegateSignature", False, [
                ("Key", "const FString &", ["CPF_ConstParm", "CPF_Parm", "CPF_ReferenceParm"]),
                ("ReturnValue", "int32", ["CPF_OutParm", "CPF_Parm", "CPF_ReturnParm"])]),
            ("OnNothing__DelegateSignature", True, []),
        ])
        self.assertIn("FUNC_MulticastDelegate", model.delegates[0].flags)
        self.assertNotIn("FUNC_MulticastDelegate", model.delegates[1].flags)
        self.assertIn("FUNC_Delegate", model.delegates[1].flags)
        _, source = write_outputs(model, "M", "/abs/T.h")
        self.assertIn("RegisterDelegateSignature<FOnScores>(TEXT(\"/Script/M\"), TEXT(\"OnScores__DelegateSignature\")", source)

    def test_generated_body_is_keyed_by_line(self):
        body = "UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION(Server, Reliable, WithValidation) void ServerGo(int32 N);\n};\n"
        header, source = write_outputs(parse_header("T.h", PRELUDE + body), "M", "/abs/T.h")
        self.assertIn("#define FID_M_T_h_7_GENERATED_BODY", header)
        self.assertIn("#define CURRENT_FILE_ID FID_M_T_h", header)
        self.assertIn("virtual void ServerGo_Implementation(int32 N);", header)
        self.assertIn("virtual bool ServerGo_Validate(int32 N);", header)
        self.assertIn("void UA::ServerGo(int32 N)", source)
        self.assertIn("TEXT(\"/Script/M\"), TEXT(\"A\")", source)


if __name__ == "__main__":
    unittest.main()
