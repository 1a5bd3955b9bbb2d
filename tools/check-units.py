#!/usr/bin/env python3
"""Fails when two files compiled in one library unit could see each other's file-local names.

A unit (tools/library_units.cmake) includes several .cpp files one after the other, so what one file keeps to
itself -- anonymous-namespace members, static functions and variables, const variables, types, unscoped
enumerators, macros it does not #undef, using-declarations and using-directives at file scope -- is in scope
for the files after it. A same-signature clash fails to compile; a different signature overloads silently and
a call may pick the other file's function. This lists every such name one file of a unit keeps and another
file of the unit defines, or reaches through headers the first file does not include, and fails naming them.
The fix is a rename inside the file, or the file in the list of files compiled alone.

Usage: check-units.py SOURCE_DIR UNIT_FILE...   (or --files SOURCE_DIR FILE... to treat the files as one unit)
"""

import os
import pickle
import re
import sys

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<punct>::|->|\.\.\.|[{}()\[\];,<>=*&:~!%^|+\-/?.#])
  | (?P<other>.)
""", re.X | re.S)

LEXICAL = re.compile(r"""
    (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^ ()\\\t\n]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*")
  | (?P<chr>(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*')
  | (?P<line>//[^\n]*)
  | (?P<block>/\*.*?\*/)
  | (?P<pp>^[ \t]*\#(?:[^\n\\]|\\.|\\\n)*)
  | (?P<num>\b\d[\w.']*)
  | (?P<ident>[A-Za-z_]\w*)
""", re.X | re.S | re.M)
KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "char8_t", "char16_t", "char32_t", "class", "const",
    "consteval", "constexpr", "constinit", "decltype", "default", "delete", "double", "enum", "explicit",
    "extern", "final", "float", "friend", "inline", "int", "long", "mutable", "namespace", "noexcept",
    "operator", "override", "private", "protected", "public", "register", "short", "signed", "sizeof",
    "static", "static_assert", "struct", "template", "thread_local", "typedef", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "return", "requires", "concept", "true",
    "false", "nullptr", "this",
}


def strip_source(text):
    """Returns the code without comments and literals (each literal left as one "" token), and the
    preprocessor lines apart."""
    directives = []

    def replace(m):
        kind = m.lastgroup
        if kind in ("raw", "str", "chr"):
            return ' "" '
        if kind in ("line", "block"):
            return " "
        if kind == "pp":
            line = re.sub(r"\\\n", " ", m.group())
            directives.append(re.sub(r"//.*|/\*.*?\*/", " ", line))
            return "\n"
        return m.group()

    text = text.replace("\r\n", "\n")
    return LEXICAL.sub(replace, text), directives


def tokens(code):
    result = []
    for m in TOKEN.finditer(code):
        kind = m.lastgroup
        if kind == "ws":
            continue
        result.append(m.group())
    return result


class FileNames:
    """What one file declares at namespace scope."""

    def __init__(self):
        self.internal = set()      # names no other file can see without the unit
        self.external = set()      # unqualified names defined or declared with linkage
        self.macros = set()        # #define without #undef
        self.directives = set()    # namespaces of file-scope using-directives
        self.using_names = set()   # names of file-scope using-declarations
        self.namespaces = {}       # named namespace -> names declared in it
        self.aliases = {}          # namespace alias -> the namespace it names
        self.includes = []         # "quoted" includes
        self.identifiers = set()   # every identifier the file uses
        self.unbalanced = False
        self.needs_glib_first = False


def is_ident(tok):
    return bool(tok) and (tok[0].isalpha() or tok[0] == "_")


def skip_group(toks, i, open_tok, close_tok):
    depth = 0
    while i < len(toks):
        if toks[i] == open_tok:
            depth += 1
        elif toks[i] == close_tok:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def strip_prefix(stmt):
    """Drops template heads and attributes from the front of a declaration."""
    i = 0
    while i < len(stmt):
        if stmt[i] == "template" and i + 1 < len(stmt) and stmt[i + 1] == "<":
            i = skip_group(stmt, i + 1, "<", ">")
        elif stmt[i] == "[" and i + 1 < len(stmt) and stmt[i + 1] == "[":
            i = skip_group(stmt, i, "[", "]")
        elif stmt[i] in ("alignas", "__attribute__") and i + 1 < len(stmt) and stmt[i + 1] == "(":
            i = skip_group(stmt, i + 1, "(", ")")
        else:
            break
    return stmt[i:]


def declared_name(stmt):
    """The unqualified name a namespace-scope declaration declares, whether it is a function, and whether it
    is qualified (a definition of something declared elsewhere)."""
    depth = 0
    angle = 0
    last = None
    last_index = -1
    for i, tok in enumerate(stmt):
        if tok == "operator":
            return None, True, True
        if tok in ("(", "[") and depth == 0 and angle == 0:
            if tok == "(" and last is not None:
                return last, True, last_index > 0 and stmt[last_index - 1] == "::"
            if tok == "[" and last is not None:
                break
        if tok in ("(", "["):
            depth += 1
        elif tok in (")", "]"):
            depth -= 1
        elif depth == 0 and tok == "<" and last is not None:
            angle += 1
        elif depth == 0 and tok == ">" and angle > 0:
            angle -= 1
        elif depth == 0 and angle == 0 and tok in ("=", "{", ",", ":", ";"):
            break
        elif is_ident(tok) and tok not in KEYWORDS and depth == 0 and angle == 0:
            last = tok
            last_index = i
    if last is None:
        return None, False, False
    return last, False, last_index > 0 and stmt[last_index - 1] == "::"


def const_object(stmt, name):
    specifiers = stmt[: stmt.index(name)] if name in stmt else stmt
    if "extern" in specifiers or "inline" in specifiers:
        return False
    if "constexpr" in specifiers:
        return True
    if "*" in specifiers:
        last_star = len(specifiers) - 1 - specifiers[::-1].index("*")
        return "const" in specifiers[last_star:]
    return "const" in specifiers


def scan(text):
    names = FileNames()
    code, directives = strip_source(text)
    undefined = set()
    for line in directives:
        m = re.match(r"\s*#\s*(define|undef)\s+(\w+)", line)
        if m:
            (names.macros if m.group(1) == "define" else undefined).add(m.group(2))
        m = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
        if m:
            names.includes.append(m.group(1))
        if re.match(r"\s*#\s*include\s*<(glib|gio|gobject|gmime|gst)", line):
            names.needs_glib_first = True
        names.identifiers.update(re.findall(r"[A-Za-z_]\w*", line.split("define", 1)[-1]) if "define" in line else [])
    names.macros -= undefined
    toks = tokens(code)
    names.identifiers.update(re.findall(r"[A-Za-z_]\w*", code))

    # Scope stack entries: ("ns", name, anonymous) for namespaces and linkage blocks, ("enum", internal) for an
    # unscoped enum's body, ("other",) for everything else (class bodies, function bodies, initializers).
    stack = []
    stmt = []

    def at_namespace_scope():
        return not stack or (stack[-1][0] == "ns" and all(entry[0] == "ns" for entry in stack))

    def in_anonymous():
        return any(entry[0] == "ns" and entry[2] for entry in stack)

    def current_namespace():
        parts = [entry[1] for entry in stack if entry[0] == "ns" and entry[1]]
        return "::".join(parts)

    def record(name, internal):
        if not name or name in KEYWORDS:
            return
        (names.internal if internal else names.external).add(name)
        names.namespaces.setdefault(current_namespace(), set()).add(name)

    def finish(statement, opening):
        """Records what a namespace-scope statement declares; returns the scope its '{' opens."""
        s = strip_prefix(statement)
        # A function-like macro at the front of a statement (no semicolon after it) is not a declaration.
        while len(s) > 1 and re.fullmatch(r"[A-Z][A-Z0-9_]+", s[0]) and s[1] == "(":
            s = s[skip_group(s, 1, "(", ")"):]
        if not s:
            return ("other",)
        anonymous = in_anonymous()
        head = s[0]
        if head == "namespace":
            if opening:
                label = "::".join(t for t in s[1:] if is_ident(t) and t != "inline")
                return ("ns", label, not label)
            if len(s) > 2 and s[2] == "=":
                names.aliases[s[1]] = "".join(s[3:]).lstrip(":")
            return ("other",)
        if head == "inline" and len(s) > 1 and s[1] == "namespace" and opening:
            return finish(s[1:], opening)
        if head == "extern" and len(s) > 1 and s[1] == '""' and (opening and len(s) == 2):
            return ("ns", "", False)
        if head == "using":
            if len(s) > 1 and s[1] == "namespace":
                names.directives.add("".join(s[2:]).lstrip(":"))
            elif len(s) > 2 and s[2] == "=":
                record(s[1], True)
            elif len(s) > 1:
                idents = [t for t in s if is_ident(t) and t not in KEYWORDS]
                if idents:
                    names.using_names.add(idents[-1])
            return ("other",)
        if head == "typedef":
            idents = [t for t in s if is_ident(t) and t not in KEYWORDS]
            if idents:
                record(idents[-1], True)
            return ("other",)
        if head in ("class", "struct", "union", "enum"):
            k = 1
            scoped = False
            if head == "enum" and len(s) > 1 and s[1] in ("class", "struct"):
                scoped = True
                k = 2
            s2 = strip_prefix(s[k:])
            is_definition = opening or "{" in s
            if s2 and is_ident(s2[0]) and s2[0] not in KEYWORDS:
                tail = s2[1:]
                plain = not tail or tail[0] in ("{", ":", "final", ";")
                if plain and is_definition:
                    record(s2[0], True)
                elif plain and not opening:
                    pass  # a forward declaration
                elif not plain and not opening and "(" in tail:
                    # "struct Foo* Make();": a function returning a class type
                    name, is_function, qualified = declared_name(s2)
                    if not qualified:
                        record(name, anonymous or "static" in s)
            if opening:
                if head == "enum" and not scoped:
                    return ("enum", anonymous)
                return ("other",)
            return ("other",)
        if head in ("static_assert", "friend"):
            return ("other",)
        name, is_function, qualified = declared_name(s)
        if name and not qualified:
            specifiers = s[: s.index(name)]
            internal = anonymous or "static" in specifiers
            if not is_function and not internal:
                internal = const_object(s, name)
            record(name, internal)
        return ("other",)

    i = 0
    enum_tokens = []
    while i < len(toks):
        tok = toks[i]
        if tok == "{":
            if at_namespace_scope():
                # A statement that starts with ',' or ':' is the rest of a constructor's initializer list.
                if stmt and stmt[0] not in (",", ":"):
                    entry = finish(stmt, True)
                else:
                    entry = ("other",)
                stack.append(entry)
                stmt = []
                enum_tokens = []
            else:
                stack.append(("other",))
            i += 1
            continue
        if tok == "}":
            if not stack:
                names.unbalanced = True
                i += 1
                continue
            entry = stack.pop()
            if entry[0] == "enum":
                for k, t in enumerate(enum_tokens):
                    if is_ident(t) and (k == 0 or enum_tokens[k - 1] == ",") and t not in KEYWORDS:
                        record(t, True)
                enum_tokens = []
            # The name a brace belongs to was taken at its opening: what follows the closing brace up to the
            # next ';' is either the rest of that declaration or a new one.
            stmt = []
            i += 1
            continue
        if stack and stack[-1][0] == "enum":
            enum_tokens.append(tok)
            i += 1
            continue
        if not at_namespace_scope():
            i += 1
            continue
        if tok == ";":
            if stmt and stmt[0] not in (",", ":"):
                finish(stmt, False)
            stmt = []
        else:
            stmt.append(tok)
        i += 1
    if stack:
        names.unbalanced = True
    return names


def header_closure(path, source_dir, scans, cache):
    """The src headers a file reaches through its quoted includes."""
    if path in cache:
        return cache[path]
    cache[path] = set()
    seen = set()
    for inc in scans[path][1].includes:
        for base in (os.path.dirname(path), os.path.join(source_dir, "src"), source_dir):
            candidate = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(candidate):
                break
        else:
            continue
        scan_file(candidate, scans)
        seen.add(candidate)
        seen |= header_closure(candidate, source_dir, scans, cache)
    cache[path] = seen
    return seen


def check_unit(unit_name, files, source_dir, scans, cache, namespace_names):
    problems = []
    reach = {}
    for f in files:
        names = set()
        for h in header_closure(f, source_dir, scans, cache):
            hs = scans[h][1]
            names |= hs.internal | hs.external | hs.macros
        reach[f] = names
    for a in files:
        sa = scans[a][1]
        if sa.needs_glib_first:
            problems.append(f"{unit_name}: {rel(a, source_dir)} includes GLib headers, which Qt's keyword macros "
                            "(signals, slots) break when a Qt header came first; compile it alone")
        if sa.unbalanced:
            problems.append(f"{unit_name}: {rel(a, source_dir)}: braces do not balance; compile it alone")
        for b in files:
            if a == b:
                continue
            sb = scans[b][1]
            others = sb.internal | sb.external | (reach[b] - reach[a])
            for name in sorted(sa.internal & others):
                # Kept by both: say it once.
                if a < b or name not in sb.internal:
                    problems.append(f"{unit_name}: '{name}' is kept by {rel(a, source_dir)} and also defined by "
                                    f"{rel(b, source_dir)}, or by a header only it includes")
            for name in sorted(set(sa.aliases) & (sb.internal | sb.external | set(sb.aliases))):
                if sa.aliases[name] != sb.aliases.get(name) and a < b:
                    problems.append(f"{unit_name}: namespace alias '{name}' of {rel(a, source_dir)} names "
                                    f"something else in {rel(b, source_dir)}")
            for name in sorted(sa.macros & sb.identifiers):
                problems.append(f"{unit_name}: macro '{name}' of {rel(a, source_dir)} (never #undef'd) meets the "
                                f"name in {rel(b, source_dir)}")
            for name in sorted(sa.using_names & (sb.internal | sb.external)):
                problems.append(f"{unit_name}: 'using ...::{name}' of {rel(a, source_dir)} meets the name "
                                f"defined by {rel(b, source_dir)}")
            for ns in sorted(sa.directives - sb.directives):
                leaked = namespace_names.get(ns, set()) & (sb.internal | sb.external)
                for name in sorted(leaked):
                    problems.append(f"{unit_name}: 'using namespace {ns}' of {rel(a, source_dir)} brings "
                                    f"'{name}', which {rel(b, source_dir)} defines")
    return problems


def rel(path, source_dir):
    return os.path.relpath(path, source_dir)


def scan_file(path, scans):
    """Scans a file once per content: the build's copy of the scans keeps the check quick after an edit."""
    st = os.stat(path)
    key = (st.st_mtime_ns, st.st_size)
    held = scans.get(path)
    if held is None or held[0] != key:
        with open(path, encoding="utf-8", errors="replace") as f:
            scans[path] = (key, scan(f.read()))


SCRIPT_KEY = "<check-units.py>"


def script_stamp():
    st = os.stat(os.path.abspath(__file__))
    return (st.st_mtime_ns, st.st_size)


def load_scans(cache_file):
    if cache_file:
        try:
            with open(cache_file, "rb") as f:
                held = pickle.load(f)
            if isinstance(held, dict) and held.pop(SCRIPT_KEY, None) == script_stamp():
                return held
        except (OSError, pickle.PickleError, EOFError, AttributeError, ValueError):
            pass
    return {}


def save_scans(cache_file, scans):
    if cache_file:
        temporary = cache_file + ".new"
        with open(temporary, "wb") as f:
            pickle.dump({**scans, SCRIPT_KEY: script_stamp()}, f)
        os.replace(temporary, cache_file)


def main(argv):
    cache_file = None
    if len(argv) >= 3 and argv[1].startswith("--cache="):
        cache_file = argv[1][len("--cache="):]
        argv = argv[:1] + argv[2:]
    if len(argv) >= 3 and argv[1] == "--files":
        source_dir = os.path.abspath(argv[2])
        units = {"unit": [os.path.abspath(p) for p in argv[3:]]}
    elif len(argv) >= 2:
        source_dir = os.path.abspath(argv[1])
        units = {}
        for unit in argv[2:]:
            with open(unit, encoding="utf-8") as f:
                included = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
            units[os.path.basename(unit)] = [os.path.normpath(os.path.join(source_dir, p)) for p in included]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    scans = load_scans(cache_file)
    for files in units.values():
        for f in files:
            scan_file(f, scans)
    cache = {}
    for files in units.values():
        for f in files:
            header_closure(f, source_dir, scans, cache)
    namespace_names = {}
    for path, (_, s) in scans.items():
        if path not in cache:
            continue  # a file the units no longer reach
        for ns, names in s.namespaces.items():
            if ns:
                namespace_names.setdefault(ns, set()).update(names)
    problems = []
    for unit_name, files in sorted(units.items()):
        problems += check_unit(unit_name, files, source_dir, scans, cache, namespace_names)
    save_scans(cache_file, scans)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"{len(problems)} problem(s) in the units: rename inside the file, or compile the file "
              "alone (tools/library_units.cmake)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
