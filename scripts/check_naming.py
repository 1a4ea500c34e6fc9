#!/usr/bin/env python3
"""Refuses local variables and parameters that are not in snake_case.

The project names locals and parameters in lower case with underscores;
types and functions are in CamelCase, constants start with k, and many
struct fields keep the names of the data they mirror (fHp, iAction), which
this check leaves alone. A full parse (clang-tidy) of every translation
unit takes minutes; this reads the sources with a small lexer instead and
follows just enough of the grammar to tell where a name is declared:

- parameters: the parameter lists of functions and lambdas, in headers and
  sources alike;
- locals: declarations at the start of a statement inside a function or
  lambda body, in the head of if/for/while/switch, catch parameters and
  structured bindings.

Fields, template parameters and anything the lexer cannot place are not
checked. A const or constexpr local may be named like a constant (kLimit).

Usage: check_naming.py [FILE_OR_FOLDER ...]
  With no arguments it checks src, tests, tools and bench of the tree this
  script lives in. Prints one line per offending name and exits 1; exits 0
  when all are in snake_case.
"""
import os
import re
import sys

EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
DEFAULT_FOLDERS = ("src", "tests", "tools", "bench")

SNAKE = re.compile(r"_*[a-z0-9][a-z0-9_]*|_+")
# A const or constexpr local may be named like the constants (kLimit).
CONSTANT = re.compile(r"k[A-Z][A-Za-z0-9]*")
# The quantities of a formula keep its letters (M, T1, NA): a capital, an
# optional second one and an optional digit. Written in lower case they would
# clash with the formula's lower-case quantities (S and s, R and r).
FORMULA = re.compile(r"[A-Z][A-Z]?[0-9]?")

KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr
constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float
for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq final
override __attribute__ __restrict __restrict__ __declspec
""".split())
BUILTIN_TYPES = set("""
auto bool char char8_t char16_t char32_t double float int long short signed
unsigned void wchar_t
""".split())
SPECIFIERS = set("""
const constexpr constinit static volatile thread_local inline register
mutable extern
""".split())
# A parenthesis after one of these holds no parameters.
NOT_PARAMS = set("""
alignas alignof decltype noexcept sizeof static_assert typeid
__attribute__ __declspec requires return throw if for while switch catch
""".split())
CONTROL = {"if", "for", "while", "switch", "catch"}
# Statements that start with these declare no variable.
NOT_DECLARATIONS = set("""
using typedef static_assert namespace template return co_return co_yield
throw delete goto break continue new
""".split())
# What may follow the name in a declaration.
DECL_FOLLOW = {"=", ";", "{", "(", ",", "[", ":"}
# Tokens of an expression that cannot be in template arguments: a < before
# them is a comparison.
NOT_IN_TEMPLATE_ARGS = {"{", "}", ";", "&&", "||", "==", "!=", "<=", ">=", "=",
                        "?", ".", "->", "+", "-", "!", "<<", "+=", "-="}
# Words and marks a parameter's type may hold.
TYPE_WORDS = BUILTIN_TYPES | {"const", "volatile", "struct", "class", "enum",
                              "typename", "unsigned", "signed", "decltype"}
TYPE_PUNCT = {"::", "*", "&", "&&", "<", ">", "...", "("}

# One pass over the source: what is skipped (comments, literals,
# preprocessor lines, blanks) and the tokens. A literal becomes the token 0.
SCAN = re.compile(r"""
    (?P<nl>\n)
  | (?P<directive>(?<![^\n])[ \t]*\#(?:[^\n\\/]|\\\n|\\.|/\*.*?\*/|//[^\n]*|/)*)
  | (?P<blank>[ \t\r\f\v]+|\\\n)
  | (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<literal>(?:u8|u|U|L)?(?:"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'))
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z]|[A-Za-z0-9_.])*)
  | (?P<punct>::|->\*|->|\.\.\.|\.\*|<<=|>>=|<=>|<<|<=|>=|==|!=|&&|\|\||\+\+|--
              |[-+*/%^&|]=|[{}()\[\];,<>=+\-*/%^&|~!?:.\#@\\$`"'])
""", re.VERBOSE | re.DOTALL)


def tokenize(source):
    """(texts, lines, match): the tokens, their lines and, for each bracket,
    the index of its partner (None when unbalanced or no bracket)."""
    texts = []
    lines = []
    line = 1
    for m in SCAN.finditer(source):
        kind = m.lastgroup
        if kind == "nl":
            line += 1
        elif kind in ("ident", "punct", "number"):
            texts.append(m.group())
            lines.append(line)
        else:
            text = m.group()
            if kind in ("raw", "literal"):
                texts.append("0")
                lines.append(line)
            line += text.count("\n")
    # Match the brackets; an unbalanced file is left to the compiler.
    match = [None] * len(texts)
    stack = []
    pairs = {")": "(", "]": "[", "}": "{"}
    for idx, text in enumerate(texts):
        if text in ("(", "[", "{"):
            stack.append(idx)
        elif text in pairs:
            if stack and texts[stack[-1]] == pairs[text]:
                opened = stack.pop()
                match[opened] = idx
                match[idx] = opened
    return texts, lines, match


def is_name(text):
    return (text[0].isalpha() or text[0] == "_") and text not in KEYWORDS


class Checker:
    """Walks one file's tokens and collects the names it declares where the
    rule applies, as (line, kind, name)."""

    def __init__(self, tokens):
        self.texts, self.lines, self.match = tokens
        self.n = len(self.texts)
        self.found = []

    def text(self, i):
        return self.texts[i] if 0 <= i < self.n else ""

    def close(self, i):
        """Index of the bracket matching the one at i (the last token when
        it has none)."""
        m = self.match[i]
        return self.n - 1 if m is None else m

    def report(self, i, kind, const=False):
        name = self.texts[i]
        if SNAKE.fullmatch(name) or FORMULA.fullmatch(name):
            return
        if const and CONSTANT.fullmatch(name):
            return
        self.found.append((self.lines[i], kind, name))

    def skip_angles(self, i, end):
        """Index after the template argument list that opens at i, or None
        when the < is a comparison."""
        depth = 0
        j = i
        while j < end:
            s = self.texts[j]
            if s == "<":
                depth += 1
            elif s == ">":
                depth -= 1
                if depth == 0:
                    return j + 1
            elif s in ("(", "["):
                j = self.close(j)
            elif s in NOT_IN_TEMPLATE_ARGS:
                return None
            j += 1
        return None

    def is_lambda(self, i):
        """Whether the [ at i introduces a lambda (not a subscript, an
        array declarator, new[] or an attribute)."""
        if self.text(i + 1) == "[" or self.text(i - 1) == "[":
            return False
        prev = self.text(i - 1)
        if not prev:
            return True
        if prev[0].isalnum() or prev[0] == "_":
            return prev in ("return", "co_return", "co_yield", "throw")
        return prev not in (")", "]", ">")

    # Parameter lists ----------------------------------------------------

    def params(self, open_, close, kind="parameter"):
        """Checks the names declared in the parameter list open_..close."""
        j = open_ + 1
        segment = []
        while j <= close:
            s = self.texts[j]
            if s == "," or j == close:
                self.param(segment, kind)
                segment = []
            elif s == "[" and self.text(j + 1) == "[":
                j = self.close(j)  # an attribute
            elif s in ("(", "[", "{"):
                segment.append(j)
                self.expr(j, self.close(j) + 1)
                j = self.close(j)
            elif s == "<":
                segment.append(j)
                after = self.skip_angles(j, close)
                if after is not None:
                    j = after - 1
                    segment.append(j)
            else:
                segment.append(j)
            j += 1

    def param(self, segment, kind):
        # The declarator ends at a default argument; an array's bound goes.
        for k, idx in enumerate(segment):
            if self.texts[idx] == "=":
                segment = segment[:k]
                break
        while segment and self.texts[segment[-1]] == "[":
            segment = segment[:-1]
        if len(segment) < 2:
            return  # no name, or no type (a macro's argument)
        if self.texts[segment[0]] in ("*", "&", "&&", "("):
            return  # a declarator in parentheses, or an expression
        last = segment[-1]
        name = self.texts[last]
        before = self.texts[segment[-2]]
        if not is_name(name):
            return
        if not (is_name(before) or before in BUILTIN_TYPES or
                before in ("*", "&", "&&", ">", "...", "const", "volatile")):
            return
        # Every token before the name belongs to a type.
        for idx in segment[:-1]:
            s = self.texts[idx]
            if not (is_name(s) or s in TYPE_WORDS or s in TYPE_PUNCT):
                return
        self.report(last, kind)

    # Lambdas and expressions --------------------------------------------

    def lambda_(self, i):
        """Checks the lambda whose introducer opens at i; returns the index
        after it."""
        j = self.close(i) + 1
        self.expr(i + 1, j - 1)  # init-captures may hold lambdas
        if self.text(j) == "<":
            after = self.skip_angles(j, self.n)
            j = after if after is not None else j
        if self.text(j) == "(":
            self.params(j, self.close(j))
            j = self.close(j) + 1
        # Specifiers and a trailing return type, up to the body.
        while j < self.n and self.texts[j] not in ("{", ";", ")", ",", "}"):
            if self.texts[j] in ("(", "["):
                j = self.close(j)
            j += 1
        if self.text(j) == "{":
            end = self.close(j)
            self.body(j + 1, end)
            return end + 1
        return j

    def expr(self, i, end):
        """Looks for lambdas between i and end."""
        j = i
        while j < end:
            if self.texts[j] == "[" and self.is_lambda(j):
                j = self.lambda_(j)
            else:
                j += 1

    def to_semicolon(self, i, end):
        """Index after the statement's ; (lambdas on the way are checked)."""
        j = i
        while j < end:
            s = self.texts[j]
            if s == ";":
                return j + 1
            if s == "[" and self.is_lambda(j):
                j = self.lambda_(j)
                continue
            if s in ("(", "[", "{"):
                self.expr(j + 1, self.close(j))
                j = self.close(j)
            j += 1
        return end

    # Function bodies ----------------------------------------------------

    def body(self, i, end):
        """The statements of a block, between its braces."""
        j = i
        while j < end:
            j = self.statement(j, end)

    def statement(self, i, end):
        """Checks the statement at i; returns the index after it."""
        while i < end:
            s = self.texts[i]
            if s in ("else", "do", "try"):
                i += 1
            elif s == "[" and self.text(i + 1) == "[":
                i = self.close(i) + 1  # an attribute
            elif s in ("case", "default") or (is_name(s) and self.text(i + 1) == ":"):
                # A label: up to its colon.
                while i < end and self.texts[i] != ":":
                    if self.texts[i] in ("(", "[", "{"):
                        i = self.close(i)
                    i += 1
                i += 1
            else:
                break
        if i >= end:
            return end
        s = self.texts[i]
        if s == "{":
            close = self.close(i)
            self.body(i + 1, close)
            return close + 1
        if s == ";":
            return i + 1
        if s in CONTROL:
            j = i + 1
            if self.text(j) == "constexpr":
                j += 1
            if self.text(j) != "(":
                return j
            close = self.close(j)
            if s == "catch":
                self.params(j, close, "local")
            else:
                self.control_head(j + 1, close)
            return close + 1
        if s in ("struct", "class", "union", "enum"):
            after = self.local_type(i, end)
            if after is not None:
                return after
        if s in NOT_DECLARATIONS:
            return self.to_semicolon(i, end)
        after = self.declaration(i, end, in_control=False)
        if after is not None:
            return after
        return self.to_semicolon(i, end)

    def control_head(self, i, end):
        """The parentheses of if, for, while and switch: an init-statement
        or a condition may declare."""
        j = i
        while j < end:
            after = self.declaration(j, end, in_control=True)
            j = after if after is not None else self.to_semicolon(j, end)

    def local_type(self, i, end):
        """A struct, class, union or enum defined in a body; the index after
        it, or None when it is only named."""
        j = i + 1
        while j < end and self.texts[j] not in ("{", ";", "=", "(", "["):
            j += 1
        if self.text(j) != "{":
            return None
        close = self.close(j)
        if self.texts[i] != "enum":
            self.scope(j + 1, close)  # its member functions' parameters
        return self.to_semicolon(close + 1, end)

    def declaration(self, i, end, in_control):
        """Parses a declaration at i: checks its names and returns the index
        after it, or None when none starts there."""
        j = i
        const = False
        while self.text(j) in SPECIFIERS or (self.text(j) == "[" and self.text(j + 1) == "["):
            if self.texts[j] == "[":
                j = self.close(j)
            const = const or self.texts[j] in ("const", "constexpr")
            j += 1
        if self.text(j) in ("struct", "class", "enum", "typename", "union"):
            j += 1
        s = self.text(j)
        is_auto = s == "auto"
        if s in BUILTIN_TYPES:
            while self.text(j) in BUILTIN_TYPES:
                j += 1
        elif s == "decltype" and self.text(j + 1) == "(":
            j = self.close(j + 1) + 1
        elif s == "::" or (s and is_name(s)):
            if s == "::":
                j += 1
            while True:
                if not is_name(self.text(j) or "0"):
                    return None
                j += 1
                if self.text(j) == "<":
                    j = self.skip_angles(j, end)
                    if j is None:
                        return None
                if self.text(j) != "::":
                    break
                j += 1
        else:
            return None
        while self.text(j) in ("const", "volatile"):
            const = True
            j += 1
        first = True
        while j < end:
            pointer = False
            while self.text(j) in ("*", "&", "&&", "const", "volatile"):
                pointer = pointer or self.texts[j] in ("*", "&", "&&")
                j += 1
            name = self.text(j)
            follow = self.text(j + 1)
            if name == "[" and first and is_auto:
                close = self.close(j)  # a structured binding
                for k in range(j + 1, close):
                    if is_name(self.texts[k]):
                        self.report(k, "local")
                j = close + 1
            elif name and is_name(name) and follow in DECL_FOLLOW:
                # What looks like a declaration may be an expression:
                # a && Call(), a * b(c).
                if follow == "(" and (pointer or in_control):
                    return None if first else self.to_semicolon(j, end)
                if follow == ":" and not in_control:
                    return None
                self.report(j, "local", const)
                j += 1
            else:
                return None if first else self.to_semicolon(j, end)
            first = False
            # Array bounds, then the initializer, up to the next declarator.
            while self.text(j) == "[":
                j = self.close(j) + 1
            while j < end:
                s = self.texts[j]
                if s in (";", ",") or (s == ":" and in_control):
                    break
                if s == "[" and self.is_lambda(j):
                    j = self.lambda_(j)
                    continue
                if s in ("(", "[", "{"):
                    self.expr(j + 1, self.close(j))
                    j = self.close(j)
                j += 1
            if j >= end:
                return end
            if self.texts[j] == ",":
                j += 1
                continue
            if self.texts[j] == ":":
                return self.to_semicolon(j + 1, end)  # a range-for's range
            return j + 1
        return end

    # Namespace and class scope ------------------------------------------

    def scope(self, i, end):
        """Declarations at namespace or class scope between i and end."""
        j = i
        head = []  # the current declaration's tokens at this level
        params_at = None  # where in head its parameter list is
        init_list = False  # in a constructor's member initializers
        while j < end:
            s = self.texts[j]
            if s == ";" or (s in ("public", "private", "protected") and self.text(j + 1) == ":"):
                head, params_at, init_list = [], None, False
                j += 1 if s == ";" else 2
                continue
            if s == "template" and self.text(j + 1) == "<":
                j = self.skip_template(j + 1, end)
                continue
            if s == "[":
                if self.text(j + 1) != "[" and self.is_lambda(j):
                    j = self.lambda_(j)
                else:
                    j = self.close(j) + 1
                continue
            if s == "(":
                close = self.close(j)
                prev = self.text(j - 1)
                if init_list:
                    self.expr(j + 1, close)
                elif (prev in ("operator", ")") or self.text(j - 2) == "operator" or
                      prev in BUILTIN_TYPES or (is_name(prev) and prev not in NOT_PARAMS)):
                    self.params(j, close)
                    params_at = len(head)
                else:
                    self.expr(j + 1, close)
                head.append("()")
                j = close + 1
                continue
            if s == ":" and params_at is not None and not init_list:
                init_list = True
                j += 1
                continue
            if s == "{":
                close = self.close(j)
                kind = self.brace_kind(j, head, params_at, init_list)
                if kind in ("namespace", "class"):
                    self.scope(j + 1, close)
                elif kind == "body":
                    self.body(j + 1, close)
                elif kind == "init":
                    self.expr(j + 1, close)
                j = close + 1
                if kind in ("namespace", "body"):
                    head, params_at, init_list = [], None, False
                elif kind == "class":
                    head, params_at, init_list = ["}"], None, False
                continue
            head.append(s)
            j += 1

    def skip_template(self, i, end):
        """Index after a template's parameter list opening at i."""
        depth = 0
        j = i
        while j < end:
            s = self.texts[j]
            if s == "<":
                depth += 1
            elif s == ">":
                depth -= 1
                if depth == 0:
                    return j + 1
            elif s in ("(", "[", "{"):
                j = self.close(j)
            elif s == ";":
                return j
            j += 1
        return end

    def brace_kind(self, j, head, params_at, init_list):
        """What the { at j opens at namespace or class scope."""
        prev = self.text(j - 1)
        if init_list:
            return "body" if prev in (")", "}", "...") else "init"
        keywords = [k for k in head if k in ("namespace", "class", "struct", "union", "enum", "extern", "=")]
        last = keywords[-1] if keywords else None
        if last == "namespace" or (last == "extern" and prev == "0"):
            return "namespace"
        if prev == "=" or last == "=":
            return "init"
        if last == "enum":
            return "enum"
        if last in ("class", "struct", "union"):
            # The keyword names the type unless it comes before a parameter
            # list (struct Foo* Make(int n) {).
            position = len(head) - 1 - head[::-1].index(last)
            if params_at is None or position > params_at:
                return "class"
        return "body" if params_at is not None else "init"

    def run(self):
        self.scope(0, self.n)
        return self.found


def check_file(path, shown):
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    found = Checker(tokenize(source)).run()
    lines = []
    seen = set()
    for line, kind, name in found:
        if (line, name) in seen:
            continue
        seen.add((line, name))
        lines.append(f"{shown}:{line}: {kind} '{name}' is not in snake_case")
    return lines


def gather(args, root):
    if not args:
        args = [os.path.join(root, d) for d in DEFAULT_FOLDERS]
    files = []
    for arg in args:
        if os.path.isdir(arg):
            for folder, dirs, names in os.walk(arg):
                dirs.sort()
                for name in sorted(names):
                    if name.endswith(EXTENSIONS):
                        files.append(os.path.join(folder, name))
        else:
            files.append(arg)
    return files


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = gather(argv[1:], root)
    problems = []
    for path in files:
        shown = os.path.relpath(path, root) if path.startswith(root + os.sep) else path
        problems.extend(check_file(path, shown))
    for line in problems:
        print(line)
    if problems:
        print(f"naming: {len(problems)} name(s) not in snake_case in {len(files)} files")
        return 1
    print(f"naming: {len(files)} files, clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
