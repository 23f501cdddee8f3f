"""disturb.laplace, the closed form from Python: the forms are disturb-laplace's rationals, the
values on an array of alpha are its values at each alpha bit for bit, the SymPy forms evaluated with
Laplace coefficients from their defining integral give the same numbers, and what the command line
refuses is refused."""

import json
import math
import os
import subprocess
from fractions import Fraction

import numpy as np
import pytest

import disturb

LAPLACE = os.environ.get("DISTURB_LAPLACE_EXE", "disturb-laplace")

pytestmark = pytest.mark.skipif(not disturb._core.has_indirect, reason="built without GMP: no closed form")

CASES = [
    # (max_power, part, secular, sigma)
    (4, "direct", False, True),
    (3, "inner", False, True),
    (3, "outer", False, False),
    (4, "direct", True, True),
    (2, "outer", True, False),
]


def options(max_power, part, secular, sigma):
    return ["--max-power", str(max_power), "--part", part] + (["--secular"] if secular else []) + \
        ([] if sigma else ["--sin"])


@pytest.mark.parametrize("max_power,part,secular,sigma", CASES)
def test_the_forms_are_the_programs_rationals(max_power, part, secular, sigma):
    cf = disturb.laplace(max_power=max_power, part=part, secular=secular, sigma=sigma)
    doc = json.loads(subprocess.run([LAPLACE, "--json", *options(max_power, part, secular, sigma)], check=True,
                                    capture_output=True, text=True).stdout)
    assert cf.variables == tuple(doc["variables"]) and len(cf) == len(doc["forms"])
    for mine, theirs in zip(cf.rationals, doc["forms"]):
        assert list(mine["powers"]) == theirs["powers"] and list(mine["shape"]) == theirs["shape"]
        assert mine["k"] == theirs["k"] and mine["name"] == theirs["name"]
        assert [(t["twos"], t["q"], t["apow"], t["dpow"], t["jpow"], t["c"]) for t in mine["terms"]] == \
            [(t["twos"], t["q"], t["apow"], t["dpow"], t["jpow"], Fraction(t["c"])) for t in theirs["terms"]]
        assert [(t["j"], t["apow"], t["c"]) for t in mine["indirect"]] == \
            [(t["j"], t["apow"], Fraction(t["c"])) for t in theirs["indirect"]]


@pytest.mark.parametrize("max_power,part,secular,sigma", CASES)
def test_values_on_an_array_are_the_programs_at_each_alpha(max_power, part, secular, sigma):
    cf = disturb.laplace(max_power=max_power, part=part, secular=secular, sigma=sigma)
    alphas = ["0.05", "0.5", "0.93"]
    grid = cf.values(np.array([np.longdouble(a) for a in alphas]), jmax=3)
    for i, a in enumerate(alphas):
        jopt = [] if secular else ["--jmax", "3"]
        out = subprocess.run([LAPLACE, "--csv", "--alpha", a, *jopt, *options(max_power, part, secular, sigma)],
                             check=True, capture_output=True, text=True).stdout.splitlines()
        rows = [r.split(",") for r in out[1:]]
        assert len(rows) == len(grid)
        for r, g in zip(rows, grid):
            assert [int(x) for x in r[:10]] == [int(x) for x in tuple(g)[:10]]
            # 21 significant digits give the 64-bit mantissa back exactly.
            assert np.longdouble(r[10]) == g["value"][i], (a, r)
        one = cf.values(np.longdouble(a), jmax=3)
        assert np.array_equal(one["value"], grid["value"][:, i])
    # One j alone, as --j gives it, and the same bits on any number of threads.
    if not secular:
        at = disturb.laplace(max_power=max_power, part=part, sigma=sigma, threads=1).values([0.3, 0.6], j=-2)
        assert np.array_equal(at["value"], cf.values([0.3, 0.6], j=-2)["value"])


def test_values_keep_the_shape_of_alpha_and_each_alphas_bits():
    # The core writes into the table's value field through a view of one column an alpha: a 2-D alpha,
    # out of order, and more alphas than the core takes in one block, each in its own place.
    cf = disturb.laplace(max_power=3, part="outer")
    alpha = np.array([[0.9, 0.1, 0.5, 0.05, 0.7], [0.3, 0.95, 0.2, 0.6, 0.01]], dtype=np.longdouble)
    t = cf.values(alpha, jmax=4)
    assert t["value"].shape == (len(t),) + alpha.shape and t["value"].dtype == np.longdouble
    for idx in np.ndindex(alpha.shape):
        one = cf.values(alpha[idx], jmax=4)
        assert np.array_equal(one[["j1", "j2", "j3", "pow_e"]], t[["j1", "j2", "j3", "pow_e"]])
        assert np.array_equal(one["value"], t["value"][(slice(None),) + idx]), idx


def test_the_core_refuses_a_values_table_it_cannot_fill():
    # The core writes through the table's strides: a table of the wrong rows, columns or type would be
    # written out of its bounds, so it is refused before anything is written.
    cf = disturb.laplace(max_power=2)
    alpha = np.array([0.3, 0.6], dtype=np.longdouble)
    rows = len(cf.values(0.5, jmax=2))
    for bad in (np.zeros((rows - 1, 2), np.longdouble), np.zeros((rows, 3), np.longdouble),
                np.zeros((rows, 2), np.float64), np.zeros((rows * 2,), np.longdouble)):
        with pytest.raises(Exception, match="rows|table"):
            cf._core.values_into(alpha, 2, False, 1, bad)
        assert not bad.any()


def laplace_b(s, n, alpha, k):
    """D^k b_s^(n)(alpha) from the defining integral (1/pi) int_0^2pi cos(n psi) (1 - 2 alpha cos psi +
    alpha^2)^-s dpsi, differentiated under the integral by SymPy and summed by the trapezoidal rule,
    which is exact to rounding for a smooth periodic integrand (independent of the program's series)."""
    import sympy

    a, psi = sympy.symbols("a psi")
    integrand = sympy.diff((1 - 2 * a * sympy.cos(psi) + a * a) ** (-sympy.Rational(s)), a, k) * sympy.cos(n * psi)
    f = sympy.lambdify((a, psi), integrand, "numpy")
    m = 4096
    x = 2 * np.pi * np.arange(m) / m
    return float(np.sum(f(alpha, x)) * (2 * np.pi / m) / np.pi)


def test_sympy_forms_with_the_defining_integral_give_the_values():
    sympy = pytest.importorskip("sympy")
    cf = disturb.laplace(max_power=3, part="inner")
    forms = cf.sympy()
    alpha_s, j_s = sympy.Symbol("alpha", positive=True), sympy.Symbol("j", integer=True)
    alpha = 0.4
    table = cf.values(alpha, jmax=3)
    by_key = {(tuple(int(x) for x in tuple(r)[:4]), tuple(int(x) for x in tuple(r)[4:10])): r["value"] for r in table}
    checked = 0
    for f in cf.rationals[::7]:
        expr = forms[(f["powers"], f["shape"])]
        zero = not any(f["shape"])
        for j in (0, 1, 3) if zero else (-2, 1, 3):
            e = expr.subs(j_s, j)
            values = {}
            for d in e.atoms(sympy.Derivative):
                s, n, _ = d.expr.args
                values[d] = laplace_b(s, int(n), alpha, d.derivative_count)
            e = e.xreplace(values)
            for b in e.atoms(sympy.core.function.AppliedUndef):
                s, n, _ = b.args
                values[b] = laplace_b(s, int(n), alpha, 0)
            got = float(e.xreplace(values).subs(alpha_s, alpha).doit())
            k = f["k"]
            mult = [j, k - j, *f["shape"]]
            first = next((m for m in mult if m != 0), 0)
            mult = tuple(-m for m in mult) if first < 0 else tuple(mult)
            want = float(by_key[(f["powers"], mult)]) / (2 if zero and j != 0 else 1)
            assert abs(got - want) <= 1e-12 * max(1.0, abs(want)), (f["name"], j, got, want)
            checked += 1
    assert checked > 0


@pytest.mark.parametrize("kwargs,says", [
    ({"max_power": 17}, "max_power"), ({"max_power": -1}, "max_power"), ({"max_power": 2.5}, "max_power"),
    ({"part": "both"}, "part"), ({"threads": 0}, "threads"),
])
def test_bad_choices_are_refused(kwargs, says):
    with pytest.raises(ValueError, match=says):
        disturb.laplace(**kwargs)


def test_alpha_and_j_are_checked():
    cf = disturb.laplace(max_power=1)
    for bad in (0, 1, 1.5, -0.5, np.nan, [0.5, 1.0]):
        with pytest.raises(ValueError, match="alpha"):
            cf.values(bad)
    for kwargs in ({"jmax": -1}, {"jmax": 1.5}, {"j": "x"}):
        with pytest.raises(ValueError):
            cf.values(0.5, **kwargs)
    # No alpha: the cosines with an empty row of values each.
    assert cf.values(np.zeros((0,)))["value"].shape == (len(cf.values(0.5)), 0)
