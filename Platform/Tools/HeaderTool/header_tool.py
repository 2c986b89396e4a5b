#!/usr/bin/env python3
"""The header tool: reads one header's reflection markup and writes its X.generated.h and
X.gen.cpp. Run by the build (cmake/HeaderTool.cmake) before the module compiles.

    header_tool.py --module Name --header path/X.h --out-header out/X.generated.h --out-source out/X.gen.cpp

Outputs are rewritten only when their text changes, so an edit that does not touch the markup
does not recompile the generated code. Unreadable markup fails with "file:line: error: ..."."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from markup_parser import MarkupError, parse_header  # noqa: E402
from code_writer import write_outputs  # noqa: E402


def write_if_changed(path, text):
    try:
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--module", required=True)
    ap.add_argument("--header", required=True)
    ap.add_argument("--out-header", required=True)
    ap.add_argument("--out-source", required=True)
    args = ap.parse_args(argv)
    try:
        with open(args.header, "r", encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        print(f"{args.header}:1: error: cannot read the header ({e.strerror})", file=sys.stderr)
        return 1
    try:
        model = parse_header(args.header, text)
    except MarkupError as e:
        print(str(e), file=sys.stderr)
        return 1
    if not model.has_markup:
        print(f"{args.header}:1: error: the header includes its .generated.h but has no UCLASS, USTRUCT, "
              f"UENUM, UINTERFACE or dynamic delegate", file=sys.stderr)
        return 1
    header_text, source_text = write_outputs(model, args.module, os.path.abspath(args.header))
    write_if_changed(args.out_header, header_text)
    write_if_changed(args.out_source, source_text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
