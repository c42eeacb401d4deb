#!/usr/bin/env python3
"""Plants small slips in the game's modules one at a time and runs the tests
that reach each slip's line, to find the decisions no test pins.

  covmap  --cov-build B --out cov.json      which tests reach which lines
  sample  --files F... --seed S --out list  one random slip per decision line
  run     --build B --cov cov.json --mutants list --out results.jsonl
  check   --build B --cov cov.json ID...     plant these and say which tests catch them
  report  results.jsonl [--by module|group]

The build folders are ordinary release builds of the tree (`cmake -B ...`):
`run` and `check` compile the slipped file with that build's own compile
command (compile_commands.json) and link it ahead of the game library into a
private copy of test_src; the build itself is never changed. `covmap` needs a
build of test_src configured with --coverage (see README.md here).
"""
import argparse
import json
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutants as mt  # noqa: E402

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
# The whole-game suites: four fifths of the tests' time, and they catch few
# slips the module suites miss. `run` and `check` leave them out wherever
# another test reaches the line (`--with-slow` keeps them).
SLOW = ("Stops/FightingPlayer.", "GamePath.", "GameDrawDeterminism.", "SampleRegions/DeterminismRegion.",
        "Program.", "TripStops.", "Determinism.", "SampleTown.")
DECISION = re.compile(r"\b(if|while|for|switch|case|return)\b|\?|&&|\|\||\s(<=|>=|==|!=|<|>)\s")


# ---------------------------------------------------------------- coverage

def covmap(args):
    build = Path(args.cov_build).resolve()
    tests = build / "tests"
    listener = build / "cov_listener.o"
    subprocess.run(["c++", "-std=c++20", "-O1", "-c", str(HERE / "cov_listener.cpp"), "-o",
                    str(listener)], check=True)
    link = (tests / "CMakeFiles/test_src.dir/link.txt").read_text().strip()
    link = link.replace(" -o test_src ", f" {listener} -o test_src_cov ")
    subprocess.run(link, shell=True, cwd=tests, check=True)
    split = Path(args.work).resolve()
    if split.exists():
        shutil.rmtree(split)
    split.mkdir(parents=True)
    env = test_env(tempfile.mkdtemp())
    env["KV2T_COVERAGE_SPLIT"] = str(split)
    print("running the tests with a counter dump after each", flush=True)
    with Xvfb() as display:
        env["DISPLAY"] = display
        subprocess.run([str(tests / "test_src_cov"), "--gtest_brief=1"], cwd=build / "gamedata",
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    index = []
    for row in (split / "index.txt").read_text().splitlines():
        n, name, ms = row.split(" ")
        index.append((int(n), name, int(ms)))
    objdirs = [build / "src/CMakeFiles" / d for d in ("kv2t_game.dir", "forth_global.dir")]
    lines = {}  # path -> line -> [test numbers]

    def one(entry):
        n, _, _ = entry
        d = split / str(n)
        hit = {}
        docs = []
        for objdir in objdirs:
            found = list(d.rglob(objdir.name + "/*.gcda")) if d.exists() else []
            if not found:
                continue
            gdir = found[0].parent
            for g in found:  # gcov wants the notes beside the counts
                note = objdir / (g.name[:-5] + ".gcno")
                if note.exists() and not (gdir / note.name).exists():
                    os.symlink(note, gdir / note.name)
            out = subprocess.run(["gcov", "--json-format", "--stdout", "-o", str(gdir)]
                                 + [str(g) for g in found], capture_output=True, text=True, cwd=gdir)
            docs += out.stdout.splitlines()
        for doc in docs:
            if not doc.strip():
                continue
            data = json.loads(doc)
            for f in data.get("files", []):
                rel = os.path.relpath(f["file"], ROOT) if os.path.isabs(f["file"]) else f["file"]
                rel = rel[rel.find("src/"):] if "src/" in rel else rel
                if not rel.startswith("src/"):
                    continue
                got = {ln["line_number"] for ln in f["lines"] if ln["count"] > 0}
                if got:
                    hit.setdefault(rel, set()).update(got)
        shutil.rmtree(d, ignore_errors=True)
        return n, hit

    done = 0
    with ThreadPoolExecutor(args.jobs) as pool:
        for n, hit in pool.map(one, index):
            for rel, got in hit.items():
                per = lines.setdefault(rel, {})
                for ln in got:
                    per.setdefault(ln, []).append(n)
            done += 1
            if done % 100 == 0:
                print(f"  {done}/{len(index)} tests read", flush=True)
    doc = {"tests": [name for _, name, _ in index], "ms": [ms for _, _, ms in index],
           "lines": {p: {str(k): v for k, v in sorted(d.items())} for p, d in lines.items()}}
    Path(args.out).write_text(json.dumps(doc))
    print(f"{len(index)} tests, {len(lines)} files -> {args.out}")


# ---------------------------------------------------------------- slips

def decision_mutants(rel, root=ROOT):
    lines = mt.load(root / rel)
    masks = mt.code_masks(lines)
    return [m for m in mt.file_mutants(rel, lines) if DECISION.search(masks[m.line - 1])]


def seen_ids(paths):
    """Slip ids already run: results files (one JSON row a line) or id lists."""
    seen = set()
    for p in paths or ():
        for row in Path(p).read_text().splitlines():
            row = row.strip()
            if row and not row.startswith("#"):
                seen.add(json.loads(row)["id"] if row.startswith("{") else row.split()[0])
    return seen


def sample(args):
    rng = random.Random(args.seed)
    out = []
    seen = seen_ids(args.avoid)
    for rel in args.files:
        ms = [m for m in decision_mutants(rel, Path(args.root)) if m.id not in seen]
        by_line = {}
        for m in ms:
            by_line.setdefault(m.line, []).append(m)
        for ln in sorted(by_line):
            picks = by_line[ln] if args.all else rng.sample(by_line[ln], min(args.per_line, len(by_line[ln])))
            out.extend(picks)
    if args.limit:
        rng.shuffle(out)
        out = sorted(out[:args.limit], key=lambda m: (m.path, m.line, m.col))
    Path(args.out).write_text("".join(m.id + "\n" for m in out))
    print(f"{len(out)} slips -> {args.out}")


_by_file = {}


def parse_id(text, root=ROOT):
    path, line, col, op = text.strip().rsplit(":", 3)
    key = (str(root), path)
    if key not in _by_file:
        _by_file[key] = {m.id: m for m in mt.file_mutants(path, mt.load(Path(root) / path))}
    m = _by_file[key].get(f"{path}:{int(line)}:{int(col)}:{op}")
    if m is None:
        raise SystemExit(f"no such slip: {text}")
    return m


# ---------------------------------------------------------------- running

def test_env(appdata):
    env = dict(os.environ)
    env.update(APPDATA=appdata, SDL_AUDIODRIVER="dummy", LP_NUM_THREADS="0")
    for k in ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER"):
        env.pop(k, None)
    return env


class Xvfb:
    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        num = b""
        while not num.endswith(b"\n"):
            c = os.read(r, 1)
            if not c:
                break
            num += c
        os.close(r)
        return ":" + num.decode().strip()

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


_cc_cache = {}


def compile_cmd(build, abs_src):
    key = str(build)
    if key not in _cc_cache:
        _cc_cache[key] = {e["file"]: e for e in json.loads((Path(build) / "compile_commands.json").read_text())}
    table = _cc_cache[key]
    if abs_src is None:
        return next(e["command"] for f, e in table.items() if "/src/" in f)
    return table[str(abs_src)]


class Runner:
    def __init__(self, build, cov, root, timeout_floor=30):
        self.build = Path(build).resolve()
        self.root = Path(root).resolve()
        self.cov = json.loads(Path(cov).read_text())
        self.timeout_floor = timeout_floor
        self.also = []  # tests run for every slip besides the covering ones
        self.skip = ()  # name prefixes of tests left out while others reach the line
        link = (self.build / "tests/CMakeFiles/test_src.dir/link.txt").read_text().strip()
        if "-fuse-ld" not in link and shutil.which("mold"):
            link = link.replace(" -no-pie ", " -no-pie -fuse-ld=mold ", 1)
        self.link = link
        flink = self.build / "tests/CMakeFiles/test_forth.dir/link.txt"
        self.forth_link = None
        if flink.exists():
            fl = flink.read_text().strip()
            if "-fuse-ld" not in fl and shutil.which("mold"):
                fl = fl.replace(" -no-pie ", " -no-pie -fuse-ld=mold ", 1)
            self.forth_link = fl

    @staticmethod
    def in_forth_library(m):
        return os.path.basename(m.path).startswith("forth_global")

    def tests_for(self, m):
        per = self.cov["lines"].get(m.path, {})
        nums = per.get(str(m.line), [])
        if self.skip:
            quick = [n for n in nums if not self.cov["tests"][n].startswith(self.skip)]
            nums = quick or nums
        names = [self.cov["tests"][n] for n in nums]
        ms = sum(self.cov["ms"][n] for n in nums)
        extra = [t for t in self.also if t not in set(names)]
        return extra + names, ms + 1000 * len(extra)

    def plant(self, m, work):
        src = self.root / m.path
        lines = mt.load(src)
        text = "\n".join(m.apply(lines))
        mutated = work / src.name
        mutated.write_text(f'#line 1 "{src}"\n' + text)
        entry = compile_cmd(self.build, src)
        args = shlex.split(entry["command"])
        if "ccache" in os.path.basename(args[0]):
            args = args[1:]
        obj = work / "slip.o"
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a == "-o":
                out += ["-o", str(obj)]
                skip = True
            elif a == str(src):
                out.append(str(mutated))
            elif a in ("-O2", "-O3"):
                out.append("-O1")  # a third quicker to build, and the tests barely notice
            else:
                out.append(a)
        out.insert(1, f"-iquote{src.parent}")
        r = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
        if r.returncode != 0:
            return None
        exe = work / "test_src"
        link = self.link.replace(" -o test_src ", f" {obj} -o {exe} ", 1)
        r = subprocess.run(link, shell=True, cwd=self.build / "tests", capture_output=True, text=True)
        if r.returncode != 0:
            return None
        if self.in_forth_library(m) and self.forth_link:
            fexe = work / "test_forth"
            link = self.forth_link.replace(" -o test_forth ", f" {obj} -o {fexe} ", 1)
            r = subprocess.run(link, shell=True, cwd=self.build / "tests", capture_output=True, text=True)
            if r.returncode != 0:
                return None
        return exe

    def run_tests(self, exe, names, env, timeout, cwd=None):
        filt = ":".join(names)
        cmd = [str(exe), "--gtest_fail_fast", "--gtest_brief=1"]
        ffile = None
        if len(filt) > 100000:
            # Past the argument limit: one run per chunk of names.
            ffile = True
        chunks = [names] if not ffile else [names[i:i + 400] for i in range(0, len(names), 400)]
        for chunk in chunks:
            try:
                p = subprocess.Popen(cmd + ["--gtest_filter=" + ":".join(chunk)], cwd=cwd or self.build / "gamedata",
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     start_new_session=True)
                out, _ = p.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.communicate()
                return "killed", "(timeout)"
            if p.returncode != 0:
                text = out.decode(errors="replace")
                failed = re.findall(r"^\[  FAILED  \] (\S+)", text, re.M)
                return "killed", failed[0] if failed else f"(exit {p.returncode})"
        return "survived", None

    def one(self, m, work, env, names=None):
        if names is None:
            names, ms = self.tests_for(m)
        else:
            ms = 1000 * len(names)
        forth = self.in_forth_library(m) and self.forth_link is not None
        if not names and not forth:
            return {"id": m.id, "status": "uncovered"}
        t0 = time.time()
        exe = self.plant(m, work)
        if exe is None:
            return {"id": m.id, "status": "nocompile"}
        status, by = "survived", None
        if forth:
            status, by = self.run_tests(work / "test_forth", ["*"], env, 120, cwd=self.build / "tests")
        # The map's times are from the slower counting build.
        timeout = min(400, max(self.timeout_floor, 1.5 * ms / 1000 + 30))
        if status == "survived" and names:
            status, by = self.run_tests(exe, names, env, timeout)
        return {"id": m.id, "status": status, "by": by, "tests": len(names),
                "s": round(time.time() - t0, 1)}


def run(args):
    runner = Runner(args.build, args.cov, args.root)
    if args.also:
        runner.also = list_tests(runner.build, args.also, test_env(tempfile.mkdtemp()))
    if args.skip_slow:
        runner.skip = SLOW
    root = Path(args.root).resolve()
    ids = [x.split()[0] for x in Path(args.mutants).read_text().splitlines() if x.strip() and not x.startswith("#")]
    done = set()
    out = Path(args.out)
    if out.exists():
        for row in out.read_text().splitlines():
            done.add(json.loads(row)["id"])
    todo = [i for i in ids if i not in done]
    print(f"{len(todo)} slips to run ({len(done)} already in {out})", flush=True)
    lock = threading.Lock()
    counts = {}
    it = iter(todo)

    def worker(k):
        work = Path(tempfile.mkdtemp(prefix=f"slip{k}-"))
        env = test_env(tempfile.mkdtemp(prefix=f"slipdata{k}-"))
        with Xvfb() as display:
            env["DISPLAY"] = display
            while True:
                with lock:
                    nxt = next(it, None)
                if nxt is None:
                    break
                m = parse_id(nxt, root)
                res = runner.one(m, work, env)
                with lock:
                    with out.open("a") as f:
                        f.write(json.dumps(res) + "\n")
                    counts[res["status"]] = counts.get(res["status"], 0) + 1
                    n = sum(counts.values())
                    if n % 50 == 0:
                        print(f"  {n}/{len(todo)} {counts}", flush=True)
        shutil.rmtree(work, ignore_errors=True)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(counts)


def list_tests(build, filt, env):
    listing = subprocess.run([str(Path(build) / "tests/test_src"), "--gtest_list_tests",
                              "--gtest_filter=" + filt], cwd=Path(build) / "gamedata",
                             env=env, capture_output=True, text=True).stdout
    names, suite = [], ""
    for row in listing.splitlines():
        if row and not row.startswith(" "):
            suite = row.split()[0]
        elif row.startswith("  "):
            names.append(suite + row.split()[0])
    return names


def check(args):
    runner = Runner(args.build, args.cov, args.root)
    root = Path(args.root).resolve()
    work = Path(tempfile.mkdtemp(prefix="slipcheck-"))
    env = test_env(tempfile.mkdtemp(prefix="slipcheckdata-"))
    names = list_tests(runner.build, args.filter, env) if args.filter else None
    if args.skip_slow:
        runner.skip = SLOW
    if args.also:
        runner.also = list_tests(runner.build, args.also, env)
    ids = list(args.ids)
    if args.file:
        ids += [x.split()[0] for x in Path(args.file).read_text().splitlines() if x.strip() and not x.startswith("#")]
    with Xvfb() as display:
        env["DISPLAY"] = display
        for i in ids:
            m = parse_id(i, root)
            res = runner.one(m, work, env, names)
            line = mt.load(root / m.path)[m.line - 1].strip()
            print(f"{res['status']:9} {m.id}  {m.old!r} -> {m.new!r}  {res.get('by') or ''}\n          {line}",
                  flush=True)
    shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- report

def report(args):
    groups = load_groups(args.groups) if args.groups else {}
    tally = {}
    for row in Path(args.results).read_text().splitlines():
        r = json.loads(row)
        if r["status"] == "nocompile":
            continue
        path = r["id"].rsplit(":", 3)[0]
        key = groups.get(path, "(other)") if args.groups else path
        t = tally.setdefault(key, {})
        t[r["status"]] = t.get(r["status"], 0) + 1
    print(f"{'':36} {'caught':>7} {'missed':>7} {'unreach':>7} {'rate':>6}")
    for key in sorted(tally):
        t = tally[key]
        k, s, u = t.get("killed", 0), t.get("survived", 0), t.get("uncovered", 0)
        n = k + s + u
        if n:
            print(f"{key:36} {k:7} {s:7} {u:7} {100 * k / n:5.0f}%")


def survivors(args):
    """The slips nothing caught, by group, each with its line."""
    groups = load_groups(args.groups)
    root = Path(args.root).resolve()
    rows = {}
    for row in Path(args.results).read_text().splitlines():
        r = json.loads(row)
        if r["status"] not in ("survived", "uncovered"):
            continue
        m = parse_id(r["id"], root)
        g = groups.get(m.path, "(other)")
        text = mt.load(root / m.path)[m.line - 1].strip()
        rows.setdefault(g, []).append(
            f"{m.id}\t{r['status']}\t{m.old!r} -> {m.new!r}\t{text}")
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    for g, lines in rows.items():
        (out / f"{g}.txt").write_text("\n".join(sorted(lines, key=sort_key)) + "\n")
    print({g: len(v) for g, v in rows.items()})


def sort_key(row):
    path, line, col, _ = row.split("\t")[0].rsplit(":", 3)
    return path, int(line), int(col)


def load_groups(path):
    groups = {}
    for row in Path(path).read_text().splitlines():
        if row.strip() and not row.startswith("#"):
            name, mods = row.split(":", 1)
            for mod in mods.split():
                groups[f"src/{mod}.cpp"] = name.strip()
    return groups


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("covmap")
    c.add_argument("--cov-build", required=True)
    c.add_argument("--out", required=True)
    c.add_argument("--work", default="/tmp/kv2t-coverage")
    c.add_argument("--jobs", type=int, default=os.cpu_count())
    c.set_defaults(fn=covmap)
    s = sub.add_parser("sample")
    s.add_argument("--files", nargs="+", required=True)
    s.add_argument("--seed", type=int, default=1)
    s.add_argument("--per-line", type=int, default=1)
    s.add_argument("--all", action="store_true")
    s.add_argument("--limit", type=int, default=0)
    s.add_argument("--avoid", nargs="+", help="results or id lists whose slips are not drawn again")
    s.add_argument("--out", required=True)
    s.add_argument("--root", default=str(ROOT))
    s.set_defaults(fn=sample)
    r = sub.add_parser("run")
    for p in (r,):
        p.add_argument("--build", required=True)
        p.add_argument("--cov", required=True)
        p.add_argument("--root", default=str(ROOT))
    r.add_argument("--mutants", required=True)
    r.add_argument("--with-slow", dest="skip_slow", action="store_false",
                   help="run the whole-game suites too where other tests reach the line")
    r.add_argument("--also", help="tests (a GoogleTest filter) run for every slip besides the covering ones")
    r.add_argument("--out", required=True)
    r.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    r.set_defaults(fn=run)
    k = sub.add_parser("check")
    k.add_argument("--build", required=True)
    k.add_argument("--cov", required=True)
    k.add_argument("--root", default=str(ROOT))
    k.add_argument("--filter", help="run these tests (a GoogleTest filter) instead of the covering ones")
    k.add_argument("--file", help="slip ids, one a line")
    k.add_argument("--also", help="tests (a GoogleTest filter) run besides the covering ones")
    k.add_argument("--with-slow", dest="skip_slow", action="store_false",
                   help="run the whole-game suites too where other tests reach the line")
    k.add_argument("ids", nargs="*")
    k.set_defaults(fn=check)
    p = sub.add_parser("report")
    p.add_argument("results")
    p.add_argument("--groups")
    p.set_defaults(fn=report)
    v = sub.add_parser("survivors")
    v.add_argument("results")
    v.add_argument("--groups", default=str(HERE / "groups.txt"))
    v.add_argument("--root", default=str(ROOT))
    v.add_argument("--out", required=True)
    v.set_defaults(fn=survivors)
    args = ap.parse_args()
    args.fn(args)


if __name__ == "__main__":
    main()
