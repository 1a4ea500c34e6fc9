#!/usr/bin/env python3
"""Sums GoogleTest's XML reports of a test run: the cases run, failed,
skipped and disabled over every binary (or shard) that left one.

Usage: count_test_cases.py FOLDER
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET


def main(argv):
    if len(argv) != 2:
        print("usage: count_test_cases.py FOLDER", file=sys.stderr)
        return 2
    reports = sorted(glob.glob(os.path.join(argv[1], "*.xml")))
    totals = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0, "disabled": 0}
    for path in reports:
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            print(f"{os.path.basename(path)}: unreadable report ({e})")
            return 1
        for key in ("tests", "failures", "errors", "disabled"):
            totals[key] += int(root.get(key, "0"))
        # Only the suites say how many of their cases skipped themselves.
        totals["skipped"] += sum(int(s.get("skipped", "0")) for s in root.iter("testsuite"))
    run = totals["tests"] - totals["disabled"]
    failed = totals["failures"] + totals["errors"]
    print(f"   {len(reports)} binaries reported {run} cases: "
          f"{run - failed - totals['skipped']} passed, {failed} failed, "
          f"{totals['skipped']} skipped, {totals['disabled']} disabled")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
