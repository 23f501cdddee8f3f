"""One schema for every tool's output: CSV whose first line names the columns by identifiers, read as
they are by numpy, pandas (where installed) and the csv module; JSON objects that name their program,
version, variables and angles, valid against their JSON Schema in docs/schema (where jsonschema is
installed); sigma = sin(I/2) the default, --sigma and --sin accepted alike; and the module's table
with the same column names."""

import csv
import io
import json
import os
import re
import subprocess

import numpy as np
import pytest

import disturb

DISTURB = os.environ.get("DISTURB_EXE", "disturb")
COLLECT = os.environ.get("DISTURB_COLLECT_EXE", "disturb-collect")
LAPLACE = os.environ.get("DISTURB_LAPLACE_EXE", "disturb-laplace")
SCHEMAS = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "schema")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
ANGLES = ["lambda_out", "lambda", "varpi_out", "varpi", "Omega_out", "Omega"]
VARIABLES = {"sigma": ["e", "sigma", "e_out", "sigma_out"], "sin": ["e", "s", "e_out", "s_out"]}

needs_laplace = pytest.mark.skipif(not disturb._core.has_indirect, reason="built without GMP: no disturb-laplace")


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    f = tmp_path_factory.mktemp("run")
    subprocess.run([DISTURB, "--degree", "6", "--orders", "6:2,4", "--out", str(f)], check=True,
                   stdout=subprocess.DEVNULL)
    return f


def output(*command):
    return subprocess.run(list(command), check=True, capture_output=True, text=True).stdout


def read_csv_every_way(text, want_columns):
    """The CSV through the three readers: the same columns, the same number of rows, identifiers only."""
    header = text.split("\n", 1)[0].split(",")
    assert header == want_columns
    assert all(IDENTIFIER.match(c) for c in header), header
    assert not any(line.startswith("#") for line in text.splitlines())
    rows = list(csv.DictReader(io.StringIO(text)))
    assert rows and list(rows[0].keys()) == header
    table = np.genfromtxt(io.StringIO(text), delimiter=",", names=True, dtype=None, encoding=None)
    assert list(table.dtype.names) == header and table.size == len(rows)
    try:
        import pandas
    except ImportError:
        return rows, table
    frame = pandas.read_csv(io.StringIO(text), comment="#")
    assert list(frame.columns) == header and len(frame) == len(rows)
    return rows, table


def validate(document, tool):
    jsonschema = pytest.importorskip("jsonschema")
    with open(os.path.join(SCHEMAS, tool + ".schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    jsonschema.Draft202012Validator(schema).validate(document)


@pytest.mark.parametrize("variables,options", [("sigma", []), ("sigma", ["--sigma"]), ("sin", ["--sin"])])
@pytest.mark.parametrize("alpha", [[], ["--alpha", "0.5"]])
def test_the_collectors_csv_and_json(folder, variables, options, alpha):
    v = VARIABLES[variables]
    columns = ["pow_" + x for x in v] + ["j%d" % i for i in range(1, 7)] + ["type", "n", "amplitude"]
    if alpha:
        columns += ["value", "bound", "estimate"]
    rows, table = read_csv_every_way(output(COLLECT, "--csv", *options, *alpha, str(folder)), columns)
    doc = json.loads(output(COLLECT, "--json", *options, *alpha, str(folder)))
    validate(doc, "disturb-collect")
    assert doc["program"] == "disturb-collect" and doc["version"] == disturb.__version__
    assert doc["variables"] == v and doc["angles"] == ANGLES
    # The rows are the JSON's families, degree by degree, in the same order.
    flat = [(f["powers"], f["multipliers"], f["type"], n) for f in doc["families"] for n, _ in f["amplitudes"]]
    assert len(flat) == table.size
    for (p, m, t, n), r in zip(flat, table):
        assert [int(r["pow_" + x]) for x in v] == p and [int(r["j%d" % i]) for i in range(1, 7)] == m
        assert r["type"] == t and int(r["n"]) == n
    text = output(COLLECT, *options, *alpha, str(folder))
    assert "\nvariables: " + ", ".join(v) in text and "\nangles: " + ", ".join(ANGLES) + "\n" in text


@needs_laplace
@pytest.mark.parametrize("variables,options", [("sigma", []), ("sigma", ["--sigma"]), ("sin", ["--sin"])])
@pytest.mark.parametrize("part", ["direct", "inner", "outer"])
def test_the_closed_forms_csv_and_json(variables, options, part):
    v = VARIABLES[variables]
    common = ["--max-power", "3", "--part", part, *options]
    forms = ["pow_" + x for x in v] + ["j3", "j4", "j5", "j6", "k", "kind", "twos", "q", "apow", "dpow", "jpow",
                                       "j0", "coefficient"]
    rows, _ = read_csv_every_way(output(LAPLACE, "--csv", *common), forms)
    assert all(re.match(r"-?[0-9]+(/[0-9]+)?\Z", r["coefficient"]) for r in rows)
    doc = json.loads(output(LAPLACE, "--json", *common))
    validate(doc, "disturb-laplace")
    assert doc["variables"] == v and doc["angles"] == ANGLES and doc["part"] == part
    assert sum(len(f["terms"]) + len(f["indirect"]) for f in doc["forms"]) == len(rows)
    values = ["pow_" + x for x in v] + ["j%d" % i for i in range(1, 7)] + ["value"]
    for j in (["--jmax", "2"], ["--j", "-1"]):
        rows, _ = read_csv_every_way(output(LAPLACE, "--csv", "--alpha", "0.4", *j, *common), values)
        doc = json.loads(output(LAPLACE, "--json", "--alpha", "0.4", *j, *common))
        validate(doc, "disturb-laplace")
        assert doc["variables"] == v and len(doc["values"]) == len(rows)
        assert all("multipliers" in x and "argument" not in x for x in doc["values"])
    head = output(LAPLACE, *common).split("\n", 1)[0]
    assert ("e, s, e', s'" if variables == "sin" else "e, sigma, e', sigma'") in head


@needs_laplace
def test_sigma_and_sin_exclude_each_other_in_every_tool(folder):
    for command in ([COLLECT, "--sigma", "--sin", str(folder)], [LAPLACE, "--sigma", "--sin"]):
        got = subprocess.run(command, capture_output=True, text=True)
        assert got.returncode == 2 and "--sigma and --sin exclude each other" in got.stderr


def test_the_modules_table_has_the_columns_of_the_csv(folder):
    for sigma, variables in ((True, "sigma"), (False, "sin")):
        fams = disturb.load(folder).collect(sigma=sigma)
        t = fams.table
        assert fams.variables == tuple(VARIABLES[variables]) and fams.angles == tuple(ANGLES)
        assert all(IDENTIFIER.match(n) for n in t.dtype.names)
        for i, x in enumerate(VARIABLES[variables]):
            assert np.array_equal(t["pow_" + x], t[x])
        for i, a in enumerate(ANGLES):
            assert np.array_equal(t["j%d" % (i + 1)], t[a])
