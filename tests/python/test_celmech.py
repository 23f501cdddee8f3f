"""The celmech bridge: Families.to_celmech and ClosedForm.to_celmech key the coefficients of a'/Delta
as celmech keys them, ((k1..k6), (nu1..nu4)), k of lambda', lambda, varpi, varpi', Omega, Omega' and
the powers e^(|k3|+2nu3) e'^(|k4|+2nu4) sigma^(|k5|+2nu1) sigma'^(|k6|+2nu2), sigma = sin(I/2).

The reference values here are NOT from celmech (which is not installed here): they are the classical
forms of Murray and Dermott (Solar System Dynamics, appendix B: f_1, f_2, f_3, f_10, f_14, f_27, f_31),
with Laplace coefficients and their derivatives from the defining integral, summed at test time by
the trapezoidal rule. Where celmech is importable, its own df_coefficient_Ctilde is compared too."""

import numpy as np
import pytest

import disturb

pytestmark = pytest.mark.skipif(not disturb._core.has_indirect, reason="built without GMP: no closed form")


def b(s, j, alpha, k=0):
    """D^k b_s^(j)(alpha) = (1/pi) int_0^2pi cos(j psi) d^k/dalpha^k (1 - 2 alpha cos psi + alpha^2)^-s dpsi."""
    import sympy

    a, psi = sympy.symbols("a psi")
    f = sympy.lambdify((a, psi), sympy.diff((1 - 2 * a * sympy.cos(psi) + a * a) ** (-sympy.Rational(s)), a, k) *
                       sympy.cos(j * psi), "numpy")
    m = 4096
    x = 2 * np.pi * np.arange(m) / m
    return float(np.sum(f(alpha, x)) * 2 / m)


def classical(alpha):
    """{celmech key: (name, value)} of the classical forms at alpha."""
    h = "1/2"
    return {
        ((0, 0, 0, 0, 0, 0), (0, 0, 0, 0)): ("f1 = 1/2 b", 0.5 * b(h, 0, alpha)),
        ((0, 0, 0, 0, 0, 0), (0, 0, 1, 0)): ("f2 e^2", (2 * alpha * b(h, 0, alpha, 1) + alpha ** 2 * b(h, 0, alpha, 2)) / 8),
        ((0, 0, 0, 0, 0, 0), (1, 0, 0, 0)): ("f3 sigma^2", -0.5 * alpha * b("3/2", 1, alpha)),
        ((0, 0, -1, 1, 0, 0), (0, 0, 0, 0)): ("f10 e e' cos(varpi' - varpi)",
                                              (2 * b(h, 1, alpha) - 2 * alpha * b(h, 1, alpha, 1) -
                                               alpha ** 2 * b(h, 1, alpha, 2)) / 4),
        ((0, 0, 0, 0, -1, 1), (0, 0, 0, 0)): ("f14 sigma sigma' cos(Omega' - Omega)", alpha * b("3/2", 1, alpha)),
        ((2, -1, -1, 0, 0, 0), (0, 0, 0, 0)): ("f27 e cos(2 lambda' - lambda - varpi)",
                                               (-4 * b(h, 2, alpha) - alpha * b(h, 2, alpha, 1)) / 2),
        ((2, -1, 0, -1, 0, 0), (0, 0, 0, 0)): ("f31 e' cos(2 lambda' - lambda - varpi')",
                                               (3 * b(h, 1, alpha) + alpha * b(h, 1, alpha, 1)) / 2),
    }


@pytest.mark.parametrize("alpha", [0.3, 0.5, 0.8])
def test_the_closed_forms_celmech_keys_hold_the_classical_values(alpha):
    got = disturb.laplace(max_power=2).to_celmech(alpha, jmax=3)
    for key, (name, want) in classical(alpha).items():
        assert key in got, name
        assert abs(float(got[key]) - want) <= 1e-12 * max(1, abs(want)), (name, float(got[key]), want)
    # Every key names its powers: nu >= 0, and the total power is at most 2.
    for k, nu in got:
        assert min(nu) >= 0 and abs(k[2]) + abs(k[3]) + abs(k[4]) + abs(k[5]) + 2 * sum(nu) <= 2


def test_a_runs_celmech_keys_hold_the_closed_forms_values(tmp_path):
    # A run without a cut to degree 40: the families of power <= 2 agree with the closed form at
    # alpha = 0.3 to the run's truncation, 0.3^41 / 0.7 ~ 1e-21, and rounding.
    fams = disturb.run(degree=40, orders="2", cut=0, out=tmp_path).collect()
    mine = fams.to_celmech(0.3)
    theirs = disturb.laplace(max_power=2).to_celmech(0.3, jmax=45)
    assert set(mine) <= set(theirs)
    for key, v in mine.items():
        assert abs(v - theirs[key]) <= 1e-15 * max(1, abs(theirs[key])), key
    for key, (name, want) in classical(0.3).items():
        assert abs(float(mine[key]) - want) <= 1e-12 * max(1, abs(want)), name
    # Without alpha: the families themselves, under the same keys.
    by_family = fams.to_celmech()
    assert set(by_family) == set(mine)
    f = by_family[((2, -1, -1, 0, 0, 0), (0, 0, 0, 0))]
    assert f.name == "e cos(2 lambda' - lambda - varpi)" and f.value(0.3) == mine[((2, -1, -1, 0, 0, 0), (0, 0, 0, 0))]


def test_celmech_keys_only_in_sigma(tmp_path):
    with pytest.raises(ValueError, match="sigma"):
        disturb.laplace(max_power=1, sigma=False).to_celmech(0.5)
    with pytest.raises(ValueError, match="sigma"):
        disturb.run(degree=2, orders="2", out=tmp_path).collect(sigma=False).to_celmech(0.5)


def test_against_celmech_where_it_is_importable():
    df = pytest.importorskip("celmech.disturbing_function")
    ctilde = getattr(df, "df_coefficient_Ctilde", None)
    evaluate = getattr(df, "evaluate_df_coefficient_dict", None)
    if ctilde is None or evaluate is None:
        pytest.skip("this celmech lacks df_coefficient_Ctilde or evaluate_df_coefficient_dict")
    alpha = 0.5
    got = disturb.laplace(max_power=4).to_celmech(alpha, jmax=4)
    for (k, nu), v in got.items():
        want = evaluate(ctilde(*k, *nu), alpha)
        assert abs(float(v) - want) <= 1e-13 * max(1, abs(want)), (k, nu, float(v), want)
