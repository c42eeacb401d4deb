"""Small slips planted one at a time in a source file.

A slip is one textual change on one line: a comparison moved by one, a
logical operator flipped, a negation dropped, a constant off by one, an
arithmetic sign turned, a boolean flipped, or a whole statement dropped.
Strings, character literals and comments are never touched.
"""
import re
from dataclasses import dataclass


@dataclass(frozen=True)
class Mutant:
    path: str      # repository-relative
    line: int      # 1-based
    col: int       # 0-based column of the change
    op: str
    old: str       # the replaced text
    new: str       # what replaces it

    @property
    def id(self):
        return f"{self.path}:{self.line}:{self.col}:{self.op}"

    def apply(self, lines):
        out = list(lines)
        text = out[self.line - 1]
        assert text[self.col:self.col + len(self.old)] == self.old, self.id
        out[self.line - 1] = text[:self.col] + self.new + text[self.col + len(self.old):]
        return out


def code_masks(lines):
    """For each line, the line with literals and comments blanked out."""
    masks = []
    in_block = False
    for text in lines:
        out = []
        i, n = 0, len(text)
        while i < n:
            c = text[i]
            if in_block:
                if text.startswith("*/", i):
                    in_block = False
                    out.append("  ")
                    i += 2
                else:
                    out.append(" ")
                    i += 1
                continue
            if text.startswith("//", i):
                out.append(" " * (n - i))
                break
            if text.startswith("/*", i):
                in_block = True
                out.append("  ")
                i += 2
                continue
            if c == '"' or c == "'":
                # Raw strings are rare here and never span lines in our code.
                j = i + 1
                while j < n and text[j] != c:
                    j += 2 if text[j] == "\\" else 1
                out.append(" " * (min(j, n - 1) - i + 1))
                i = j + 1
                continue
            out.append(c)
            i += 1
        masks.append("".join(out)[:n].ljust(n))
    return masks


REL = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
REL_RE = re.compile(r"(?<=[\w)\]\s])\s(<=|>=|==|!=|<|>)\s(?=\S)")
LOG_RE = re.compile(r"\s(&&|\|\|)\s")
NOT_RE = re.compile(r"(?<![\w)\]!])!(?=[\w(])")
INT_RE = re.compile(r"(?<![\w.])(\d+)(?![\w.'])")
ARITH_RE = re.compile(r"(?<=[\w)\]])\s([+-])\s(?=[\w(])")
ASSIGN_RE = re.compile(r"\s(\+=|-=)\s")
INCR_RE = re.compile(r"(\+\+|--)")
BOOL_RE = re.compile(r"\b(true|false)\b")
STMT_RE = re.compile(
    r"^\s*(?:if \(.*\) )?(?:(?:[A-Za-z_][\w]*(?:(?:->|\.|::)[A-Za-z_]\w*|\[[^\]]*\])*"
    r"\s*(?:\(.*\)|=[^=].*|\+=.*|-=.*|\*=.*|/=.*|\|=.*|&=.*|\+\+|--))|\+\+\w.*|--\w.*|"
    r"return\b.*|break|continue);\s*$")
DECL_START = re.compile(
    r"^\s*(?:const |static |constexpr |auto |unsigned |signed |struct |enum |using |typedef |"
    r"return \{|case |default|template|namespace|#)")
TYPE_DECL = re.compile(r"^\s*[A-Za-z_][\w:<>, *&]*[\s*&]+[A-Za-z_]\w*\s*(?:=|\(|\[|;|\{)")


def _in_preproc(mask):
    return mask.lstrip().startswith("#")


def file_mutants(path, lines):
    masks = code_masks(lines)
    out = []
    depth = 0
    for ln, (text, mask) in enumerate(zip(lines, masks), start=1):
        body = depth > 0
        depth += mask.count("{") - mask.count("}")
        if not body or _in_preproc(mask) or not mask.strip():
            continue
        # Initialiser tables and declarations of data are not decisions.
        if mask.strip().startswith(("{", "}")) and not mask.strip().startswith("} else"):
            if not re.search(r"\b(if|while|for|return)\b", mask):
                continue
        add = lambda col, op, old, new: out.append(Mutant(path, ln, col, op, old, new))
        for m in REL_RE.finditer(mask):
            op = m.group(1)
            # "a<b>" template arguments never have spaces; "x < y" does.
            add(m.start(1), "rel", op, REL[op])
        for m in LOG_RE.finditer(mask):
            op = m.group(1)
            add(m.start(1), "log", op, "||" if op == "&&" else "&&")
        for m in NOT_RE.finditer(mask):
            add(m.start(), "not", "!", "")
        for m in INT_RE.finditer(mask):
            v = int(m.group(1))
            pre = mask[:m.start()].rstrip()
            # Array sizes, shifts of flags and case labels are layout, not decisions.
            if pre.endswith(("[", "<<", "case")) or re.search(r"\bcase\s*$", pre):
                continue
            add(m.start(1), "const", m.group(1), str(v + 1))
            if v > 0:
                add(m.start(1), "const-", m.group(1), str(v - 1))
        for m in ARITH_RE.finditer(mask):
            op = m.group(1)
            add(m.start(1), "arith", op, "-" if op == "+" else "+")
        for m in ASSIGN_RE.finditer(mask):
            op = m.group(1)
            add(m.start(1), "arith=", op, "-=" if op == "+=" else "+=")
        for m in INCR_RE.finditer(mask):
            op = m.group(1)
            add(m.start(1), "incr", op, "--" if op == "++" else "++")
        for m in BOOL_RE.finditer(mask):
            op = m.group(1)
            add(m.start(1), "bool", op, "false" if op == "true" else "true")
        st = mask.rstrip()
        if STMT_RE.match(mask) and not DECL_START.match(mask) and not (
                TYPE_DECL.match(mask) and not mask.lstrip().startswith(("if ", "return"))):
            if not (mask.lstrip().startswith("return") and not st.endswith("return;")
                    and "if (" not in mask):
                lead = len(text) - len(text.lstrip())
                add(lead, "del", text[lead:], ";" if not mask.lstrip().startswith("if ") else ";")
    return out


def load(path_abs):
    with open(path_abs, encoding="utf-8") as f:
        return f.read().split("\n")
