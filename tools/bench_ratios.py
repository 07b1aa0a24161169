#!/usr/bin/python3
"""Turns a JSON report of tally_bench (with repetitions) into the tables of the README.

The median cost of one draw of each case, its ratio to one read of the run's clock (SystemClock)
and to a tally run's draw; a tally draw against each clock reading; the longest run; and, given
the start-up benchmark's report, start-up time and resident memory against the floor program's.
Last, the goals, each with its ratio and whether its bound is met.

A goal's ratio is the median of one ratio a round: with random interleaving, the k-th
repetitions of all cases run together, one after another, so the draw and the clock read of a
round met the same machine. The machine's speed moves by tens of percent from one second to the
next, and each case's median alone would carry the moves of the moments it happened to run in.

Usage: tools/bench_ratios.py REPORT.json [STARTUP_REPORT]
"""

import json
import statistics
import sys

CLOCK = "BM_ClockRead/SystemClock"
RUN = "BM_RunTally/10000000"
CLOCK_PREFIX = "BM_ClockRead/"
LONGEST_DRAWS = 2147483647
SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# Each goal's bound, as a ratio to its floor; the draw's is what the generator's step costs
# beside the clock read it makes (docs/benchmark.md says why).
DRAW_BOUND = 1.20
LONGEST_BOUND = 1.20
STARTUP_BOUND = 1.15
MEMORY_BOUND = 1.15


def verdict(ratio, bound):
    return "met" if ratio <= bound else "MISSED"


class Report:
    """What the benchmark's JSON report holds, a case by its name: the median cost of one draw
    (per_draw), the cost in each round (rounds, by repetition index), memory growth, and the
    longest run's real time in seconds and its time in reads of its own clock timed beside it,
    one of each a run (longest, longest_reads)."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as report:
            records = json.load(report)["benchmarks"]
        self.per_draw, self.rounds, self.growth = {}, {}, {}
        self.longest, self.longest_reads = [], []
        for record in records:
            name = record["name"]
            if record.get("run_type") == "iteration" and "Longest" in name:
                self.longest.append(record["real_time"] * SECONDS_PER_UNIT[record["time_unit"]])
                self.longest_reads.append(record["x_clock_reads"])
            elif record.get("run_type") == "iteration" and "items_per_second" in record:
                index = record.get("repetition_index", 0)
                self.rounds.setdefault(name, {})[index] = 1e9 / record["items_per_second"]
            elif name.endswith("_median") and "items_per_second" in record:
                name = name[: -len("_median")]
                self.per_draw[name] = 1e9 / record["items_per_second"]
                if "rss_growth_kb" in record:
                    self.growth[name] = record["rss_growth_kb"]
        # sorted() is stable: cases that cost the same keep the report's order.
        self.order = sorted(self.per_draw, key=self.per_draw.get)

    def paired(self, case, floor):
        """The median over the rounds both have of case / floor; without rounds (a report of
        aggregates only), None."""
        cases, floors = self.rounds.get(case, {}), self.rounds.get(floor, {})
        ratios = [value / floors[k] for k, value in cases.items() if k in floors]
        return statistics.median(ratios) if ratios else None


def read_startup(path):
    """Medians from the start-up report: "program NAME start_ms MS rss_kb KB runs N" a line."""
    start_ms, rss_kb, runs = {}, {}, 0
    with open(path, encoding="utf-8") as report:
        for line in report:
            fields = line.split()
            if len(fields) >= 8 and fields[0] == "program":
                start_ms[fields[1]] = float(fields[3])
                rss_kb[fields[1]] = float(fields[5])
                runs = int(fields[7])
    return start_ms, rss_kb, runs


def main(argv):
    if not 2 <= len(argv) <= 3:
        print("usage: tools/bench_ratios.py REPORT.json [STARTUP_REPORT]", file=sys.stderr)
        return 2
    report = Report(argv[1])
    order, per_draw, growth = report.order, report.per_draw, report.growth
    if CLOCK not in per_draw or RUN not in per_draw:
        print(f"bench_ratios: the report lacks {CLOCK} or {RUN}", file=sys.stderr)
        return 1
    clock, run = per_draw[CLOCK], per_draw[RUN]

    # The other clock readings have a table of their own.
    print("| case | ns per draw | x one SystemClock read | x one tally draw | peak memory growth |")
    print("|---|---:|---:|---:|---:|")
    for name in order:
        if name.startswith(CLOCK_PREFIX) and name != CLOCK:
            continue
        memory = f"{growth[name]:g} kB" if name in growth else ""
        print(f"| {name} | {per_draw[name]:.2f} | {per_draw[name] / clock:.2f} "
              f"| {per_draw[name] / run:.2f} | {memory} |")

    print("\n| clock reading | ns per read | one tally draw, x this read |\n|---|---:|---:|")
    readings = [name for name in order if name.startswith(CLOCK_PREFIX)]
    for name in readings:
        print(f"| {name[len(CLOCK_PREFIX):]} | {per_draw[name]:.2f} | {run / per_draw[name]:.2f} |")
    # The time-stamp counter is no reading of the system clock, so it cannot be the floor.
    cheapest = next(name for name in readings if name != CLOCK_PREFIX + "rdtsc")
    floor, cheapest_name = per_draw[cheapest], cheapest[len(CLOCK_PREFIX):]

    longest = statistics.median(report.longest) if report.longest else None
    longest_name = f"{LONGEST_DRAWS} reads of its clock, timed beside it"
    if longest:
        longest_ratio = statistics.median(report.longest_reads)
        print(f"\nLongest run ({LONGEST_DRAWS} draws, median of {len(report.longest)}): "
              f"{longest:.1f} s, {longest_ratio:.2f} x {longest_name}")

    start_ratio = None
    if len(argv) == 3:
        start_ms, rss_kb, runs = read_startup(argv[2])
        if "tavelline" in start_ms and "floor" in start_ms:
            start_ratio = start_ms["tavelline"] / start_ms["floor"]
            rss_ratio = rss_kb["tavelline"] / rss_kb["floor"]
            print(f"\n| start-up, medians of {runs} interleaved runs | to the first map "
                  "| x the floor | resident memory | x the floor |")
            print("|---|---:|---:|---:|---:|")
            print(f"| tavelline | {start_ms['tavelline']:.1f} ms | {start_ratio:.2f} "
                  f"| {int(rss_kb['tavelline'])} kB | {rss_ratio:.2f} |")
            print(f"| floor program | {start_ms['floor']:.1f} ms | 1.00 "
                  f"| {int(rss_kb['floor'])} kB | 1.00 |")

    print("\n| goal | ratio | bound | |\n|---|---:|---:|---|")
    ratio = report.paired(RUN, cheapest)
    ratio = run / floor if ratio is None else ratio
    print(f"| a tally draw, x one {cheapest_name} read | {ratio:.3f} | {DRAW_BOUND:.2f} "
          f"| {verdict(ratio, DRAW_BOUND)} |")
    if longest:
        print(f"| the longest run, x {longest_name} | {longest_ratio:.3f} "
              f"| {LONGEST_BOUND:.2f} | {verdict(longest_ratio, LONGEST_BOUND)} |")
    if start_ratio:
        print(f"| start-up, x the floor program | {start_ratio:.2f} | {STARTUP_BOUND:.2f} "
              f"| {verdict(start_ratio, STARTUP_BOUND)} |")
        print(f"| resident memory, x the floor program | {rss_ratio:.2f} | {MEMORY_BOUND:.2f} "
              f"| {verdict(rss_ratio, MEMORY_BOUND)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
