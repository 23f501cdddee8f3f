#!/usr/bin/env python3
"""Where a series product's instructions go: for each product of bench/products.sh, the instructions
(counted by valgrind's callgrind, the same on every run) inside MULTFORROW by stage, per admissible
pair and per first-factor term. Instruction counts decide between two versions of the product where
times on a shared machine do not.

Usage: bench/pairbreakdown.py [BUILD-FOLDER] [FOLDER]   (build-bench; a scratch folder)
FOLDER holds the series of the runs, as bench/products.sh writes them; given, it is kept and reused.
"""
import os
import re
import subprocess
import sys
import tempfile

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = {
    "default": [],
    "plus4": ["--orders", "14:2,12:6,10:12,8"],
    "plus6": ["--orders", "16:2,14:6,12:12,10"],
    "degree99": ["--degree", "99", "--orders", "6"],
}
PRODUCTS = [
    ("default", "pol01", "pol01", 10),
    ("default", "pol05", "pec05", 8),
    ("plus4", "pol01", "pec01", 14),
    ("plus4", "pol03", "pec03", 12),
    ("plus4", "pol01", "pol06", 12),
    ("plus6", "pol01", "pol06", 14),
    ("degree99", "pol98", "pol01", 6),
    ("degree99", "pol99", "pec99", 6),
]
# The stages, each by the routines (or their first words) whose own instructions it takes; the rest
# (the allocator, the library) is "other".
STAGES = [
    ("pack the factors", ("PACKRANGE", "PACKROW", "PACKEDFITS", "FINDPOWERS", "WIDENLISTS", "MOSTBYLIST",
                          "KEYSPLITSAFE")),
    ("lay out the lists", ("LAYLISTS", "PREPARESLICES", "SLICEOLDS", "ORDERSLICES", "COUNTTASK",
                           "COUNTLISTTERMS", "PLACEPAIRS")),
    ("form the pairs (keys, hashes)", ("WIDEPAIRS", "SERIALWALK", "WALKTASK", "SLICEWALK", "FORMTASK",
                                       "LINEAT")),
    ("apply the pairs (multiply, add)", ("BATCHAPPLY", "APPLYTASK", "KEYTABLEADD", "KEYFINDSLOT")),
    ("new keys into the table", ("KEYTABLENEW", "KEYTABLEGROW")),
    ("open the table, old terms", ("KEYTABLEOPEN", "ENTEROLDS", "KEYTABLEOLD", "OPENSLICE", "SLOTSTOREROOM",
                                   "USESTORE")),
    ("write the result", ("KEYTABLEWRITEOLD", "KEYTABLEWRITENEWALL", "KEYTABLECLEAR", "WRITEONETABLE",
                          "MERGESLICES", "WRITETASK", "SLICENEWKEYS", "CLEARTASK", "ROWGROW", "SPLITNEW")),
    ("the amplitude cut", ("FORAMPNUL", "KEEPINPARTS", "LOWERAUX")),
]
# multfiles with one run makes the product three times: the timed run, once with nothing cut (for the
# key count), once more as timed.
PRODUCTSARUN = 3


def stage_of(name):
    for stage, words in STAGES:
        if any(w in name for w in words):
            return stage
    return "other"


def series(build, folder, run):
    if not os.path.isfile(os.path.join(folder, run, "pol01.txt")):
        subprocess.run([os.path.join(build, "disturb"), *RUNS[run], "--out", os.path.join(folder, run)],
                       check=True, stdout=subprocess.DEVNULL)


def counts(build, a, b, order):
    """Own instructions of each routine inside MULTFORROW."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=MULTFORROW*",
                        f"--callgrind-out-file={out}", os.path.join(build, "bench", "multfiles"), a, b, str(order),
                        "1", "1"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = subprocess.run(["callgrind_annotate", "--threshold=100", out], check=True, capture_output=True,
                              text=True).stdout
    own = {}
    for line in text.splitlines():
        m = re.match(r"^\s*([\d,]+)\s+\([\s\d.]+%\)\s+(\S.*)$", line)
        if m and "PROGRAM TOTALS" not in line:
            own[m.group(2)] = own.get(m.group(2), 0) + int(m.group(1).replace(",", ""))
    return own


def pairs_and_terms(a, b, order):
    """The admissible pairs (total power of the two terms within the order) and the first factor's terms."""
    def powers(path):
        out = []
        with open(path) as f:
            lines = f.read().splitlines()
        n = int(lines[1].split()[0])
        for line in lines[3:3 + n]:
            field = line.split()
            out.append(sum(int(x) for x in field[1:5]))
        return out
    one, two = powers(a), powers(b)
    bytwo = {}
    for p in two:
        bytwo[p] = bytwo.get(p, 0) + 1
    pairs = sum(c for p in one for q, c in bytwo.items() if p + q <= order)
    return pairs, len(one)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SRC, "build-bench")
    keep = len(sys.argv) > 2
    folder = sys.argv[2] if keep else tempfile.mkdtemp()
    for run in RUNS:
        series(build, folder, run)
    for run, a, b, order in PRODUCTS:
        fa, fb = os.path.join(folder, run, a + ".txt"), os.path.join(folder, run, b + ".txt")
        pairs, terms = pairs_and_terms(fa, fb, order)
        own = counts(build, fa, fb, order)
        bystage = {}
        for name, n in own.items():
            s = stage_of(name)
            bystage[s] = bystage.get(s, 0) + n / PRODUCTSARUN
        total = sum(bystage.values())
        print(f"{run}: {a} x {b}, order {order}: {pairs} admissible pairs, {terms} first-factor terms, "
              f"{total / pairs:.0f} instructions a pair")
        for stage, _ in STAGES + [("other", ())]:
            n = bystage.get(stage, 0)
            print(f"  {stage:34s} {n / pairs:7.1f} a pair {n / terms:8.1f} a first-factor term")
    if not keep:
        subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    main()
