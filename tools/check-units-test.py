#!/usr/bin/env python3
"""Cases for tools/check-units.py: each writes a few small files to a temporary folder, treats them as one
unit, and says whether the check must fail and which name it must give."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-units.py")

# (case, {file: text}, names the check must report (empty: it must pass))
CASES = [
    ("anonymous functions of different signatures overload silently",
     {"src/a.cpp": "namespace {\nint Parse(int v) { return v; }\n}\nint A() { return Parse(1); }\n",
      "src/b.cpp": "namespace {\nint Parse(double v) { return 2; }\n}\nint B() { return Parse(1.0); }\n"},
     ["'Parse'"]),
    ("a static function meets an external one of the other file",
     {"src/a.cpp": "static QString Trimmed(const QString& s) { return s; }\n",
      "src/b.cpp": "QString Trimmed(const std::string& s) { return {}; }\n"},
     ["'Trimmed'"]),
    ("file-local variables, constants, types, aliases and unscoped enumerators",
     {"src/a.cpp": "namespace {\nint counter = 0;\nstruct Row { int x; };\nenum Kind { kPlain, kBold };\n}\n"
                   "const int kLimit = 3;\nusing Index = int;\n",
      "src/b.cpp": "static int counter;\nnamespace { class Row {}; }\nconstexpr int kLimit = 4;\n"
                   "typedef long Index;\nnamespace { enum class Other { kBold }; int kPlain() { return 1; } }\n"},
     ["'counter'", "'Row'", "'kLimit'", "'Index'", "'kPlain'"]),
    ("a macro never undefined meets the name in another file",
     {"src/a.cpp": "#define LIMIT 10\nint A() { return LIMIT; }\n",
      "src/b.cpp": "int B(int LIMIT) { return LIMIT; }\n"},
     ["macro 'LIMIT'"]),
    ("a macro undefined at the end of its file stays inside it",
     {"src/a.cpp": "#define LIMIT 10\nint A() { return LIMIT; }\n#undef LIMIT\n",
      "src/b.cpp": "int B(int LIMIT) { return LIMIT; }\n"},
     []),
    ("a using-directive brings a namespace's names to the files after it",
     {"src/detail.h": "namespace detail {\nint Count(int);\n}\n",
      "src/a.cpp": "#include \"detail.h\"\nusing namespace detail;\nint A() { return Count(1); }\n",
      "src/b.cpp": "namespace {\nint Count(double) { return 0; }\n}\n"},
     ["'using namespace detail'"]),
    ("a header only the other file includes declares the kept name",
     {"src/parse.h": "#pragma once\nint Parse(const char*);\n",
      "src/a.cpp": "namespace {\nint Parse(int v) { return v; }\n}\n",
      "src/b.cpp": "#include \"parse.h\"\nint B() { return Parse(\"1\"); }\n"},
     ["'Parse'"]),
    ("both files include the header: the overload was there before",
     {"src/parse.h": "#pragma once\nint Parse(const char*);\n",
      "src/a.cpp": "#include \"parse.h\"\nnamespace {\nint Parse(int v) { return v; }\n}\n",
      "src/b.cpp": "#include \"parse.h\"\nint B() { return Parse(\"1\"); }\n"},
     []),
    ("namespace aliases: the same target may repeat, another may not",
     {"src/a.cpp": "namespace fs = std::filesystem;\nnamespace fc = field_codec;\n",
      "src/b.cpp": "namespace fs = std::filesystem;\nnamespace fc = other_codec;\n"},
     ["alias 'fc'"]),
    ("names inside classes, function bodies, initializer lists and literals are not file-local names",
     {"src/a.cpp": "class TA {\n  static int Parse(int);\n  int counter;\n};\n"
                   "TA::TA() : counter_(0), rows_{1, 2} { static int hits = 0; }\n"
                   "int TA::Parse(int v) { int total = v; return total; }\n"
                   "const char* kText = \"namespace { int hidden; } static int x;\";\n"
                   "auto kRaw = R\"x(static int y; })x\";\nchar kBrace = '}';\n",
      "src/b.cpp": "namespace {\nint counter = 0;\nint hits = 0;\nint total = 0;\nint hidden = 0;\n"
                   "int rows_ = 0;\nint y = 0;\n}\nint Parse(int v) { return v; }\n"},
     []),
    ("a file that includes GLib headers compiles alone",
     {"src/a.cpp": "#include <gmime/gmime.h>\nint A() { return 1; }\n",
      "src/b.cpp": "#include <QString>\nint B() { return 2; }\n"},
     ["GLib"]),
]


def run_case(files):
    with tempfile.TemporaryDirectory(prefix="check-units-") as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        sources = [os.path.join(root, name) for name in files if name.endswith(".cpp")]
        done = subprocess.run([sys.executable, CHECK, "--files", root, *sources], capture_output=True, text=True)
        return done.returncode, done.stderr


def main():
    failures = 0
    for case, files, expected in CASES:
        code, report = run_case(files)
        missing = [name for name in expected if name not in report]
        wrong = (code == 0) != (not expected)
        if missing or wrong:
            failures += 1
            print(f"FAIL: {case}\n  exit {code}, missing {missing}\n{report}")
        else:
            print(f"ok: {case}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
