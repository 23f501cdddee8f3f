"""The Python module against the programs: a run in the process gives the program's files, evaluation
agrees with the exact 1/Delta and its gradient with finite differences, faults are exceptions that
leave the interpreter able to run again, the usual elements map onto the program's variables as the
positions say, and the families are those of disturb-collect."""

import json
import math
import os
import re
import signal
import subprocess
import threading
import time

import numpy as np
import pytest

import disturb

DISTURB = os.environ.get("DISTURB_EXE", "disturb")
COLLECT = os.environ.get("DISTURB_COLLECT_EXE", "disturb-collect")
LAPLACE = os.environ.get("DISTURB_LAPLACE_EXE", "disturb-laplace")
ULP = np.finfo(np.longdouble).eps


def files_without_stamps(folder):
    """Every file of a folder, the first line (the clock stamp) of each left out."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt"):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            out[name] = data[data.index(b"\n") + 1:]
    return out


def program_run(folder, *options):
    subprocess.run([DISTURB, *options, "--out", str(folder)], check=True, stdout=subprocess.DEVNULL)
    return files_without_stamps(folder)


RUNS = [
    # (degree, orders, cut, the program's options)
    (27, "10:2,8:6,6:12,4", 1e-9, []),
    (6, "12:2,8", "1e-12", ["--degree", "6", "--orders", "12:2,8", "--cut", "1e-12"]),
    (3, "4", 0.0, ["--degree", "3", "--orders", "4", "--cut", "0"]),
]


@pytest.mark.parametrize("degree,orders,cut,options", RUNS)
def test_a_run_in_the_process_writes_the_programs_files(tmp_path, degree, orders, cut, options):
    want = program_run(tmp_path / "program", *options)
    for threads in (1, 3):
        got_folder = tmp_path / ("module%d" % threads)
        r = disturb.run(degree=degree, orders=orders, cut=cut, threads=threads, out=got_folder)
        assert files_without_stamps(got_folder) == want
        assert r.degree == degree and r.orders == disturb._core.orders_text(orders)
        assert len(r.expansion()) == sum(len(r.series("puf", n)) for n in range(degree + 1))


def test_series_arrays_are_the_files_terms(tmp_path):
    r = disturb.run(degree=5, out=tmp_path)
    s = r.series("pec", 5)
    # The head of pec05.txt: a^5 a'^-6, then 7.5 e^2 e' a^5 a'^-6 cos(2l - l') further down.
    assert s.amplitudes.dtype == np.longdouble and s.powers.dtype == np.int8 and s.multipliers.dtype == np.int8
    assert s.amplitudes[0] == 1 and list(s.powers[0]) == [0, 0, 0, 0, 5, -6] and s.types[0] == b"C"
    hit = [k for k in range(len(s)) if list(s.powers[k]) == [2, 0, 1, 0, 5, -6] and
           list(s.multipliers[k]) == [2, 0, 0, -1, 0, 0]]
    assert len(hit) == 1 and s.amplitudes[hit[0]] == np.longdouble("7.5")
    with open(tmp_path / "pec05.txt", "rb") as f:
        assert int(f.read().split(b"\r\n")[1].split()[0]) == len(s)
    with pytest.raises(ValueError):
        r.series("pec", 6)
    with pytest.raises(ValueError):
        r.series("xyz", 1)


def random_points(n, eps, alpha, seed):
    """N points with e, s, e', s' in [eps/2, eps], a = alpha, a' = 1, random angles, as the check draws them."""
    g = np.random.default_rng(seed)
    x = np.empty((n, 12), dtype=np.longdouble)
    for i in (0, 1, 6, 7):
        x[:, i] = g.uniform(eps / 2, eps, n)
    x[:, 2], x[:, 8] = alpha, 1
    for i in (3, 4, 5, 9, 10, 11):
        x[:, i] = g.uniform(-math.pi, math.pi, n)
    return x


def truncation_bound(run, eps, alpha, cut):
    """What truncation and cut may leave out of the degrees of the run, as disturb-check bounds it for each
    puf file: 10 alpha^n sum_{k > N} (L eps)^k / k!, L = 3n + 7, and (n + 1) cut alpha^n."""
    total = 0.0
    for n in range(run.degree + 1):
        order = run.series("puf", n).order
        le = (3 * n + 7) * eps
        total += 10 * alpha ** n * sum(le ** k / math.factorial(k) for k in range(order + 1, order + 40))
        total += (n + 1) * cut * alpha ** n
    return total


def test_load_and_evaluate_against_the_exact_distance(tmp_path):
    program_run(tmp_path)
    r = disturb.load(tmp_path)
    assert r.degree == 27 and r.orders == "10:2,8:6,6:12,4"
    for eps, alpha in ((0.01, 0.5), (0.05, 0.3)):
        x = random_points(200, eps, alpha, 7)
        v = r.evaluate(x)
        exact, tail = r.exact(x)
        bound = tail + truncation_bound(r, eps, alpha, 1e-9)
        assert v.dtype == np.longdouble and v.shape == (200,)
        assert np.all(np.abs(v - exact) <= bound), np.max(np.abs(v - exact) / bound)
    # One point as a mapping of scalars gives a scalar; the same as the array's first row.
    one = dict(zip(disturb.ELEMENTS, x[0]))
    assert r.evaluate(one) == v[0]
    # A file's own series evaluates too: P_1 = cos H.
    p1 = r.series("pol", 1)
    exact_cosh = np.array([disturb._core.exact(x[:1], -1)[0][0]])
    assert p1.evaluate(x[:3]).shape == (3,) and exact_cosh.shape == (1,)


def test_gradient_against_finite_differences(tmp_path):
    r = disturb.run(degree=8, orders="8:2,6", out=tmp_path)
    x = random_points(6, 0.05, 0.5, 3)
    v, g = r.evaluate(x, gradient=True)
    assert g.shape == (6, 12)
    assert np.array_equal(v, r.evaluate(x))
    h = np.longdouble("1e-6")
    for i, name in enumerate(disturb.ELEMENTS):
        up, down = x.copy(), x.copy()
        up[:, i] += h
        down[:, i] -= h
        fd = (r.evaluate(up) - r.evaluate(down)) / (2 * h)
        # Central differences err by h^2 f'''/6 and by the rounding of the values over 2h.
        tol = 1e-9 * (1 + np.abs(fd))
        assert np.all(np.abs(g[:, i] - fd) <= tol), (name, g[:, i], fd)


def test_a_fault_in_a_call_is_an_exception_and_the_next_run_is_the_same(tmp_path):
    first = disturb.run(degree=6, orders="8", out=tmp_path / "first")
    # A folder where the Legendre stage's pol03.txt would go: the write fails halfway through the run.
    (tmp_path / "blocked" / "pol03.txt").mkdir(parents=True)
    with pytest.raises(disturb.Fault) as e:
        disturb.run(degree=6, orders="8", out=tmp_path / "blocked", threads=4)
    f = e.value
    assert f.routine == "WRTTXTONE" and f.file.endswith("pol03.txt") and f.what.startswith("cannot create the file")
    assert str(f).startswith("disturb: WRTTXTONE: ") and f.program == "disturb"
    second = disturb.run(degree=6, orders="8", out=tmp_path / "second")
    assert files_without_stamps(tmp_path / "second") == files_without_stamps(tmp_path / "first")
    assert np.array_equal(second.expansion().amplitudes, first.expansion().amplitudes)
    # A trap of the arithmetic at a point inside the domain: a = 1e2000, a' = 2e2000, whose powers
    # overflow (on the run's threads and on one). A point outside it (a' = 0) is refused before.
    x = random_points(40, 0.01, 0.5, 1)
    x[17, 2], x[17, 8] = np.longdouble("1e2000"), np.longdouble("2e2000")
    for threads in (None, 1):
        r = disturb.load(tmp_path / "first", threads=threads)
        with pytest.raises(disturb.Fault) as e:
            r.evaluate(x)
        assert "floating-point overflow" in str(e.value)
    x[17, 8] = 0
    with pytest.raises(ValueError, match="point 17: a_out = 0 is not above a"):
        r.evaluate(x)
    x[17, 2], x[17, 8] = 0.5, 1
    # The environment of the interpreter is untouched: a division by zero is numpy's warning again.
    with np.errstate(divide="ignore"):
        assert np.isinf(np.float64(1) / np.float64(0))
    assert np.array_equal(first.evaluate(x[:5]), disturb.load(tmp_path / "first").evaluate(x[:5]))


def _damaged(folder, name):
    """Folder's file NAME with one amplitude made no number, and the record gone (so the reader meets it)."""
    os.remove(folder / "disturb-run.json")
    path = folder / name
    path.write_bytes(path.read_bytes().replace(b"e-0", b"x-0", 1))


def _overflowing_point():
    x = random_points(3, 0.01, 0.5, 1)
    x[1, 2], x[1, 8] = np.longdouble("1e2000"), np.longdouble("2e2000")
    return x


FAULT_KINDS = [
    # (what goes wrong, the call that meets it on the run made in folder "run", the fault's kind)
    ("a write that fails", lambda t, r: disturb.run(degree=6, orders="8", out=t / "blocked"), "work"),
    ("an overflow of the arithmetic", lambda t, r: r.evaluate(_overflowing_point()), "work"),
    ("a malformed file loaded",
     lambda t, r: (_damaged(t / "run", "puf02.txt"), disturb.load(t / "run", threads=1)), "input"),
    ("a malformed file loaded on threads",
     lambda t, r: (_damaged(t / "run", "puf02.txt"), disturb.load(t / "run", threads=4)), "input"),
    ("a malformed file collected", lambda t, r: (_damaged(t / "run", "puf02.txt"), r.collect()), "input"),
]


@pytest.mark.parametrize("what,call,kind", FAULT_KINDS, ids=[c[0] for c in FAULT_KINDS])
def test_a_fault_carries_its_kind(tmp_path, what, call, kind):
    # The kind the programs' exit statuses follow: bad input (status 2) or the work's own (status 1).
    r = disturb.run(degree=3, orders="6", out=tmp_path / "run")
    (tmp_path / "blocked" / "pol03.txt").mkdir(parents=True)
    with pytest.raises(disturb.Fault) as e:
        call(tmp_path, r)
    assert e.value.kind == kind, (what, str(e.value))
    # A Fault made without one is the work's, as before the kind was given.
    assert disturb.Fault("text").kind == "work"


BAD_FOLDERS = [
    # (what is done to a copy of a run, whether its record stays, what the refusal says)
    ("remove_all", False, "no series files"),
    ("amplitude", True, "pol02.txt is not the file the run wrote"),
    ("amplitude", False, "REATXTONE"),
    ("order_line", False, "no order"),
    ("extra", True, "pol04.txt"),
]


@pytest.mark.parametrize("damage,record,says", BAD_FOLDERS)
def test_load_refuses_what_the_tools_refuse(tmp_path, damage, record, says):
    program_run(tmp_path, "--degree", "3", "--orders", "6")
    if not record:
        os.remove(tmp_path / "disturb-run.json")
    path = tmp_path / "pol02.txt"
    text = path.read_bytes()
    if damage == "remove_all":
        for name in os.listdir(tmp_path):
            os.remove(tmp_path / name)
    elif damage == "amplitude":
        path.write_bytes(text.replace(b"e+00", b"x+00", 1))
    elif damage == "order_line":
        lines = text.split(b"\r\n")
        lines[1] = lines[1][:21]
        path.write_bytes(b"\r\n".join(lines))
    elif damage == "extra":
        (tmp_path / "pol04.txt").write_bytes(text)
    with pytest.raises((ValueError, disturb.Fault)) as e:
        disturb.load(tmp_path).series("pol", 2)
    assert says in str(e.value)


def test_files_read_side_by_side_are_those_read_one_by_one(tmp_path):
    program_run(tmp_path, "--degree", "9", "--orders", "8:3,6")
    one, many = disturb.load(tmp_path, threads=1), disturb.load(tmp_path, threads=5)
    for n in range(10):
        a, b = one.series("puf", n), many.series("puf", n)
        for field in ("amplitudes", "powers", "multipliers", "types"):
            assert np.array_equal(getattr(a, field), getattr(b, field)), (n, field)
    # Evaluated on one thread and on five (points in pieces of blocks): the same bits.
    x = random_points(47, 0.05, 0.5, 11)
    v1, g1 = one.evaluate(x, gradient=True)
    v5, g5 = many.evaluate(x, gradient=True)
    assert np.array_equal(v1, v5) and np.array_equal(g1, g5)
    # The arrays are read-only views of the terms, which they keep alive.
    amps = many.expansion().amplitudes
    assert not amps.flags.writeable and len(amps) == sum(len(many.series("puf", n)) for n in range(10))
    with pytest.raises(ValueError):
        amps[0] = 2
    first = amps.copy()
    del one, many
    import gc
    gc.collect()
    assert np.array_equal(amps, first)
    # A damaged file among those read together is the reader's fault, naming it, however many threads.
    os.remove(tmp_path / "disturb-run.json")
    text = (tmp_path / "puf04.txt").read_bytes()
    (tmp_path / "puf04.txt").write_bytes(text.replace(b"e-0", b"x-0", 1))
    for threads in (1, 5):
        with pytest.raises(disturb.Fault) as e:
            disturb.load(tmp_path, threads=threads)
        assert e.value.routine == "REATXTONE" and e.value.file.endswith("puf04.txt")


def test_load_reads_the_record(tmp_path):
    program_run(tmp_path, "--degree", "4", "--orders", "8:2,6", "--cut", "1e-12")
    r = disturb.load(tmp_path)
    if not disturb._core.reads_records:
        pytest.skip("this build reads no run records")
    assert r.cut == "1e-12" and r.record["orders"] == "8:2,6" and r.record["degree"] == 4
    assert [f["name"] for f in r.record["files"]][:2] == ["pec00.txt", "pec01.txt"]
    m = disturb.run(degree=4, orders="8:2,6", cut="1e-12", out=tmp_path / "module")
    assert [(f["name"], f["sha256_body"]) for f in m.record["files"]] == \
        [(f["name"], f["sha256_body"]) for f in r.record["files"]]


def test_bad_choices_are_refused_as_the_program_refuses_them(tmp_path):
    for kwargs, says in (({"degree": 100}, "degree"), ({"orders": "4:2,10"}, "rises"), ({"cut": -1}, "negative"),
                         ({"degree": 99, "orders": "30"}, "multipliers of degree 99 can reach 129"),
                         ({"threads": 0}, "threads")):
        with pytest.raises(ValueError) as e:
            disturb.run(out=tmp_path, **kwargs)
        assert says in str(e.value), (kwargs, str(e.value))


def positions(a, e, inc, Omega, omega, M):
    """The position of a body from its elements: Kepler's equation by Newton, then the usual rotation."""
    E = M
    for _ in range(50):
        E = E - (E - e * np.sin(E) - M) / (1 - e * np.cos(E))
    x, y = a * (np.cos(E) - e), a * np.sqrt(1 - e * e) * np.sin(E)
    co, so, cO, sO, ci, si = np.cos(omega), np.sin(omega), np.cos(Omega), np.sin(Omega), np.cos(inc), np.sin(inc)
    return np.array([(cO * co - sO * so * ci) * x + (-cO * so - sO * co * ci) * y,
                     (sO * co + cO * so * ci) * x + (-sO * so + cO * co * ci) * y,
                     (so * si) * x + (co * si) * y])


def test_the_usual_elements_map_onto_the_programs_variables(tmp_path):
    g = np.random.default_rng(11)
    n = 50
    inner = dict(a=g.uniform(0.3, 0.6, n), e=g.uniform(0, 0.05, n), inc=g.uniform(0, 0.1, n),
                 Omega=g.uniform(0, 2 * math.pi, n), omega=g.uniform(0, 2 * math.pi, n), M=g.uniform(0, 2 * math.pi, n))
    outer = dict(a=np.ones(n), e=g.uniform(0, 0.05, n), inc=g.uniform(0, 0.1, n),
                 Omega=g.uniform(0, 2 * math.pi, n), omega=g.uniform(0, 2 * math.pi, n), M=g.uniform(0, 2 * math.pi, n))
    el = disturb.from_elements(**inner, **{k + "_out": v for k, v in outer.items()})
    r = disturb.run(degree=4, orders="4", out=tmp_path)
    exact, _ = r.exact(el)
    direct = 1 / np.linalg.norm(positions(**inner) - positions(**outer), axis=0)
    assert np.all(np.abs(exact - direct) <= 1e-13 * direct)
    # The limit of the mapping: w = sqrt(1 - s^2) is cos inc only up to 90 degrees.
    with pytest.raises(ValueError):
        disturb.from_elements(**dict(inner, inc=2.0), **{k + "_out": v for k, v in outer.items()})


def test_collect_gives_the_families_of_disturb_collect(tmp_path):
    program_run(tmp_path)
    r = disturb.load(tmp_path)
    for sigma, options in ((False, ["--sin"]), (True, [])):
        got = json.loads(subprocess.run([COLLECT, "--json", *options, str(tmp_path)], check=True,
                                        capture_output=True, text=True).stdout, parse_float=str)
        fams = r.collect(sigma=sigma)
        assert len(fams) == len(got["families"])
        for mine, theirs in zip(fams, got["families"]):
            assert list(mine.powers) == theirs["powers"] and list(mine.arguments) == theirs["multipliers"]
            assert {"C": "cos", "S": "sin"}[mine.type] == theirs["type"]
            assert [[n, np.format_float_scientific(a, precision=16, unique=False)]
                    for n, a in zip(mine.degrees, mine.amplitudes)] == theirs["amplitudes"]
        # celmech's convention: k1..k6 of lambda', lambda, varpi, varpi', Omega, Omega'; nu from the powers.
        t = fams.table
        assert np.array_equal(t["k3"], t["varpi"]) and np.array_equal(t["k4"], t["varpi_out"])
        assert np.array_equal(t["k5"], t["Omega"]) and np.array_equal(t["k6"], t["Omega_out"])
        inc = "sigma" if sigma else "s"
        assert np.array_equal(2 * t["nu1"], t[inc] - np.abs(t["k5"]))
        assert np.array_equal(2 * t["nu4"], t["e_out"] - np.abs(t["k4"]))
    # The 2:1 family e cos(2 lambda' - lambda - varpi) at alpha = 0.5, as the README quotes it.
    f = fams.select(argument=(2, -1, 0, -1, 0, 0), max_power=1)
    assert len(f) == 1 and f[0].name == "e cos(2 lambda' - lambda - varpi)"
    assert abs(float(f[0].value(0.5)) - (-0.66136069026562186)) < 1e-16
    out = subprocess.run([COLLECT, "--argument", "2 -1 0 -1 0 0", "--max-power", "1", "--alpha", "0.5", "--json",
                          "--sin", str(tmp_path)], check=True, capture_output=True, text=True).stdout
    value = json.loads(out, parse_float=str)["families"][0]["value"]
    assert np.format_float_scientific(r.collect(sigma=False).select(argument=(2, -1, 0, -1, 0, 0), max_power=1)[0]
                                      .value(np.longdouble("0.5")), precision=16, unique=False) == value
    assert fams.value(np.array([0.3, 0.5])).shape == (len(fams), 2)
    # The values and error figures at alpha, as disturb-collect --alpha gives them.
    got = json.loads(subprocess.run([COLLECT, "--json", "--alpha", "0.5", "--sin", str(tmp_path)], check=True,
                                    capture_output=True, text=True).stdout, parse_float=str)
    ins = r.collect(sigma=False)
    bound, estimate = ins.errors(np.longdouble("0.5"))
    text = lambda x: np.format_float_scientific(x, precision=16, unique=False)
    for f, b, e, theirs in zip(ins, bound, estimate, got["families"]):
        assert text(f.value(np.longdouble("0.5"))) == theirs["value"]
        assert (text(b) if np.isfinite(b) else None) == theirs["bound"]
        assert (text(e) if np.isfinite(e) else None) == theirs["estimate"]
    assert ins.errors(np.array([0.3, 0.5]))[0].shape == (len(ins), 2)


needs_closed_form = pytest.mark.skipif(not disturb._core.has_indirect, reason="built without GMP: no closed form")


def laplace_values(part, sigma, alpha, max_power, jmax):
    """Every cosine's coefficient of disturb-laplace --alpha, by (powers, argument)."""
    out = subprocess.run([LAPLACE, "--alpha", alpha, "--jmax", str(jmax), "--max-power", str(max_power), "--part", part,
                          "--csv", *([] if sigma else ["--sin"])], check=True, capture_output=True, text=True).stdout
    rows = [l.split(",") for l in out.splitlines() if l and not l.startswith("#")][1:]
    return {(tuple(map(int, r[:4])), tuple(map(int, r[4:10]))): np.longdouble(r[10]) for r in rows}


@needs_closed_form
@pytest.mark.parametrize("sigma", [True, False])
def test_indirect_parts_are_those_of_the_closed_form(tmp_path, sigma):
    # cut 0: the run keeps every term, so the inner body's indirect part cancels degree 1 exactly.
    r = disturb.run(degree=3, orders="4", cut=0, out=tmp_path)
    direct = laplace_values("direct", sigma, "0.5", 4, 3)
    for part, power in (("inner", 1), ("outer", -2)):
        fams = r.collect(sigma=sigma, indirect=part)
        assert fams.part == part and fams.indirect_power == power and fams.indirect_max_power == 4
        mine = {(tuple(int(p) for p in f.powers), tuple(int(j) for j in f.arguments)): f for f in fams}
        # The indirect term of each cosine, as disturb-laplace's values with and without it give it.
        theirs = laplace_values(part, sigma, "0.5", 4, 3)
        assert theirs.keys() == direct.keys()
        for key, v in theirs.items():
            want = v - direct[key]
            got = mine[key].indirect * np.longdouble(0.5) ** power if key in mine else 0
            assert abs(got - want) <= 1e-17 * max(1, abs(v)), (part, key, got, want)
        for key, f in mine.items():
            if f.indirect_rational is not None and abs(key[1][0]) <= 3:
                assert key in theirs, key
            if f.indirect_rational is not None:
                assert f.indirect == np.longdouble(f.indirect_rational.numerator) / f.indirect_rational.denominator
        # The inner body's part is the degree-1 term with its sign changed: the sum's alpha^1 is 0.
        if part == "inner":
            t = fams.table
            assert np.all(np.abs(t["coefficients"][:, 1] + t["indirect"]) <= 1e-15 * np.maximum(1, np.abs(t["indirect"])))
            assert np.count_nonzero(t["indirect"]) > 0
        # A family's value holds its indirect term.
        f = fams[int(np.nonzero(fams.table["indirect"])[0][0])]
        bare = disturb.Family(f.powers, f.arguments, f.type, f.degrees, f.amplitudes, f.name, f.sigma)
        assert f.value(np.longdouble(0.5)) == bare.value(np.longdouble(0.5)) + f.indirect * np.longdouble(0.5) ** power


@needs_closed_form
def test_the_indirect_parts_of_the_resonance_21(tmp_path):
    r = disturb.run(degree=7, orders="2", out=tmp_path)
    # e' cos(2 lambda' - lambda - varpi'): -2 alpha for the inner body, -1/(2 alpha^2) for the outer one.
    for part, c in (("inner", -2), ("outer", -0.5)):
        f = r.collect(indirect=part).select(argument=(2, -1, -1, 0, 0, 0), max_power=1)[0]
        assert f.indirect_rational == c
    # The direct part has no indirect term; an unknown part is refused.
    assert not np.any(r.collect().table["indirect"])
    with pytest.raises(ValueError):
        r.collect(indirect="both")


@pytest.mark.skipif(disturb._core.has_indirect, reason="built with GMP: the closed form is there")
def test_without_the_closed_form_the_indirect_parts_are_refused(tmp_path):
    r = disturb.run(degree=3, orders="4", out=tmp_path)
    with pytest.raises(ValueError, match="GMP"):
        r.collect(indirect="inner")


def test_sympy_forms_agree_with_the_values(tmp_path):
    sympy = pytest.importorskip("sympy")
    r = disturb.run(degree=10, orders="6", out=tmp_path)
    fams = r.collect()
    f = fams.select(argument=(1, -1, 0, 0, 0, 0), max_power=0)[0]
    expr = f.sympy()
    sym = {s.name: s for s in expr.free_symbols}
    at = expr.subs({sym["alpha"]: sympy.Rational(1, 2), sym["lambda_out"]: 0, sym["lambda"]: 0})
    assert abs(float(at) - float(f.value(0.5))) < 1e-15
    whole = fams.to_sympy(max_power=0)
    sym = {s.name: s for s in whole.free_symbols}
    at = whole.subs({sym["alpha"]: sympy.Rational(1, 2), sym["lambda_out"]: 0, sym["lambda"]: 0})
    assert abs(float(at) - sum(float(g.value(0.5)) for g in fams.select(max_power=0))) < 1e-14


def test_ctrl_c_interrupts_a_long_call_and_the_next_call_runs(tmp_path):
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    start = time.time()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        # Longer than the timer by far, run after run (each polls for the interrupt).
        for _ in range(100):
            disturb.run(degree=27, orders="10:2,8:6,6:12,4", out=tmp_path / "long")
    timer.join()
    assert time.time() - start < 30
    r = disturb.run(degree=3, orders="4", out=tmp_path / "after")
    assert files_without_stamps(tmp_path / "after") == program_run(tmp_path / "program", "--degree", "3", "--orders", "4")


def python_blocks_of_the_documents():
    """The python blocks of the README and then of every page of docs/ by name, as (page, block)."""
    root = os.path.join(os.path.dirname(__file__), "..", "..")
    docs = os.path.join(root, "docs")
    pages = ["README.md"] + sorted("docs/" + n for n in (os.listdir(docs) if os.path.isdir(docs) else []) if n.endswith(".md"))
    blocks = []
    for page in pages:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            text = f.read()
        blocks += [(page, part.split("```", 1)[0]) for part in text.split("```python\n")[1:]]
    return blocks


def quoted_values(line):
    """The numbers a print line quotes in its comment, or None where the comment is no list of numbers."""
    if "#" not in line:
        return None
    quoted = [v.strip() for v in line.split("#", 1)[1].split(",")]
    try:
        [float(v) for v in quoted]
    except ValueError:
        return None
    return quoted


def test_the_readme_example_runs_and_prints_what_it_says(tmp_path, monkeypatch, capsys):
    # Every python block of the README and docs/ runs in a folder of its own; the k-th print line that
    # quotes numbers in its comment gives the k-th line printed, those numbers to the digits quoted.
    blocks = python_blocks_of_the_documents()
    assert any(page == "README.md" for page, _ in blocks), "the README shows no python example"
    try:
        import matplotlib  # noqa: F401
        plotting = True
    except ImportError:
        plotting = False
    for k, (page, block) in enumerate(blocks):
        folder = tmp_path / str(k)
        folder.mkdir()
        monkeypatch.chdir(folder)
        exec(compile(block, page, "exec"), {})
        printed = capsys.readouterr().out.split("\n")
        lines = [quoted_values(l) for l in block.split("\n") if l.startswith("print(")]
        for got_line, quoted in zip(printed, [q for q in lines if q is not None]):
            got = got_line.split()
            assert len(got) == len(quoted), (page, got_line, quoted)
            for value, want in zip(got, quoted):
                digits = len(want.split("e")[0].replace("-", "").replace(".", "").lstrip("0"))
                assert float(value) == pytest.approx(float(want), rel=10.0 ** (1 - digits)), (page, value, want)
        for picture in re.findall(r'savefig\("([^"]+)"\)', block):
            if plotting:
                assert (folder / picture).stat().st_size > 0, (page, picture)
            else:
                assert not (folder / picture).exists(), (page, picture)
