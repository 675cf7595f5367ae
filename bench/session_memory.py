#!/usr/bin/env python3
"""Resident memory of the program over a long session (loopback backend, no window).

    bench/session_memory.py [path/to/virako-pennwick] [searches]

Imports the largest fixture book into a project made with the program's own
`fixture` and `import`,
adds 2,000 node files of about 10 MB made of the book's blocks (the project the
search benchmark uses), starts the program on loopback, opens the project, then
  1. runs the search for the book's main character 200 times,
  2. opens every chapter of the book twice,
and prints the resident memory (VmRSS, and the peak VmHWM) at each step against
the goal of 150 MB, with "met" or "NOT MET".
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

GOAL_MB = 150
ROOT = pathlib.Path(__file__).resolve().parent.parent
BOOK = ROOT / "tests" / "fixtures" / "aozora" / "nagatsuka-takashi_tsuchi.txt"
COMMON_WORD = "勘次"
NODES = 2000
PROJECT_BYTES = 10 << 20


def memory_mb(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) / 1024
    return float("nan")


def add_search_nodes(project, chapters):
    """2,000 node files of the book's blocks, beside its chapters."""
    if not chapters:
        sys.exit("the import wrote no chapters")
    blocks = []
    for chapter in chapters:
        blocks.extend(json.loads(chapter.read_text(encoding="utf-8"))["content"]["data"])
    sizes = sum(len(json.dumps(b, ensure_ascii=False, indent=2).encode()) for b in blocks)
    used = min(len(blocks), len(blocks) * PROJECT_BYTES // max(sizes, 1))
    for n in range(NODES):
        node_id = f"0195726d-0000-7000-8000-{n:012d}"
        data = blocks[used * n // NODES: used * (n + 1) // NODES]
        doc = {"id": node_id, "format_version": 1, "content": {"type": "root", "data": data}}
        (project / "nodes" / f"{node_id}.json").write_text(
            json.dumps(doc, ensure_ascii=False, indent=2), encoding="utf-8")
    return [c.stem for c in chapters]


def main():
    build = pathlib.Path(os.environ.get("VP_BUILD_DIR", ROOT / "build-release"))
    exe = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else build / "src" / "virako-pennwick"
    searches = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    if not exe.exists():
        sys.exit(f"no program at {exe} (build it first, or pass its path)")
    work = pathlib.Path(tempfile.mkdtemp(prefix="vp_session_memory_"))
    child = None
    try:
        env = dict(os.environ, XDG_DATA_HOME=str(work / "data"), XDG_CONFIG_HOME=str(work / "config"),
                   XDG_CACHE_HOME=str(work / "cache"), VIRAKO_PENNWICK_BACKEND="loopback")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        project = work / "book"
        # A project made by the program's own tools, with the book imported into it.
        subprocess.run([str(exe), "fixture", "-o", str(project)], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        before = set((project / "nodes").glob("*.json"))
        subprocess.run([str(exe), "import", "-f", str(BOOK), "-p", str(project)], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        chapters = add_search_nodes(project, sorted(set((project / "nodes").glob("*.json")) - before))

        child = subprocess.Popen([str(exe)], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        port = token = None
        deadline = time.time() + 30
        while time.time() < deadline:
            line = child.stdout.readline()
            m = re.match(r"Serving at http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)", line)
            if m:
                port, token = m.group(1), m.group(2)
                break
        if not port:
            sys.exit("the program printed no address")

        def call(command, args):
            request = urllib.request.Request(
                f"http://127.0.0.1:{port}/ipc/{command}", data=json.dumps(args).encode(),
                headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json",
                         "Origin": f"http://127.0.0.1:{port}"})
            try:
                with urllib.request.urlopen(request, timeout=120) as reply:
                    return reply.read()
            except urllib.error.HTTPError as refused:
                sys.exit(f"{command} refused: {refused.read().decode(errors='replace')}")

        rows = []

        def measure(step):
            rows.append((step, memory_mb(child.pid, "VmRSS"), memory_mb(child.pid, "VmHWM")))

        call("cmd_open_project", {"path": str(project)})
        measure("project open")
        reply_bytes = 0
        for i in range(searches):
            reply_bytes = len(call("cmd_search_project", {"query": COMMON_WORD}))
            if i + 1 in (searches // 2, searches):
                measure(f"after {i + 1} searches ({reply_bytes / 1e6:.1f} MB reply)")
        for round_ in (1, 2):
            for chapter in chapters:
                call("cmd_load_node_content", {"relPath": f"nodes/{chapter}.json"})
            measure(f"every chapter opened ({round_}x, {len(chapters)} chapters)")

        print(f"{'step':<48} {'resident':>10} {'peak':>10}")
        for step, rss, hwm in rows:
            print(f"{step:<48} {rss:8.1f} MB {hwm:8.1f} MB")
        worst = max(rss for _, rss, _ in rows[1:])
        print(f"resident after the session at most {worst:.1f} MB   goal <= {GOAL_MB} MB  "
              f"{'met' if worst <= GOAL_MB else 'NOT MET'}")
        # The line scripts/bench collects; a missed goal is exit status 1.
        print(f"VERDICT\tresident memory over the session\t{worst:.1f} MB\t<= {GOAL_MB} MB\t"
              f"{'MET' if worst <= GOAL_MB else 'NOT MET'}")
        missed = worst > GOAL_MB
    finally:
        if child is not None:
            child.terminate()
            try:
                child.wait(timeout=20)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
