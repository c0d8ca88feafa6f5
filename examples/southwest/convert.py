#!/usr/bin/env python3
"""Builds the southwest example from the public data in shared/data/southwest.

Run from anywhere: python3 examples/southwest/convert.py [DATA_FOLDER]
It writes, beside this script:
  sw_pdsi.txt     climate field: one block per climate division, 1895-2013
  sw_grid.txt     grid coordinates (division centroids), latitude then longitude
  sw_headers.txt  tree-ring header list, one header line per chronology
  AZ.crns, NM.crns  chronology files: each header line followed by its decade lines
The ten divisions with the most chronologies within 300 km are kept, in
division order. The output is the same every time it is run.
"""
import csv
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "data", "southwest"))
RADIUS_KM = 300.0
KEEP = 10
FIRST_YEAR, LAST_YEAR = 1895, 2013


def distance_km(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    c = math.sin(p1) * math.sin(p2) + math.cos(p1) * math.cos(p2) * math.cos(dl)
    return 6371.0 * math.acos(max(-1.0, min(1.0, c)))


def degrees_minutes(value):
    """Whole degrees carrying the sign, and whole minutes (rounded)."""
    sign = -1 if value < 0 else 1
    a = abs(value)
    d = int(a)
    m = int(round((a - d) * 60.0))
    if m == 60:
        d, m = d + 1, 0
    return sign * d, m


def read_decade_lines(path):
    """(year, index field, depth) of every value of a decade-line file."""
    values = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n").rstrip("\r").ljust(80)
            if not line[6:10].strip():
                continue
            label = int(line[6:10])
            decade = label - (label % 10)
            start = label % 10 if not values else 0
            for slot in range(start, 10):
                field = int(line[10 + 7 * slot:14 + 7 * slot])
                depth = int(line[14 + 7 * slot:17 + 7 * slot] or 0)
                if field >= 9990:
                    return values
                values.append((decade + slot, field, depth))
    return values


def decade_lines(ident, values):
    """The values as decade lines: the first labelled with its first year,
    unused slots holding 9990 with depth 0, and a closing line of 9990s when
    the last value fills its decade."""
    lines = []
    k = 0
    first = values[0][0]
    label = first
    while True:
        decade = label - (label % 10)
        fields = []
        for slot in range(10):
            year = decade + slot
            if year < label or k >= len(values):
                fields.append((9990, 0))
            else:
                fields.append(values[k][1:])
                k += 1
        lines.append("%-6s%4d%s" % (ident, label, "".join("%4d%3d" % f for f in fields)))
        if k >= len(values) and fields[-1][0] == 9990:
            return lines
        label = decade + 10


def header_line(site):
    lat_d, lat_m = degrees_minutes(site["lat"])
    lon_d, lon_m = degrees_minutes(site["lon"])
    code = site["code"]
    name = "%s PSME %s" % (code, site["file"])
    line = [" "] * 100

    def put(col, text):
        for k, ch in enumerate(text):
            line[col - 1 + k] = ch

    put(1, code[:2])
    put(7, "%-6s" % code[:6])
    put(16, "PSME")
    put(22, "%5d" % site["first"])
    put(29, "%4d" % site["last"])
    put(35, "%3d" % lat_d)
    put(39, "%2d" % lat_m)
    put(43, "%4d" % lon_d)
    put(48, "%2d" % lon_m)
    put(53, name[:47])
    return "".join(line).rstrip()


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_DATA
    chron_dir = os.path.join(data, "chronologies")
    clim_dir = os.path.join(data, "climate")

    sites = []
    with open(os.path.join(chron_dir, "sites.csv"), newline="") as f:
        for row in csv.DictReader(f):
            sites.append({
                "code": row["code"], "file": row["file"],
                "lat": float(row["lat"]), "lon": float(row["lon"]),
                "first": int(row["first_year_depth_ge5"]), "last": int(row["last_year"]),
            })
    sites.sort(key=lambda s: s["code"])

    divisions = []
    with open(os.path.join(clim_dir, "divisions.csv"), newline="") as f:
        for row in csv.DictReader(f):
            lat, lon = float(row["centroid_lat"]), float(row["centroid_lon"])
            near = sum(1 for s in sites if distance_km(lat, lon, s["lat"], s["lon"]) <= RADIUS_KM)
            divisions.append({"climdiv": row["climdiv"], "st": row["st"], "division": row["division"],
                              "name": row["name"], "lat": lat, "lon": lon, "near": near})
    ranked = sorted(divisions, key=lambda d: (-d["near"], d["climdiv"]))[:KEEP]
    kept = sorted(ranked, key=lambda d: d["climdiv"])

    values = {}
    with open(os.path.join(clim_dir, "pdsi_AZ_NM_1895-2014.txt")) as f:
        for line in f:
            if len(line) < 10:
                continue
            climdiv, year = line[0:4], int(line[6:10])
            fields = [float(line[10 + 7 * k:17 + 7 * k]) for k in range(12)]
            values[(climdiv, year)] = fields

    with open(os.path.join(HERE, "sw_pdsi.txt"), "w") as out:
        for d in kept:
            # The block header must not read as a year record: it starts with letters.
            out.write("%s%s division %s %s, PDSI %d-%d (%d chronologies within %d km)\n" % (
                d["st"], d["division"], d["climdiv"], d["name"], FIRST_YEAR, LAST_YEAR, d["near"], RADIUS_KM))
            for year in range(FIRST_YEAR, LAST_YEAR + 1):
                row = values[(d["climdiv"], year)]
                out.write(" %4d%s\n" % (year, "".join("%7.2f" % v for v in row)))

    with open(os.path.join(HERE, "sw_grid.txt"), "w") as out:
        for d in kept:
            out.write("%9.2f%8.2f\n" % (d["lat"], d["lon"]))

    with open(os.path.join(HERE, "sw_headers.txt"), "w") as out:
        for s in sites:
            out.write(header_line(s) + "\n")

    for state in ("AZ", "NM"):
        with open(os.path.join(HERE, state + ".crns"), "w") as out:
            for s in sites:
                if not s["code"].startswith(state):
                    continue
                out.write(header_line(s) + "\n")
                ident = ("%-6s" % (s["code"].lower() + "s"))[:6]
                values = read_decade_lines(os.path.join(chron_dir, s["file"]))
                series = [v for v in values if v[0] >= s["first"]]
                if not series or series[0][0] != s["first"] or series[-1][0] != s["last"]:
                    sys.exit("%s: years do not match sites.csv" % s["file"])
                for line in decade_lines(ident, series):
                    out.write(line + "\n")

    for d in kept:
        print("%s %-24s %6.2f %8.2f  %2d chronologies within %d km" % (
            d["climdiv"], d["name"], d["lat"], d["lon"], d["near"], RADIUS_KM))


if __name__ == "__main__":
    main()
