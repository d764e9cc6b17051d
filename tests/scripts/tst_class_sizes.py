#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/class-sizes on small source trees: what it counts as a class's methods and
lines, and when it fails."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "class-sizes")


def run(tree, *args):
    with tempfile.TemporaryDirectory() as src:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run(
            [sys.executable, SCRIPT, src, *args], capture_output=True, text=True, check=False
        )
    figures = {}
    for line in done.stdout.splitlines():
        m = re.match(r"(\w+) \(.*\): (\d+) methods, (\d+) lines", line)
        if m:
            figures[m.group(1)] = (int(m.group(2)), int(m.group(3)))
    return done.returncode, figures, done.stdout


def methods(n, indent="    "):
    return "".join(f"{indent}void step{i}();\n" for i in range(n))


HEADER = """#pragma once
#include <functional>
#include <QObject>

// class Commented { void notCounted(); };
class Screen : public QObject, public Other<int>
{
    Q_OBJECT
    Q_DECLARE_TR_FUNCTIONS(Screen)
public:
    explicit Screen(QObject *parent = nullptr);
    ~Screen() override;
    Screen(const Screen &) = delete;
    bool operator==(const Screen &other) const = default;
    int size() const { return m_size; }
    static QString text(const char *s);
    template <typename T> T as() const { return T {}; }

Q_SIGNALS:
    void sizeChanged(int size);
    void finished();

public Q_SLOTS:
    void reload();

private:
    struct Part
    {
        void inner();
        int value = 0;
    };
    enum class Mode { Off, On };
    friend class Helper;
    using Callback = std::function<void(int)>;
    std::function<qint64()> m_source;
    Callback m_callback;
    int m_size = std::max(1, 2);
    QSize m_frame {3, 4};
    const char *m_name = "void fake();";
};
"""


class TestClassSizes(unittest.TestCase):
    def test_methods_areTheDeclaredMemberFunctions_notSignalsDataOrNestedOnes(self):
        rc, figures, out = run({"ui/Screen.h": HEADER}, "--all")
        self.assertEqual(rc, 0, out)
        # ctor, dtor, copy (deleted), operator==, size, text, as, reload
        self.assertEqual(figures["Screen"][0], 8, out)
        self.assertEqual(figures["Part"][0], 1, out)
        self.assertNotIn("Mode", figures)
        self.assertNotIn("Commented", figures)

    def test_lines_runAcrossEveryFileDefiningAMember(self):
        header = "#pragma once\nclass Big\n{\npublic:\n    Big();\n" + methods(3) + "};\n"
        one = "#include \"Big.h\"\n\nvoid Big::step0()\n{\n" + "    work();\n" * 400 + "}\n"
        two = (
            "#include \"Big.h\"\n\nnamespace {\nvoid helper()\n{\n"
            + "    work();\n" * 50
            + "}\n} // namespace\n\n"
            + "void Big::step1()\n{\n" + "    work();\n" * 200 + "}\n\n"
            + "void Big::step2() { }\n\n"
            + "Big::Big()\n    : m_frame {3, 4}\n    , m_name(\"}\")\n{\n    work();\n}\n"
        )
        # Calls from elsewhere make no file another class's.
        other = "#include \"Big.h\"\n\nvoid use()\n{\n    Big::step0();\n}\n"
        tree = {"a/Big.h": header, "a/BigOne.cpp": one, "a/BigTwo.cpp": two, "b/Use.cpp": other}
        rc, figures, out = run(tree)
        self.assertEqual(rc, 1, out)
        self.assertIn("a/BigOne.cpp", out)
        self.assertNotIn("Use.cpp", out)
        # The body's 7 lines, 403 in one, 203, 1 and 6 in two; the helper is not the class's.
        self.assertEqual(figures["Big"], (4, 7 + 403 + 203 + 1 + 6), out)

    def test_fails_pastThirtyMethods_andPassesAtThirty(self):
        for count, expected in ((30, 0), (31, 1)):
            with self.subTest(methods=count):
                header = "#pragma once\nclass Wide\n{\npublic:\n" + methods(count) + "};\n"
                rc, figures, out = run({"Wide.h": header})
                self.assertEqual(rc, expected, out)
                if expected:
                    self.assertEqual(figures["Wide"][0], count, out)

    def test_known_mayKeepItsFigures_butNotGrow_norStayListedOnceWithin(self):
        header = "#pragma once\nclass Old\n{\npublic:\n" + methods(33) + "};\n"
        cases = (("Old=33", 0), ("Old=32", 1), ("Old=40", 0))
        for known, expected in cases:
            with self.subTest(known=known):
                rc, _, out = run({"Old.h": header}, "--known", known)
                self.assertEqual(rc, expected, out)
        small = "#pragma once\nclass Old\n{\npublic:\n" + methods(5) + "};\n"
        rc, _, out = run({"Old.h": small}, "--known=Old=33")
        self.assertEqual(rc, 1, out)
        self.assertIn("take it off the known list", out)


if __name__ == "__main__":
    unittest.main()
