"""disturb.secular against a direct mean over both anomalies done here, its gradient against finite
differences, its equations of motion against the invariants they keep and the quadrupole's known
cycle, and its refusal of bad input."""

import fractions
import json
import math
import os
import subprocess

import numpy as np
import pytest

import disturb

pytest.importorskip("disturb._secular", reason="built without GMP: no exact secular forms")

ULP = np.finfo(float).eps
LDULP = float(np.finfo(np.longdouble).eps)
ELEMENTS = ("alpha", "e", "i", "Omega", "omega", "e_out", "i_out", "Omega_out", "omega_out")


def orientation(i, Omega, omega):
    ci, si, cO, sO, co, so = (np.cos(i), np.sin(i), np.cos(Omega), np.sin(Omega), np.cos(omega), np.sin(omega))
    P = np.stack([cO * co - sO * so * ci, sO * co + cO * so * ci, so * si], axis=-1)
    Q = np.stack([-cO * so - sO * co * ci, -sO * so + cO * co * ci, co * si], axis=-1)
    return P, Q


def quadrature(x, n):
    """<<alpha^n r^n P_n(cos H) / r'^(n+1)>> (a' = 1) at the elements x (N, 9) by the trapezoid rule in
    the inner eccentric anomaly and the outer true anomaly, in 80-bit arithmetic. The integrands are
    trigonometric polynomials of degree n + 1 and 2n - 1 there, so 2n + 8 points a side are exact; for
    n = 0 the outer one, r', is not, and 400 points bring its error below 1e-60 for e' <= 0.9."""
    x = np.asarray(x, dtype=np.longdouble)
    k = 2 * n + 8 if n > 0 else 400
    t = 2 * np.arccos(np.longdouble(-1)) * np.arange(k, dtype=np.longdouble) / k
    alpha, e, eo = x[:, 0, None], x[:, 1, None], x[:, 5, None]
    P, Q = orientation(x[:, 2], x[:, 3], x[:, 4])
    Po, Qo = orientation(x[:, 6], x[:, 7], x[:, 8])
    # Inner: x = a((cos E - e) P + sqrt(1 - e^2) sin E Q), weight (1 - e cos E).
    ci, si = np.cos(t)[None, :], np.sin(t)[None, :]
    xin = alpha[..., None] * ((ci - e)[..., None] * P[:, None, :] + (np.sqrt(1 - e * e) * si)[..., None] * Q[:, None, :])
    win = (1 - e * ci) / k
    # Outer: x' = r'(cos f P' + sin f Q'), r' = (1 - e'^2)/(1 + e' cos f), weight r'^2 / sqrt(1 - e'^2).
    ro = (1 - eo * eo) / (1 + eo * ci)
    xout = ro[..., None] * (ci[..., None] * Po[:, None, :] + si[..., None] * Qo[:, None, :])
    wout = ro * ro / np.sqrt(1 - eo * eo) / k
    r = np.sqrt(np.sum(xin * xin, axis=-1))
    dot = np.einsum("pik,pjk->pij", xin, xout)
    cosH = dot / (r[:, :, None] * ro[:, None, :])
    # P_n by its recurrence, in the same precision.
    p0, p1 = np.ones_like(cosH), cosH
    pn = p0 if n == 0 else p1
    for m in range(2, n + 1):
        p0, p1 = p1, ((2 * m - 1) * cosH * p1 - (m - 1) * p0) / m
        pn = p1
    f = r[:, :, None] ** n / ro[:, None, :] ** (n + 1) * pn
    return np.einsum("pi,pij,pj->p", win, f, wout)


def random_elements(rng, count, alpha, e_max=0.99, e_out_max=0.9):
    """Points of every orientation (retrograde too) whose orbits do not cross."""
    rows = []
    while len(rows) < count:
        e, eo = rng.uniform(0, e_max), rng.uniform(0, e_out_max)
        if alpha * (1 + e) >= 0.9 * (1 - eo):
            continue
        rows.append([alpha, e, math.acos(rng.uniform(-1, 1)), rng.uniform(0, 2 * math.pi), rng.uniform(0, 2 * math.pi),
                     eo, math.acos(rng.uniform(-1, 1)), rng.uniform(0, 2 * math.pi), rng.uniform(0, 2 * math.pi)])
    return np.array(rows)


def condition(S, x, n):
    """alpha^n (1 - e'^2)^-(2n-1)/2 times the sum of the absolute values of the monomials of Q_n at the
    elements x: what rounding in double can cost a degree whose monomials cancel (at high e and degree
    it exceeds the degree's value by orders of magnitude)."""
    P, Q = orientation(x[:, 2], x[:, 3], x[:, 4])
    Po, Qo = orientation(x[:, 6], x[:, 7], x[:, 8])
    n_in, n_out = np.cross(P, Q), np.cross(Po, Qo)
    e, eo = x[:, 1], x[:, 5]
    ev, jv = e[:, None] * P, np.sqrt(1 - e * e)[:, None] * n_in
    dot = lambda a, b: np.abs(np.einsum("ij,ij->i", a, b))  # noqa: E731
    v = np.stack([e * e, eo, dot(ev, Po), dot(ev, n_out), dot(jv, Po), dot(jv, n_out)], axis=1)
    c = np.array([abs(float(c)) for c, _ in S.forms[n]])
    p = np.array([p for _, p in S.forms[n]]).reshape(-1, 6)
    mono = np.prod(v[:, None, :] ** p[None, :, :], axis=2)
    return x[:, 0] ** n * (1 - eo * eo) ** (-(2 * n - 1) / 2 if n else 0) * (mono @ c)


@pytest.mark.parametrize("alpha", [0.05, 0.3])
def test_each_degree_is_the_mean_over_both_anomalies(alpha):
    rng = np.random.default_rng(33 + int(alpha * 100))
    x = random_elements(rng, 40, alpha)
    S = disturb.secular(degree=20)
    got = S.terms(x)
    for n in range(21):
        want = quadrature(x, n)
        err = np.abs(got[:, n] - want.astype(float))
        # Rounding in double: 16 ulps of what the monomials sum to in absolute value, and of the size of
        # the degree, alpha^n (1 + e)^n / (1 - e')^(n + 1), a share that grows with the degree (the mean
        # over the outer plane cancels: 10^4 ulps seen at degree 20 for e near 0); a wrong coefficient
        # is off by the size itself.
        size = (x[:, 0] * (1 + x[:, 1])) ** n / (1 - x[:, 5]) ** (n + 1)
        bound = 16 * ULP * (condition(S, x, n) + np.abs(want.astype(float))) + 64 * 1.5 ** n * ULP * size
        assert np.all(err <= bound), (n, np.max(err / bound), x[np.argmax(err / bound)])
    assert np.allclose(S.value(x), got.sum(axis=1), rtol=1e-14, atol=0)


def test_each_degree_is_what_disturb_secular_gives_at_the_point():
    # The program's values in 80-bit precision at the same points (each double written out exactly, so
    # that both read the same numbers): the module and the program take the elements alike.
    program = os.environ.get("DISTURB_SECULAR_EXE")
    if not program:
        pytest.skip("DISTURB_SECULAR_EXE is not set (ctest sets it)")
    x = random_elements(np.random.default_rng(21), 4, 0.2, 0.95, 0.7)
    S = disturb.secular(degree=20)
    got = S.terms(x)
    for k, p in enumerate(x):
        point = " ".join(format(v, ".60g") for v in p)
        out = subprocess.run([program, "--degree", "20", "--point", point, "--json"], check=True,
                             capture_output=True, text=True).stdout
        want = np.array([t["value"] for t in json.loads(out)["terms"]])
        size = (p[0] * (1 + p[1])) ** np.arange(21) / (1 - p[5]) ** (np.arange(21) + 1)
        cond = np.array([condition(S, x[k:k + 1], n)[0] for n in range(21)])
        bound = 16 * ULP * (cond + np.abs(want)) + 64 * 1.5 ** np.arange(21) * ULP * size
        assert np.all(np.abs(got[k] - want) <= bound), (k, np.abs(got[k] - want) / bound)


def test_the_reference_values_to_the_last_digits_of_a_double():
    # Two points of 19-digit reference values (an 80-bit quadrature), degrees 2, 3, 4, 6, 9, 12.
    pts = {"A": [0.1, 0.8, 1.2217304763960306, 0.7, 1.1, 0.2, 0.0, 0.0, 0.4],
           "B": [0.3, 0.5, 0.3, 2.0, -0.5, 0.3, 0.1, 1.0, 2.5]}
    want = {"A": {2: -5.0054756365884232825e-03, 3: 1.5032572555008407437e-04, 4: -1.2657570148982359272e-05,
                  6: 1.573538224893305928e-06, 9: 4.910687810299983566e-09, 12: 2.720147608366254071e-11},
            "B": {2: 3.196389793386937431e-02, 3: 1.6437064284879748907e-03, 4: 2.6438940053672260493e-03,
                  6: 1.9631457516052455655e-04, 9: -2.2908473032879655727e-05, 12: -5.411144624559490139e-06}}
    S = disturb.secular(degree=12)
    for name, x in pts.items():
        got = S.terms(x)
        assert got[1] == 0.0
        for n, v in want[name].items():
            assert got[n] == pytest.approx(v, rel=64 * ULP), (name, n)


def test_the_forms_are_the_quadrupole_and_the_octupole():
    sympy = pytest.importorskip("sympy")
    S = disturb.secular(degree=6)
    alpha = sympy.Symbol("alpha", positive=True)
    e, eo, eu, en, ju, jn = sympy.symbols(S.FORM_VARIABLES, real=True)
    quad = -alpha ** 2 / (8 * (1 - eo ** 2) ** sympy.Rational(3, 2)) * (1 - 6 * e ** 2 - 3 * jn ** 2 + 15 * en ** 2)
    octu = -sympy.Rational(15, 64) * alpha ** 3 * eo / (1 - eo ** 2) ** sympy.Rational(5, 2) * (
        eu * (8 * e ** 2 - 1 - 35 * en ** 2 + 5 * jn ** 2) + 10 * en * ju * jn)
    assert sympy.simplify(S.sympy(2) - quad) == 0
    assert sympy.simplify(S.sympy(3) - octu) == 0
    assert S.sympy(1) == 0
    # The exponents and rationals as given: every coefficient a Fraction.
    assert all(isinstance(c, fractions.Fraction) and len(p) == 6 for q in S.forms for c, p in q)


def test_the_forms_and_the_dot_forms_are_the_values():
    # Both forms, in exact arithmetic at a point, against the evaluator.
    sympy = pytest.importorskip("sympy")
    S = disturb.secular(degree=6)
    alpha = sympy.Symbol("alpha", positive=True)
    rng = np.random.default_rng(5)
    x = random_elements(rng, 1, 0.2, 0.7, 0.6)[0]
    P, Q = orientation(x[2], x[3], x[4])
    Po, Qo = orientation(x[6], x[7], x[8])
    n_in, n_out = np.cross(P, Q), np.cross(Po, Qo)
    ev, jv = x[1] * P, math.sqrt(1 - x[1] ** 2) * n_in
    evo, jvo = x[5] * Po, math.sqrt(1 - x[5] ** 2) * n_out
    dots = dict(zip(S.DOT_VARIABLES,
                    [ev @ ev, ev @ evo, ev @ jvo, jv @ evo, jv @ jvo, evo @ evo, math.sqrt(jvo @ jvo)]))
    vec = dict(zip(S.FORM_VARIABLES, [x[1], x[5], ev @ Po, ev @ n_out, jv @ Po, jv @ n_out]))
    for n in range(7):
        a = float(S.sympy(n).subs({alpha: x[0], **{sympy.Symbol(k, real=True): v for k, v in vec.items()}}))
        b = float(S.sympy(n, dot=True).subs({alpha: x[0], **{sympy.Symbol(k, real=True): v for k, v in dots.items()}}))
        c = S.terms(x)[n]
        assert a == pytest.approx(c, rel=1e-13, abs=1e-300) and b == pytest.approx(c, rel=1e-13, abs=1e-300), n


SETTINGS = [("planetary", (1.0, 1e-3, 2e-3)), ("hierarchical", (1.0, 0.4, 0.7)), ("hierarchical", (1.0, 0.0, 1.0))]


def mean_potential(x, setting, masses, G, a_out, k=256):
    """The mean over both mean anomalies of the setting's interaction (G m1 m2/|r - r'| for planets;
    G m0 m2/|r' + m1/(m0 + m1) r| + G m1 m2/|r' - m0/(m0 + m1) r| in Jacobi coordinates), whole: no
    Legendre series, by the trapezoid rule in E and f', 80-bit."""
    x = np.asarray(x, dtype=np.longdouble)
    t = 2 * np.arccos(np.longdouble(-1)) * np.arange(k, dtype=np.longdouble) / k
    a, e, eo = x[:, 0, None] * a_out, x[:, 1, None], x[:, 5, None]
    P, Q = orientation(x[:, 2], x[:, 3], x[:, 4])
    Po, Qo = orientation(x[:, 6], x[:, 7], x[:, 8])
    c, s = np.cos(t)[None, :], np.sin(t)[None, :]
    r = a[..., None] * ((c - e)[..., None] * P[:, None, :] + (np.sqrt(1 - e * e) * s)[..., None] * Q[:, None, :])
    w = (1 - e * c) / k
    ro = a_out * (1 - eo * eo) / (1 + eo * c)
    rp = ro[..., None] * (c[..., None] * Po[:, None, :] + s[..., None] * Qo[:, None, :])
    wo = (ro / a_out) ** 2 / np.sqrt(1 - eo * eo) / k
    m0, m1, m2 = masses
    if setting == "planetary":
        pairs = [(G * m1 * m2, -1)]
    else:
        pairs = [(G * m0 * m2, m1 / (m0 + m1)), (G * m1 * m2, -m0 / (m0 + m1))]
    total = 0
    for gm, f in pairs:
        d = rp[:, None, :, :] + f * r[:, :, None, :]
        total = total + gm * np.einsum("pi,pij,pj->p", w, 1 / np.sqrt(np.sum(d * d, axis=-1)), wo)
    return total


@pytest.mark.parametrize("setting,masses", SETTINGS + [("hierarchical", (0.3, 1.0, 2.0))])
def test_the_value_is_the_mean_of_the_settings_interaction(setting, masses):
    # The mass factors of each degree, the odd degrees' sign where m0 and m1 differ, G and a_out: against
    # the mean of the whole interaction, to the degrees' tail (0.25^21 here).
    G, a_out = 1.7, 2.5
    x = random_elements(np.random.default_rng(11), 4, 0.1, 0.5, 0.3)
    S = disturb.secular(degree=20, setting=setting, masses=masses, G=G, a_out=a_out)
    want = mean_potential(x, setting, masses, G, a_out).astype(float)
    assert np.allclose(S.value(x), want, rtol=1e-13, atol=0)


@pytest.mark.parametrize("setting,masses", SETTINGS)
def test_the_gradient_is_that_of_finite_differences(setting, masses):
    S = disturb.secular(degree=10, setting=setting, masses=masses)
    x = random_elements(np.random.default_rng(7), 6, 0.25, 0.8, 0.6)
    # By elements (alpha too), central differences.
    g = S.gradient(x)
    v, g1 = S.gradient(x, value=True)
    assert np.array_equal(v, S.value(x)) and np.array_equal(g1, g)
    h = 1e-6
    for k in range(9):
        d = np.zeros(9)
        d[k] = h
        fd = (S.value(x + d) - S.value(x - d)) / (2 * h)
        assert np.allclose(g[:, k], fd, rtol=1e-7, atol=1e-9 * np.max(np.abs(S.value(x)))), ELEMENTS[k]
    # By the twelve components, off the orbits' constraints by less than their tolerance.
    v = S.points(x).vectors
    gv = S.gradient(v)
    assert gv.shape == (6, 12)
    for k in range(12):
        d = np.zeros(13)
        d[k + 1] = 1e-7
        fd = (S.value(v + d) - S.value(v - d)) / 2e-7
        assert np.allclose(gv[:, k], fd, rtol=1e-6, atol=1e-8 * np.max(np.abs(S.value(x)))), k
    # The chain rule from the vectors gives the same as the gradient by vectors at element points.
    assert np.allclose(S.gradient(x, by="vectors"), gv, rtol=1e-13, atol=1e-16)


def test_state_and_elements_are_inverse():
    S = disturb.secular(degree=2)
    el = dict(e=[0.3, 0.0, 0.9], i=[0.4, 2.5, 1.0], Omega=[1.0, -2.0, 3.0], omega=[-0.5, 0.0, 2.0],
              e_out=[0.1, 0.5, 0.0], i_out=[0.0, 0.2, 3.0], Omega_out=[0.0, 1.0, -1.0], omega_out=[0.7, -3.0, 0.0])
    # The angles that are not defined (the node at i = 0, the pericentre at e = 0) given as 0, which
    # elements returns for them; retrograde orbits and negative angles too.
    back = S.elements(S.state(**el))
    for k, v in el.items():
        assert np.allclose(back[k], v, rtol=0, atol=1e-12), k
    cos_mutual = [np.dot(S.state(**{k: v[p] for k, v in el.items()})[3:6] / np.sqrt(1 - el["e"][p] ** 2),
                         S.state(**{k: v[p] for k, v in el.items()})[9:12] / np.sqrt(1 - el["e_out"][p] ** 2))
                  for p in range(3)]
    assert np.allclose(np.cos(back["i_mutual"]), cos_mutual, atol=1e-12)


def invariants(S, alpha, y):
    e, j, eo, jo = y[0:3], y[3:6], y[6:9], y[9:12]
    return (np.sum(e * e, axis=0) + np.sum(j * j, axis=0), np.sum(e * j, axis=0),
            np.sum(eo * eo, axis=0) + np.sum(jo * jo, axis=0), np.sum(eo * jo, axis=0),
            S.energy(alpha, y), S.angular_momentum(alpha, y))


@pytest.mark.parametrize("setting,masses,alpha,degree,start", [
    # A triple of comparable masses at a high mutual inclination (eccentricity cycles of both orbits).
    ("hierarchical", (1.0, 0.5, 0.8), 0.08, 8, dict(e=0.6, i=1.2, Omega=0.3, omega=2.0, e_out=0.3, i_out=0.2,
                                                    Omega_out=1.5, omega_out=-1.0)),
    # Two planets at alpha 0.3, beyond every degree a series in alpha would need.
    ("planetary", (1.0, 3e-3, 1e-3), 0.3, 20, dict(e=0.4, i=0.3, Omega=0.3, omega=2.0, e_out=0.2, i_out=0.05,
                                                   Omega_out=1.5, omega_out=-1.0)),
])
def test_the_equations_of_motion_keep_their_invariants(setting, masses, alpha, degree, start):
    integrate = pytest.importorskip("scipy.integrate")
    S = disturb.secular(degree=degree, setting=setting, masses=masses)
    y0 = S.state(**start)
    f = S.rates(alpha)
    # A time over which both orbits move by order one: a few periods of the fastest secular motion.
    rate = np.max(np.abs(f(0.0, y0)))
    t_end = 20.0 / rate
    tol = 1e-11
    sol = integrate.solve_ivp(f, (0.0, t_end), y0, method="DOP853", rtol=tol, atol=tol, vectorized=True)
    assert sol.success
    assert np.max(np.abs(sol.y - y0[:, None])) > 0.1  # the orbits did move
    n0, d0, n0o, d0o, E0, L0 = invariants(S, alpha, y0)
    n, d, no, do, E, L = invariants(S, alpha, sol.y)
    assert np.max(np.abs(n - 1)) < 100 * tol and np.max(np.abs(d)) < 100 * tol
    assert np.max(np.abs(no - 1)) < 100 * tol and np.max(np.abs(do)) < 100 * tol
    assert np.max(np.abs(E - E0)) < 100 * tol * abs(E0)
    assert np.max(np.abs(L - L0[:, None])) < 100 * tol * np.linalg.norm(L0)


def test_the_quadrupole_test_particle_reaches_its_maximum_eccentricity():
    integrate = pytest.importorskip("scipy.integrate")
    i0 = math.radians(60)
    S = disturb.secular(degree=2, setting="hierarchical", masses=(1.0, 0.0, 1.0))
    alpha = 0.05
    y0 = S.state(e=1e-3, i=i0, Omega=0.0, omega=0.0, e_out=0.2, i_out=0.0, Omega_out=0.0, omega_out=0.0)
    f = S.rates(alpha)
    sol = integrate.solve_ivp(f, (0.0, 2e4), y0, method="DOP853", rtol=1e-10, atol=1e-12, dense_output=True)
    assert sol.success
    t = np.linspace(0, 2e4, 200001)
    e = np.linalg.norm(sol.sol(t)[0:3], axis=0)
    assert e.max() == pytest.approx(math.sqrt(1 - 5 / 3 * math.cos(i0) ** 2), abs=2e-4)
    # The outer orbit of a test particle's perturber stays as it is.
    assert np.allclose(sol.y[6:12], y0[6:12, None], rtol=0, atol=1e-14)


def test_a_near_circular_orbit_regresses_its_node_at_the_classical_rate():
    # dOmega/dt = -(3/4) G m2 / (a'^3 (1 - e'^2)^(3/2) n) cos i at e = 0, n = sqrt(G m0 / a^3): the sign and
    # the scale of the equations (the masses, Lambda, G and a_out) at once.
    G, m0, m2, ao, alpha, eo, inc = 2.0, 1.5, 0.7, 3.0, 0.1, 0.3, 0.4
    S = disturb.secular(degree=2, setting="hierarchical", masses=(m0, 0.0, m2), G=G, a_out=ao)
    y = S.state(e=0.0, i=inc, Omega=0.5, omega=0.0, e_out=eo, i_out=0.0, Omega_out=0.0, omega_out=0.0)
    dy = S.rates(alpha)(0.0, y)
    dj = dy[3:6]
    # j = cos i z + sin i (sin Omega, -cos Omega, 0): dj/dt = sin i (cos Omega, sin Omega, 0) dOmega/dt.
    dOmega = dj[0] / (math.sin(inc) * math.cos(0.5))
    a = alpha * ao
    want = -0.75 * G * m2 / (ao ** 3 * (1 - eo * eo) ** 1.5 * math.sqrt(G * m0 / a ** 3)) * math.cos(inc)
    assert dOmega == pytest.approx(want, rel=1e-12)
    assert dj[1] / (math.sin(inc) * math.sin(0.5)) == pytest.approx(want, rel=1e-12)
    assert abs(dj[2]) < 1e-15 * abs(want) and np.allclose(dy[0:3], 0, atol=1e-300)


BAD = [
    # (what is called, how the message begins)
    (lambda: disturb.secular(degree=-1), "degree"),
    (lambda: disturb.secular(degree=10 ** 6), "degree"),
    (lambda: disturb.secular(degree=2.5), "degree"),
    (lambda: disturb.secular(setting="jacobi"), "setting"),
    (lambda: disturb.secular(masses=(1, 2)), "masses"),
    (lambda: disturb.secular(masses=(0, 1, 1)), "masses"),
    (lambda: disturb.secular(masses=(1, float("nan"), 1)), "masses"),
    (lambda: disturb.secular(G=0), "G "),
    (lambda: disturb.secular(degree=4).value([1.0, 0.1, 1, 1, 1, 0.1, 0, 0, 0]), "alpha "),
    (lambda: disturb.secular(degree=4).value([0.1, 1.0, 1, 1, 1, 0.1, 0, 0, 0]), "e "),
    (lambda: disturb.secular(degree=4).value([0.1, 0.1, 1, 1, 1, -0.1, 0, 0, 0]), "e_out "),
    (lambda: disturb.secular(degree=4).value([0.1, 0.1, float("nan"), 1, 1, 0.1, 0, 0, 0]), "i "),
    (lambda: disturb.secular(degree=4).value([0.5, 0.5, 1, 1, 1, 0.3, 0, 0, 0]), "alpha, e, e_out: the orbits cross"),
    (lambda: disturb.secular(degree=4).value(np.zeros((3, 8))), "points must have shape"),
    (lambda: disturb.secular(degree=4).value([[0.1] + [0.0] * 12]), "e, j: "),
    (lambda: disturb.secular(degree=4).value({"alpha": 0.1, "e": 0.1}), "points lack"),
    (lambda: disturb.secular(degree=4).gradient([0.1, 0.1, 1, 1, 1, 0.1, 0, 0, 0], by="angles"), "by "),
    (lambda: disturb.secular(degree=4).rates(0.1), "masses"),
    (lambda: disturb.secular(degree=4, masses=(1, 1, 1)).rates(1.5), "alpha "),
    (lambda: disturb.secular(degree=4, masses=(1, 1, 1)).rates(0.1)(0.0, np.zeros(11)), "y "),
    (lambda: disturb.secular(degree=4, masses=(1, 1, 1)).rates(0.1)(0.0, np.r_[1.0, np.zeros(11)]), "e "),
    (lambda: disturb.secular(degree=4).sympy(5), "n "),
]


def laplace_b32(j, alpha, k=4000):
    """b_(3/2)^(j)(alpha) = (1/pi) int_0^(2 pi) cos(j psi) (1 - 2 alpha cos psi + alpha^2)^(-3/2) dpsi, by the
    trapezoid rule (periodic and analytic: exact to rounding with these points)."""
    psi = 2 * np.pi * np.arange(k) / k
    return 2 / k * np.sum(np.cos(j * psi) * (1 - 2 * alpha * np.cos(psi) + alpha * alpha) ** -1.5)


def test_two_planets_near_circular_and_coplanar_precess_as_laplace_lagrange():
    # The classical secular theory of two planets: d e_1/dt = A11 z x e_1 + A12 z x e_2 and the like,
    # A11 = n1 (m2/4m0) alpha^2 b1, A12 = -n1 (m2/4m0) alpha^2 b2, A22 = n2 (m1/4m0) alpha b1, A21 =
    # -n2 (m1/4m0) alpha b2 (b_k = b_(3/2)^(k)(alpha)), and the nodes at B11 = -A11, B22 = -A22: the
    # planetary setting's masses, both Lambda and the signs at once, at every degree of alpha.
    G, m0, m1, m2, a_out, alpha = 1.3, 2.0, 1e-7, 3e-7, 1.7, 0.35
    S = disturb.secular(degree=30, setting="planetary", masses=(m0, m1, m2), G=G, a_out=a_out)
    f = S.rates(alpha)
    a1 = alpha * a_out
    n1, n2 = math.sqrt(G * m0 / a1 ** 3), math.sqrt(G * m0 / a_out ** 3)
    b1, b2 = laplace_b32(1, alpha), laplace_b32(2, alpha)
    A11, A12 = n1 * m2 / (4 * m0) * alpha ** 2 * b1, -n1 * m2 / (4 * m0) * alpha ** 2 * b2
    A22, A21 = n2 * m1 / (4 * m0) * alpha * b1, -n2 * m1 / (4 * m0) * alpha * b2
    z = np.array([0.0, 0.0, 1.0])
    small = 1e-7
    for e1, e2 in ((np.array([small, 0, 0]), np.zeros(3)), (np.zeros(3), np.array([0, small, 0]))):
        y = np.concatenate([e1, z * math.sqrt(1 - e1 @ e1), e2, z * math.sqrt(1 - e2 @ e2)])
        dy = f(0.0, y)
        assert np.allclose(dy[0:3], A11 * np.cross(z, e1) + A12 * np.cross(z, e2), rtol=1e-9, atol=1e-9 * A11 * small)
        assert np.allclose(dy[6:9], A21 * np.cross(z, e1) + A22 * np.cross(z, e2), rtol=1e-9, atol=1e-9 * A22 * small)
    # The inner orbit inclined a little to the outer one (j_2 = z): its node regresses at B11 = -A11.
    inc = 1e-6
    j1 = np.array([0.0, -math.sin(inc), math.cos(inc)])  # Omega = 0
    dy = f(0.0, np.concatenate([np.zeros(3), j1, np.zeros(3), z]))
    dOmega = dy[3] / math.sin(inc)
    assert dOmega == pytest.approx(-A11, rel=1e-9)


@pytest.mark.parametrize("call,start", BAD)
def test_bad_input_is_a_value_error_naming_it(call, start):
    with pytest.raises(ValueError) as err:
        call()
    assert str(err.value).startswith(start), str(err.value)


def test_the_readme_kozai_lidov_example_runs(tmp_path, monkeypatch, capsys):
    pytest.importorskip("scipy.integrate")
    readme = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "secular-python.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    blocks = [b.split("```", 1)[0] for b in text.split("```python\n")[1:]]
    block = [b for b in blocks if "disturb.secular(" in b][0]
    monkeypatch.chdir(tmp_path)
    exec(compile(block, "secular-python.md", "exec"), {})
    printed = capsys.readouterr().out.split("\n")[0].split()
    line = [l for l in block.split("\n") if l.startswith("print(")][0]
    quoted = [v.strip() for v in line.split("#", 1)[1].split(",")]
    assert len(printed) == len(quoted)
    # Each to the last digit quoted, within half a unit of it.
    for got, want in zip(printed, quoted):
        decimals = len(want.split(".")[1]) if "." in want else 0
        assert float(got) == pytest.approx(float(want), abs=0.505 * 10.0 ** -decimals), (got, want)
    try:
        import matplotlib  # noqa: F401
        assert (tmp_path / "kozai.png").stat().st_size > 0
    except ImportError:
        assert not (tmp_path / "kozai.png").exists()


def test_a_fault_of_the_evaluator_is_a_fault_and_the_next_call_runs():
    # Past the checks of secular.py, straight into the extension: the core's own check of its input
    # comes back as disturb.Fault, and the process goes on.
    from disturb import _secular

    ev = _secular.Evaluator(4)
    w, alpha = np.ones(5), np.array([0.1])
    e, j = np.array([[0.1, 0.0, 0.0]]), np.array([[0.0, 0.0, math.sqrt(0.99)]])
    with pytest.raises(disturb.Fault):
        ev.valgrad(w, alpha, e, j, e, np.array([[0.0, 0.0, float("nan")]]), True)
    v, g = ev.valgrad(w, alpha, e, j, e, j, True)
    assert np.isfinite(v[0]) and g.shape == (1, 12)
    with pytest.raises(ValueError, match="weights"):
        ev.valgrad(np.ones(4), alpha, e, j, e, j, False)
    with pytest.raises(ValueError, match="j_out"):
        ev.valgrad(w, alpha, e, j, e, np.ones((2, 3)), False)
