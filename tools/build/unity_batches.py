#!/usr/bin/env python3
"""Groups each target's sources into unity batches: files compiled together as one translation
unit, so the headers they share are read, instantiated and compiled once per batch instead of once
per file.

A batch must compile to the same program as its files compiled apart, so no name one file keeps to
itself may reach another file of its batch. Two files share a batch only when
- neither declares a file-local name (anonymous namespace, `static`, a constant, a type, alias or
  using-declaration of the source file, a macro) that the other names unqualified;
- a namespace one of them opens with a using-directive declares nothing the other names
  unqualified (unless the other opens it too);
- their using-declarations agree on what a shared name means.
Clashing files go to different batches; no name is hidden or changed. The reading is lexical
(comments, strings and preprocessor lines set aside, a declaration's name found by its shape) and
errs towards keeping files apart.

The batch files name their members relative to themselves, so another checkout of the same commit
makes the same batch files and the compiler cache serves it.

Usage:
  unity_batches.py write <manifest> <out-dir> <include-roots> <header-folder>...
      manifest: one `<target>\t<most sources in a batch>\t<source>` a line, and for a target whose
      moc output may join a batch, `<target>\tmoc\t<its mocs_compilation.cpp>`; include-roots: the folders quoted includes are
      found in (';' between them); header-folders: where the headers whose names matter are. Writes <out-dir>/<target>/batch_<n>.cpp (only
      when its text changes), <out-dir>/batches.cmake (the batches and members of each target) and
      <out-dir>/batches.json (what `check` reads).
  unity_batches.py check <out-dir> <stamp> <reconfigure-file>
      Fails, and touches <reconfigure-file> so that the next build configures again, when a source
      or header changed since the batches were made in a way that lets a name reach another file of
      its batch. Touches <stamp> when all is well.
"""
import hashlib
import json
import os
import pathlib
import re
import sys

KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq override
final""".split())

TOKEN = re.compile(r"""
    (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<comment>//[^\n]*|/\*(?:.|\n)*?\*/)
  | (?P<pp>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<num>\.?\d(?:[eEpP][+-]|[\w.'])*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<punct>::|->|\.\.\.|<=>|<<=|>>=|[<>=!+\-*/%&|^]=|&&|\|\||\+\+|--|<<|>>|[^\s\w])
  | (?P<ws>\s+)
""", re.VERBOSE | re.MULTILINE)
DEFINE = re.compile(r"\s*#\s*define\s+([A-Za-z_]\w*)")
QUOTED_INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')
MOC_INCLUDE = re.compile(r'\s*#\s*include\s*["<][^">]*\.moc[">]')
UNDEF = re.compile(r"\s*#\s*undef\s+([A-Za-z_]\w*)")
MACRO_CALL = re.compile(r"[A-Z][A-Z0-9_]*")
CLOSE = {"(": ")", "[": "]", "{": "}"}
ANONYMOUS = "(anonymous)"
# Test macros define classes named after both arguments, never one argument alone.
GTEST_CASES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "TYPED_TEST_SUITE", "TYPED_TEST_SUITE_P",
               "REGISTER_TYPED_TEST_SUITE_P", "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST"}

# Bump when the reading changes, so cached readings are made again.
READER_VERSION = "5"


def tokenize(text):
    """The tokens of a source, strings and numbers reduced to one token each, preprocessor lines
    left out; the macros it defines (and does not undefine); whether it includes moc output."""
    tokens, defines, moc, includes = [], set(), False, []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("ws", "comment"):
            continue
        if kind == "pp":
            found = DEFINE.match(m.group())
            if found:
                defines.add(found.group(1))
            found = UNDEF.match(m.group())
            if found:
                defines.discard(found.group(1))
            moc = moc or bool(MOC_INCLUDE.match(m.group()))
            found = QUOTED_INCLUDE.match(m.group())
            if found:
                includes.append(found.group(1))
            continue
        if kind in ("raw", "str", "chr"):
            tokens.append('"')
        elif kind == "num":
            tokens.append("0")
        else:
            tokens.append(m.group())
    return tokens, defines, moc, includes


def is_ident(token):
    return token[0].isalpha() or token[0] == "_"


def skip_group(tokens, i):
    """tokens[i] opens a bracket; the index after the bracket that closes it."""
    depth = 0
    while i < len(tokens):
        if tokens[i] in CLOSE:
            depth += 1
        elif tokens[i] in (")", "]", "}"):
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(h, j):
    """h[j] is '<' of a template header; the index after its '>'."""
    depth = 0
    while j < len(h):
        if h[j] == "<":
            depth += 1
        elif h[j] == ">":
            depth -= 1
        elif h[j] == ">>":
            depth -= 2
        elif h[j] in CLOSE:
            j = skip_group(h, j)
            continue
        j += 1
        if depth <= 0:
            break
    return j


def open_angles(head):
    """How many template argument lists are open at the end of a declaration's head."""
    depth = 0
    for j, t in enumerate(head):
        if t == "<" and j > 0 and is_ident(head[j - 1]) and head[j - 1] != "operator":
            depth += 1
        elif t == ">" and depth:
            depth -= 1
        elif t == ">>" and depth:
            depth = max(0, depth - 2)
    return depth


def declared(head):
    """What a namespace-scope declaration introduces: (kind, name). kind: 'directive', 'using',
    'type', 'decl', or None when it names nothing of its own (a qualified definition, an operator)."""
    h = list(head)
    end = h.pop() if h and h[-1] == ";" else None
    while h:
        if h[:2] == ["[", "["]:
            h = h[skip_group(h, 0):]
        elif h[0] == "template" and h[1:2] == ["<"]:
            h = h[skip_angles(h, 1):]
        elif h[0] == "alignas" and h[1:2] == ["("]:
            h = h[skip_group(h, 1):]
        else:
            break
    if not h:
        return None, None
    if h[0] == "using":
        if h[1:2] == ["namespace"]:
            return "directive", "".join(h[2:]).lstrip(":")
        if len(h) > 2 and h[2] == "=":
            return "type", h[1]
        return "using", "".join(t for t in h[1:] if t != "typename").lstrip(":")
    if h[0] == "namespace":
        return ("type", h[1]) if len(h) > 1 and is_ident(h[1]) else (None, None)
    if h[0] == "typedef":
        names = [t for t in h if is_ident(t) and t not in KEYWORDS]
        return ("type", names[-1]) if names else (None, None)
    for j, t in enumerate(h[:6]):
        if t in ("struct", "class", "union", "enum"):
            k = j + 1
            while k < len(h) and (h[k] in ("class", "struct") or h[k] == "[" or h[k] == "alignas"):
                k = skip_group(h, k) if h[k] in ("[", "alignas") else k + 1
            if k < len(h) and is_ident(h[k]) and h[k] not in KEYWORDS:
                if k + 1 < len(h) and h[k + 1] == "::":
                    return None, None
                # `struct Point p = ...` declares a variable of the type: its name is found below
                if not (k + 1 < len(h) and is_ident(h[k + 1]) and h[k + 1] != "final"):
                    return "type", h[k]
            break
    if end:
        h.append(end)
    depth = 0
    for j, t in enumerate(h):
        if t == "<" and j > 0 and is_ident(h[j - 1]) and h[j - 1] != "operator":
            depth += 1
        elif t == ">" and depth:
            depth -= 1
        elif t == ">>" and depth:
            depth = max(0, depth - 2)
        elif depth == 0 and t in ("(", "=", "{", "[", ";", ","):
            if j == 0 or "operator" in h[max(0, j - 3):j]:
                return None, None
            name = h[j - 1]
            if not is_ident(name) or name in KEYWORDS:
                return None, None
            if j >= 2 and h[j - 2] == "::":
                return None, None
            return "decl", name
    return None, None


def signature(params):
    """A function's parameter types as text, names and default arguments left out, so that a
    declaration and its definition compare equal."""
    parts, part, depth = [], [], 0
    for k, t in enumerate(params):
        if t in ("(", "[", "{") or (t == "<" and k > 0 and is_ident(params[k - 1])):
            depth += 1
        elif t in (")", "]", "}", ">") and depth:
            depth -= 1
        elif t == ">>" and depth:
            depth = max(0, depth - 2)
        elif t == "," and depth == 0:
            parts.append(part)
            part = []
            continue
        part.append(t)
    parts.append(part)
    types = []
    for part in parts:
        if "=" in part:
            part = part[:part.index("=")]
        if len(part) >= 2 and is_ident(part[-1]) and part[-1] not in KEYWORDS and part[-2] != "::":
            part = part[:-1]
        types.append(" ".join(part))
    return "(" + ",".join(t for t in types if t not in ("", "void")) + ")"


def skip_initialiser(tokens, i, head, note):
    """From after a declaration's '=', the index after its ';'; a further declarator after a comma
    (`int a = 1, b = 2;`) is noted with the specifiers of the first."""
    n, angles = len(tokens), 0
    declarators = "using" not in head and "typedef" not in head
    while i < n and tokens[i] != ";":
        t = tokens[i]
        if t in CLOSE:
            i = skip_group(tokens, i)
        elif t == "<" and is_ident(tokens[i - 1]):
            angles += 1
            i += 1
        elif t in (">", ">>") and angles:
            angles = max(0, angles - len(t))
            i += 1
        elif t == "," and declarators and not angles:
            j = i + 1
            while j < n and tokens[j] not in ("=", ";", ",", "(", "{", "["):
                j += 1
            if j > i + 1 and is_ident(tokens[j - 1]):
                specifiers = [t for t in head if t in ("static", "const", "constexpr", "extern", "inline")]
                note(specifiers + ["int", tokens[j - 1], ";"])
            i = j
        else:
            i += 1
    return i + 1


def read_file(path):
    """The namespace-scope declarations of one file, its using-directives and -declarations, its
    macros and the names it uses unqualified."""
    tokens, defines, moc, includes = tokenize(pathlib.Path(path).read_text(encoding="utf-8", errors="replace"))
    decls = []  # [namespace path, kind, name, internal]
    stack = []  # the namespaces around
    opened = []  # per open namespace block, how many names of `stack` it opened
    scopes = {""}  # every namespace the file's own code is in
    i, n, head = 0, len(tokens), []

    def note(head, params=None):
        kind, name = declared(head)
        if not kind:
            return
        spec = set(head)
        internal = "static" in spec or (
            kind == "decl" and ("const" in spec or "constexpr" in spec) and not ({"extern", "inline"} & spec)
            and "(" not in head[:-1])
        # a function's parameters, when the name is the declarator's (not `T x(args)` after a type)
        function = params is not None and head[-1] == "(" and head[-2] == name
        decls.append(["::".join(s for s in stack), kind, name, internal, signature(params) if function else None])

    while i < n:
        t = tokens[i]
        if not head and t == "namespace":
            j, name = i + 1, []
            while j < n and tokens[j] not in ("{", ";", "="):
                if tokens[j] != "inline":
                    name.append(tokens[j])
                j += 1
            if j < n and tokens[j] == "{":
                stack.extend("".join(name).split("::") if name else [ANONYMOUS])
                scopes.add("::".join(s for s in stack if s != ANONYMOUS))
                # how many names this block opened, to close them together
                opened.append(len("".join(name).split("::")) if name else 1)
                i = j + 1
                continue
        if not head and t == "extern" and i + 2 < n and tokens[i + 1] == '"' and tokens[i + 2] == "{":
            opened.append(0)
            i += 3
            continue
        if not head and t == "}":
            if opened:
                for _ in range(opened.pop()):
                    stack.pop()
            i += 1
            continue
        if not head and MACRO_CALL.fullmatch(t) and i + 1 < n and tokens[i + 1] == "(":
            # A macro at namespace scope (a test, a logging category, a global static): the names it
            # is given may be what it declares.
            end = skip_group(tokens, i + 1)
            args = [a for a in tokens[i + 2:end - 1] if is_ident(a) and a not in KEYWORDS]
            where = "::".join(stack)
            if t.startswith("Q_GLOBAL_STATIC") and len(args) > 1:
                decls.append([where, "decl", args[1], True, None])
            elif t.startswith("INSTANTIATE_") and len(args) > 1:
                # the suite's generator functions are static, named after prefix and suite
                decls.append([where, "decl", f"{t}:{args[0]}:{args[1]}", True, None])
            elif ANONYMOUS in stack and args and t not in GTEST_CASES:
                decls.append([where, "decl", args[0], True, None])
            i = end
            if i < n and tokens[i] == ";":
                i += 1
            continue
        if t == ";":
            if head:
                note(head + [t])
            head = []
            i += 1
            continue
        if t == "{" and not head:
            i = skip_group(tokens, i)
            continue
        if t == "[" and i + 1 < n and tokens[i + 1] == "[" or t == "(" and open_angles(head):
            # an attribute, or a function type among template arguments: still the head
            end = skip_group(tokens, i)
            head.extend(tokens[i:end])
            i = end
            continue
        if t in ("(", "[", "{", "="):
            note(head + [t], tokens[i + 1:skip_group(tokens, i) - 1] if t == "(" else None)
            # to the end of the declaration: a function's body, or the ';' after an initialiser
            if t != "=":
                i = skip_group(tokens, i)
            while i < n:
                u = tokens[i]
                if u == ";":
                    i += 1
                    break
                if u == "{":
                    i = skip_group(tokens, i)
                    if i < n and tokens[i] == ";":
                        i += 1
                    break
                if u in ("(", "["):
                    i = skip_group(tokens, i)
                    continue
                if u == "=":
                    i = skip_initialiser(tokens, i + 1, head, note)
                    break
                i += 1
            head = []
            continue
        head.append(t)
        i += 1

    idents = set()
    for k, t in enumerate(tokens):
        if is_ident(t) and t not in KEYWORDS and (k == 0 or tokens[k - 1] not in (".", "->", "::")):
            idents.add(t)
    return {"decls": decls, "defines": sorted(defines), "idents": sorted(idents), "moc": moc,
            "includes": includes, "scopes": sorted(scopes)}


def reading(path, cache):
    st = os.stat(path)
    key = f"{READER_VERSION}:{st.st_mtime_ns}:{st.st_size}"
    hit = cache.get(path)
    if hit and hit[0] == key:
        return hit[1]
    facts = read_file(path)
    cache[path] = [key, facts]
    return facts


def short(qualified):
    return qualified.rsplit("::", 1)[-1]


def scope(qualified):
    return qualified.rsplit("::", 1)[0] if "::" in qualified else ""


class Project:
    """The readings of every source and header, and what they declare in each named namespace:
    names, using-declarations (name -> what it stands for), the namespaces each opens with using-
    directives, and which headers each file includes (quoted includes, followed through)."""

    def __init__(self, readings, headers, roots):
        self.readings, self.roots = readings, roots
        self.names, self.usings, self.directives = {}, {}, {}
        # what headers declare, for a source's definitions: a name (for a function, with its
        # parameter types) declared in a header is no name of the source's own
        self.in_headers = set()
        # per header: the functions and variables it declares, as (namespace, name, parameters)
        self.header_decls = {}
        for path in headers:
            found = self.header_decls.setdefault(path, set())
            for ns, kind, name, internal, sig in readings[path]["decls"]:
                if ANONYMOUS in ns.split("::") or kind == "directive":
                    continue
                self.in_headers.add((ns, short(name), sig))
                self.in_headers.add((ns, short(name)))
                # A type is one entity wherever it is declared; a function or a variable may be one
                # overload more, or a name that hides another further out.
                if kind == "decl":
                    found.add((ns, name, sig))
                elif kind == "using":
                    found.add((ns, short(name), "using " + name))
        for raw in readings.values():
            for ns, kind, name, internal, sig in raw["decls"]:
                if ANONYMOUS in ns.split("::") or internal:
                    continue
                if kind == "directive":
                    opened = self.directives.setdefault(ns, set())
                    opened.add(name)
                    if ns:
                        opened.add(f"{ns}::{name}")
                    continue
                if kind == "using":
                    self.usings.setdefault(ns, {})[short(name)] = name
                    name = short(name)
                self.names.setdefault(ns, set()).add(name)
                # a nested namespace's name is declared in the one around it
                parts = ns.split("::")
                for k in range(1, len(parts)):
                    self.names.setdefault("::".join(parts[:k]), set()).add(parts[k])
        self._closures = {}

    def resolve(self, includer, name):
        for base in [os.path.dirname(includer)] + self.roots:
            path = os.path.normpath(os.path.join(base, name))
            if path in self.readings:
                return path
        return None

    def closure(self, path):
        """The project headers a file includes, directly or through others."""
        if path not in self._closures:
            self._closures[path] = set()
            found = set()
            for name in self.readings[path]["includes"]:
                header = self.resolve(path, name)
                if header:
                    found.add(header)
                    found |= self.closure(header)
            self._closures[path] = found
        return self._closures[path]

    def reach(self, directives):
        """The namespaces whose names these using-directives make visible, through the directives
        those namespaces hold themselves."""
        seen, todo = set(), list(directives)
        while todo:
            ns = todo.pop()
            if ns not in seen:
                seen.add(ns)
                todo.extend(self.directives.get(ns, ()))
        return seen

    def sees(self, facts, target):
        """Whether a file names `target` by its short name on its own."""
        if target in facts.usings:
            return True
        return scope(target) in facts.reach or any(
            self.usings.get(ns, {}).get(short(target)) == target for ns in facts.reach)


class Facts:
    """What the grouping needs of one source file."""

    def __init__(self, path, project):
        raw = project.readings[path]
        self.idents = set(raw["idents"])
        # a file that includes its own moc output (a class with signals defined in the source)
        # compiles on its own; so does one that defines `main`: a static library's member that
        # brings a main (the tests' own) is linked only into a program that has none, and in a
        # batch it would come along with every other member of its batch
        self.alone = raw["moc"] or any(
            ns == "" and kind == "decl" and name == "main" for ns, kind, name, internal, sig in raw["decls"])
        self.locals = set(raw["defines"])
        self.usings = set()
        self.directives = set()
        for ns, kind, name, internal, sig in raw["decls"]:
            anonymous = ANONYMOUS in ns.split("::")
            if kind == "directive":
                self.directives.add(name)
                if ns:
                    self.directives.add(f"{ns}::{name}")
            elif kind == "using":
                self.usings.add(name)
            elif anonymous or internal or kind == "type":
                self.locals.add(name)
            elif kind == "decl" and ((ns, name, sig) if sig else (ns, name)) not in project.in_headers:
                # declared here and in no header (for a function: not with these parameters)
                self.locals.add(name)
        self.reach = project.reach(self.directives)
        # the functions and variables its headers declare, by name
        self.declared = {}
        for header in project.closure(path):
            for decl in project.header_decls.get(header, ()):
                self.declared.setdefault(decl[1], set()).add(decl)
        # where an unqualified name of this file is looked up: the namespaces its code is in and
        # those around them, and those its using-directives open
        self.scopes = set(self.reach)
        for ns in raw["scopes"]:
            parts = ns.split("::") if ns else []
            for k in range(len(parts) + 1):
                self.scopes.add("::".join(parts[:k]))


def clash(a, b, project):
    """Why files a and b may not share a batch (an empty set when they may)."""
    why = (a.locals & b.idents) | (b.locals & a.idents) | (a.locals & b.locals)
    for x, y in ((a, b), (b, a)):
        # a using-declaration of x, where y means something else by that name
        for target in x.usings - y.usings:
            if short(target) in y.idents and not project.sees(y, target):
                why.add(short(target))
        # a namespace x opens, with a name y uses for something else
        for ns in x.reach - y.reach:
            for name in project.names.get(ns, set()) & y.idents:
                target = project.usings.get(ns, {}).get(name, f"{ns}::{name}")
                if not project.sees(y, target):
                    why.add(name)
        # a function or variable that x's headers declare and y's do not, where y looks up a name
        # it uses: one overload more, or a name that hides another
        for name in y.idents & x.declared.keys():
            if any(ns in y.scopes for ns, _, _ in x.declared[name] - y.declared.get(name, set())):
                why.add(name)
    return why


def group(sources, facts, size, project):
    """Batches of at most `size` files, no two of a batch clashing. The file placed next is the one
    whose clashing files already sit in the most batches (then the one clashing with the most files
    still to place, then the first by path), each into the first batch that takes it: files that
    clash with many are placed while there is still a choice, which leaves fewer, fuller batches
    than taking the files in the order of their paths."""
    alone = [[s] for s in sorted(sources) if facts[s].alone]
    rest = sorted(s for s in sources if not facts[s].alone)
    clashing = {s: set() for s in rest}
    for k, a in enumerate(rest):
        for b in rest[k + 1:]:
            if clash(facts[a], facts[b], project):
                clashing[a].add(b)
                clashing[b].add(a)
    batches = []
    where = {}
    left = set(rest)
    while left:
        src = min(left, key=lambda s: (-len({where[o] for o in clashing[s] if o in where}), -len(clashing[s] & left), s))
        left.remove(src)
        for k, batch in enumerate(batches):
            if len(batch) < size and not clashing[src] & set(batch):
                batch.append(src)
                where[src] = k
                break
        else:
            where[src] = len(batches)
            batches.append([src])
    return alone + [sorted(b) for b in batches]


def load_cache(out_dir):
    try:
        return json.loads((out_dir / "readings.json").read_text())
    except (OSError, ValueError):
        return {}


def headers_of(folders):
    found = []
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*.h")):
            found.append(str(path))
    return found


def write_if_changed(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def cmake_list(items):
    return " ".join(f'"{i}"' for i in items)


def write(manifest, out_dir, include_roots, header_folders):
    out_dir = pathlib.Path(out_dir)
    cache = load_cache(out_dir)
    targets = {}
    sizes = {}
    mocs = {}
    for line in pathlib.Path(manifest).read_text().splitlines():
        if not line.strip():
            continue
        target, size, src = line.split("\t")
        if size == "moc":
            mocs[target] = src
            continue
        targets.setdefault(target, []).append(src)
        sizes[target] = int(size)
    headers = headers_of(header_folders)
    every = sorted({s for srcs in targets.values() for s in srcs} | set(headers))
    project = Project({p: reading(p, cache) for p in every}, headers, include_roots)
    facts = {p: Facts(p, project) for srcs in targets.values() for p in srcs}

    cmake = []
    record = {"sizes": sizes, "headers": header_folders, "roots": include_roots, "targets": {}}
    for target, srcs in sorted(targets.items()):
        batches = group(srcs, facts, sizes[target], project)
        real = [b for b in batches if len(b) > 1]
        # The target's moc output joins its smallest batch, which has read most of the headers the
        # moc code needs, instead of reading them all again as a unit of its own.
        moc_batch = min(range(len(real)), key=lambda k: (len(real[k]), -k)) if target in mocs and real else None
        files = []
        for k, batch in enumerate(real):
            path = out_dir / target / f"batch_{k}.cpp"
            lines = ["// Made by tools/build/unity_batches.py: these sources compile as one unit.\n"]
            lines += [f'#include "{os.path.relpath(s, path.parent)}"\n' for s in batch]
            if k == moc_batch:
                lines.append(f'#include "{os.path.relpath(mocs[target], path.parent)}"\n')
            write_if_changed(path, "".join(lines))
            files.append(str(path))
        batched = [s for b in real for s in b]
        for stale in (out_dir / target).glob("batch_*.cpp") if (out_dir / target).exists() else []:
            if str(stale) not in files:
                stale.unlink()
        cmake.append(f"set(unity_batches_{target} {cmake_list(files)})\n")
        cmake.append(f"set(unity_members_{target} {cmake_list(batched)})\n")
        cmake.append(f"set(unity_mocs_{target} {cmake_list([mocs[target]] if moc_batch is not None else [])})\n")
        record["targets"][target] = real
    write_if_changed(out_dir / "batches.cmake", "".join(cmake))
    write_if_changed(out_dir / "batches.json", json.dumps(record, indent=1, sort_keys=True) + "\n")
    (out_dir / "readings.json").write_text(json.dumps(cache))


def check(out_dir, stamp, reconfigure):
    out_dir = pathlib.Path(out_dir)
    record = json.loads((out_dir / "batches.json").read_text())
    cache = load_cache(out_dir)
    sources = sorted({s for batches in record["targets"].values() for b in batches for s in b})
    headers = headers_of(record["headers"])
    every = sorted(p for p in set(sources) | set(headers) if os.path.exists(p))
    project = Project({p: reading(p, cache) for p in every}, headers, record["roots"])
    facts = {p: Facts(p, project) for p in sources if p in project.readings}
    problems = []
    for target, batches in sorted(record["targets"].items()):
        for batch in batches:
            for k, a in enumerate(batch):
                for b in batch[k + 1:]:
                    if a in facts and b in facts:
                        why = clash(facts[a], facts[b], project)
                        if why:
                            problems.append(f"{target}: {a} and {b} share {', '.join(sorted(why))}")
    (out_dir / "readings.json").write_text(json.dumps(cache))
    if problems:
        print("unity batches: files of one batch now share names; the next build groups them anew:",
              file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        pathlib.Path(reconfigure).touch()
        return 1
    pathlib.Path(stamp).touch()
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4].split(";"), sys.argv[5:])
    elif len(sys.argv) == 5 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
