#!/usr/bin/env python3
"""Reads exported measurement files with Python's own csv module, independently
of the application, and prints what they hold as JSON:
{"frd": {"point1.frd": {"comments": [...], "rows": [[f, level, phase], ...]}, ...},
 "csv": {"header": [...], "rows": [[cell, ...], ...]}}"""
import csv
import json
import pathlib
import sys

folder = pathlib.Path(sys.argv[1])
result = {"frd": {}, "csv": None}

for path in sorted(folder.glob("*.frd")):
    comments, rows = [], []
    with path.open(newline="") as f:
        for row in csv.reader(f, delimiter=" ", skipinitialspace=True):
            if not row:
                continue
            if row[0].startswith("*"):
                comments.append(" ".join(row))
                continue
            rows.append([float(cell) for cell in row])
    result["frd"][path.name] = {"comments": comments, "rows": rows}

csv_path = folder / "measurements.csv"
if csv_path.exists():
    with csv_path.open(newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        rows = [[float(cell) if cell else None for cell in row] for row in reader]
    result["csv"] = {"header": header, "rows": rows}

json.dump(result, sys.stdout)
