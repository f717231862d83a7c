#!/usr/bin/env python3
"""Checks the data-access includes of the rule sources of both check engines.

usage: rule_dao_includes.py SRC_ROOT

A rule source (a .cpp below one of RULE_DIRS) fails when
  - it includes a "base/dao/*.h" header and names none of the classes, structs, enums, aliases,
    functions or constants that header declares at namespace scope, or
  - it names one of those without including the header itself (its own header's includes count).
Each failure is one line "<file>: <what>"; the exit code is 1 when there is any, else 0.
"""
import pathlib
import re
import sys

RULE_DIRS = ("base/task/consistency/strategy", "base/task/grammar/strategy")
DAO_DIR = "base/dao"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
WORD = re.compile(r"[A-Za-z_]\w*")
TYPE_KEY = re.compile(r"\b(?:class|struct|union|enum)\b(?:\s+(?:class|struct))?\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)")
ALIAS = re.compile(r"^\s*using\s+([A-Za-z_]\w*)\s*=")
CALL = re.compile(r"([A-Za-z_]\w*)\s*\($")
NOT_NAMES = {"operator", "template", "typename", "inline", "constexpr", "static", "const", "extern"}


def strip_code(text):
    """The text without comments, string and character literals and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i):
            open_paren = text.find("(", i)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            i = n if end < 0 else end + len(delim) + 2
            out.append('""')
        elif c == "'" and i > 0 and text[i - 1].isalnum():
            out.append(c)  # a digit separator
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            while True:
                end = text.find("\n", i)
                if end < 0:
                    i = n
                    break
                line_end = end
                i = end + 1
                if text[line_end - 1] != "\\":
                    break
        else:
            out.append(c)
            i += 1
    return "".join(out)


def declared_names(header_text):
    """The names a header declares at namespace scope."""
    code = strip_code(header_text)
    names = set()
    stack = []  # True for a namespace block
    statement = []
    skip_depth = 0
    for c in code:
        if skip_depth:
            if c == "{":
                skip_depth += 1
            elif c == "}":
                skip_depth -= 1
            continue
        if c not in "{};":
            statement.append(c)
            continue
        text = " ".join("".join(statement).split())
        statement = []
        if c == "}":
            if stack:
                stack.pop()
            continue
        if c == "{" and re.match(r"^(inline\s+)?namespace\b", text):
            stack.append(True)
            continue
        if text.startswith("extern \"\"") and c == "{":
            stack.append(True)
            continue
        name = statement_name(text)
        if name:
            names.add(name)
        if c == "{":
            skip_depth = 1
    return names


def statement_name(text):
    if not text or text.startswith("using namespace") or re.match(r"^using\s+[\w:]+::\w+$", text):
        return None
    text = re.sub(r"^template\s*<.*?>\s*", "", text)
    alias = ALIAS.match(text)
    if alias:
        return alias.group(1)
    head = text.split("(", 1)[0]
    key = TYPE_KEY.search(head)
    if key:
        return key.group(1)
    if "(" in text:
        call = CALL.search(head + "(")
        return call.group(1) if call and call.group(1) not in NOT_NAMES else None
    head = text.split("=", 1)[0].split("[", 1)[0].split("{", 1)[0]
    words = [w for w in WORD.findall(head) if w not in NOT_NAMES]
    return words[-1] if words else None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    dao_names = {}
    for header in sorted((root / DAO_DIR).glob("*.h")):
        rel = header.relative_to(root).as_posix()
        dao_names[rel] = declared_names(header.read_text(encoding="utf-8"))
    failures = []
    for rule_dir in RULE_DIRS:
        for source in sorted((root / rule_dir).rglob("*.cpp")):
            text = source.read_text(encoding="utf-8")
            rel = source.relative_to(root).as_posix()
            own = source.with_suffix(".h")
            own_text = own.read_text(encoding="utf-8") if own.exists() else ""
            included = set(INCLUDE.findall(text))
            by_own = set(INCLUDE.findall(own_text))
            words = set(WORD.findall(strip_code(text)))
            for header, names in sorted(dao_names.items()):
                used = sorted(names & words)
                if header in included and not used:
                    failures.append(f"{rel}: includes {header} but names nothing it declares")
                if used and header not in included and header not in by_own:
                    failures.append(f"{rel}: names {', '.join(used)} of {header} without including it")
    for line in failures:
        print(line)
    if not failures:
        print(f"rule sources include the data-access headers they use ({len(dao_names)} headers)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
