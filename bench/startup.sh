#!/usr/bin/env bash
# Start-up to the first shown main window, against Qt's least for a window of text (a main
# window with a menu bar, a status bar, a list and a line of text) and an empty Qt Widgets
# window on the same machine. They run in turn, N rounds (default 15), so that a machine that
# slows down or speeds up during the measurement touches all alike. Each run's wall time and
# processor time (user + system, the kernel's accounting of the finished child) are taken
# whole, from start to exit; the medians and their ratios are printed. Goals: the editor within
# 1.1 times the plain window's wall time and 1.2 times its processor time. A last run in each
# round starts the editor without reading the font configuration on a second thread, to show
# what that saves. Run after scripts/build.sh; without a display it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
rounds=${1:-15}
home=$(mktemp -d); trap 'rm -rf "$home"' EXIT
export HOME="$home"
python3 - "$rounds" <<'EOF'
import os, statistics, subprocess, sys, time

rounds = int(sys.argv[1])
program = "build/bin/bench_startup"

def run(args, env=None):
    start = time.monotonic()
    child = subprocess.Popen([program] + args, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, **(env or {})))
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} {' '.join(args)} failed ({child.returncode})")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024

run(["--empty"])  # warms the file cache for both
programs = [("editor", [], None), ("plain", ["--plain"], None), ("empty", ["--empty"], None),
            ("fonts late", [], {"VADRELON_BENCH_NO_FONT_SETUP": "1"})]
runs = {name: [] for name, _, _ in programs}
for i in range(rounds):
    # Each takes each place in the round in turn: a run right after another can be slowed by
    # what the display server still does for the one before.
    k = i % len(programs)
    for name, args, env in programs[k:] + programs[:k]:
        runs[name].append(run(args, env))

def medians(name):
    return [statistics.median(r[i] for r in runs[name]) for i in range(3)]

editor, plain, empty, late = (medians(name) for name in ("editor", "plain", "empty", "fonts late"))
for label, (wall, cpu, peak) in (("empty Qt Widgets window ", empty), ("plain window of text    ", plain),
                                 ("editor main window      ", editor), ("editor, fonts read late ", late)):
    print(f"{label}: wall {wall * 1000:.0f} ms, processor {cpu * 1000:.0f} ms, "
          f"peak {peak:.1f} MiB (medians of {rounds})")
print(f"against the plain window: wall {editor[0] / plain[0]:.2f} (goal: at most 1.1), "
      f"processor {editor[1] / plain[1]:.2f} (goal: at most 1.2)")
print(f"against the empty window: wall {editor[0] / empty[0]:.2f}, processor {editor[1] / empty[1]:.2f}")
print(f"wall time saved by reading fonts on a second thread: {(late[0] - editor[0]) * 1000:.1f} ms "
      f"(processor time: {(editor[1] - late[1]) * 1000:+.1f} ms)")
EOF
