"""The closed form of a'/Delta in Laplace coefficients from Python (disturb.laplace): the forms of
disturb-laplace as exact rationals, as SymPy expressions, and their values on an array of alpha,
all from the program's own closed form."""

import fractions

import numpy as np

from . import _checks, _core
from . import celmech as _celmech

ANGLES = ("lambda_out", "lambda", "varpi_out", "varpi", "Omega_out", "Omega")


def _symbols(sympy):
    alpha = sympy.Symbol("alpha", positive=True)
    j = sympy.Symbol("j", integer=True)
    return alpha, j, sympy.Function("b")


class ClosedForm:
    """The forms F(j) of total power <= max_power, as disturb-laplace gives them:

        a'/Delta [+ indirect part] = sum over the forms and all integer j of
            F(j) cos(j lambda' + (k - j) lambda + j3 varpi' + j4 varpi + j5 Omega' + j6 Omega),

    F(j) = sum of c j^jpow alpha^apow D^dpow b_(twos/2)^(j+q)(alpha) (D = d/dalpha), plus for the
    inner or outer part its indirect terms c alpha^apow at one j. For the forms without varpi,
    Omega (shape 0) j and -j name one cosine, whose coefficient is 2 F(j) (j != 0).

    Attributes: max_power, part, sigma, secular, variables, angles, and rationals: one dict a form,
    with powers, shape (j3..j6), k, name, terms (dicts twos, q, apow, dpow, jpow, c) and indirect
    (dicts j, apow, c), every c an exact fractions.Fraction.
    """

    def __init__(self, max_power=4, part="direct", secular=False, sigma=True, threads=None):
        self.max_power = _checks.whole(max_power, "max_power", 0, 16)
        if part not in ("direct", "inner", "outer"):
            raise ValueError("part must be 'direct', 'inner' or 'outer', not %r" % (part,))
        self.part, self.secular, self.sigma = part, bool(secular), bool(sigma)
        self._threads = 0 if threads is None else _checks.whole(threads, "threads", 1, _core.THREADLIMIT)
        self._core = _core.laplace(self.max_power, part, not self.sigma, self.secular, self._threads)
        inc = "sigma" if self.sigma else "s"
        self.variables = ("e", inc, "e_out", inc + "_out")
        self.angles = ANGLES
        self.rationals = []
        for f in self._core.rationals():
            terms = [dict(twos=t[0], q=t[1], apow=t[2], dpow=t[3], jpow=t[4], c=fractions.Fraction(t[5]))
                     for t in f["terms"]]
            indirect = [dict(j=t[0], apow=t[1], c=fractions.Fraction(t[2])) for t in f["indirect"]]
            self.rationals.append(dict(powers=tuple(f["powers"]), shape=tuple(f["shape"]), k=f["k"], name=f["name"],
                                       terms=terms, indirect=indirect))

    def __len__(self):
        return len(self.rationals)

    def __repr__(self):
        return "<disturb.ClosedForm %s part, total power <= %d in %s, %d forms>" % (
            self.part, self.max_power, ", ".join(self.variables), len(self))

    def sympy(self):
        """{(powers, shape): F(j)} as SymPy expressions in the symbols alpha (positive) and j (integer),
        with b(s, n, alpha) the undefined function b_s^(n)(alpha) and its derivatives
        Derivative(b(s, n, alpha), (alpha, k)); an indirect term is c alpha^apow KroneckerDelta(j, j0).
        SymPy is imported only here."""
        import sympy

        alpha, j, b = _symbols(sympy)
        out = {}
        for f in self.rationals:
            expr = sympy.Integer(0)
            for t in f["terms"]:
                c = sympy.Rational(t["c"].numerator, t["c"].denominator)
                bb = b(sympy.Rational(t["twos"], 2), j + t["q"], alpha)
                if t["dpow"]:
                    bb = sympy.Derivative(bb, (alpha, t["dpow"]))
                expr += c * j ** t["jpow"] * alpha ** t["apow"] * bb
            for t in f["indirect"]:
                c = sympy.Rational(t["c"].numerator, t["c"].denominator)
                expr += c * alpha ** t["apow"] * sympy.KroneckerDelta(j, t["j"])
            out[(f["powers"], f["shape"])] = expr
        return out

    def values(self, alpha, jmax=8, j=None):
        """The coefficient of every cosine at alpha (a number or an array, 0 < alpha < 1), for
        |j1| <= jmax, or at j1 = j alone (for the secular forms j = 0), in 80-bit precision: the same
        bits as disturb-laplace --alpha at each alpha. A numpy structured array, one row a cosine in
        disturb-laplace's order: pow_e, pow_sigma (or pow_s), pow_e_out, pow_sigma_out, j1..j6 and
        value (numpy.longdouble, of alpha's shape)."""
        x = _checks.alphas(alpha)
        if j is not None:
            jj, only = _checks.whole(j, "j", -10000, 10000), True
        else:
            jj, only = _checks.whole(jmax, "jmax", 0, 10000), False
        pw, mu = self._core.value_keys(jj, only)
        fields = [("pow_" + n, "i1") for n in self.variables] + [("j%d" % i, "i2") for i in range(1, 7)]
        fields += [("value", np.longdouble, x.shape)] if x.shape else [("value", np.longdouble)]
        t = np.empty(len(pw), dtype=fields)
        for i, n in enumerate(self.variables):
            t["pow_" + n] = pw[:, i]
        for i in range(6):
            t["j%d" % (i + 1)] = mu[:, i]
        # The values written by the core straight into the table's value field: a view of it with
        # one column an alpha (setting shape refuses to copy).
        out = t["value"].view()
        out.shape = (len(pw), x.size)
        self._core.values_into(np.ravel(x), jj, only, self._threads, out)
        return t

    def to_celmech(self, alpha, jmax=8):
        """{((k1..k6), (nu1..nu4)): coefficient at alpha} for every cosine of values(alpha, jmax), keyed
        as celmech keys its coefficients: the values of celmech's df_coefficient_Ctilde (coefficients
        in the orbital elements e, sigma = sin(I/2)), not of df_coefficient_C (canonical variables).
        Only in sigma (a ValueError for sigma=False)."""
        _celmech.refuse_sin(self.sigma, "a closed form")
        t = self.values(alpha, jmax=jmax)
        powers = np.stack([t["pow_" + n] for n in self.variables], axis=1)
        mult = np.stack([t["j%d" % i] for i in range(1, 7)], axis=1)
        return {_celmech.key(p, m): row["value"] for p, m, row in zip(powers, mult, t)}


def laplace(max_power=4, part="direct", secular=False, sigma=True, threads=None):
    """The closed form of a'/Delta (part "direct"), or of the inner ("inner") or outer ("outer") body's
    disturbing function with its indirect part, every family of total power <= max_power (0..16) in
    e, sigma, e', sigma' (sigma=False: in s = sin I), only the forms without lambda, lambda' for
    secular=True: a disturb.ClosedForm. Needs a build with GMP (the closed form's exact rationals)."""
    if not getattr(_core, "has_indirect", False):
        raise ValueError("the closed form needs GMP (libgmp-dev), which this build lacks")
    return ClosedForm(max_power, part, secular, sigma, threads)
