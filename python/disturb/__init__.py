"""disturb: the literal expansion of the reciprocal distance of two bodies, from Python.

    1/Delta = sum over n = 0..m of (1/r') (r/r')^n P_n(cos H)

as Poisson series in e, s, a, l, g, h (inner body) and e', s', a', l', g', h' (outer body), built by
the program's C++ core in 80-bit extended precision.

    import disturb
    r = disturb.run(degree=27)                    # the program's run, in this process
    r = disturb.load("out")                       # or a folder a run wrote
    pts = disturb.from_elements(a=0.5, e=0.01, inc=0.02, Omega=0.1, omega=0.2, M=0.3,
                                a_out=1.0, e_out=0.02, inc_out=0.01, Omega_out=0.4, omega_out=0.5, M_out=0.6)
    r.evaluate(pts)                               # 1/Delta at the point
    fams = r.collect()                            # the classical families, celmech's k1..k6, nu1..nu4
    fams.to_celmech(0.5)                          # {((k1..k6), (nu1..nu4)): value} at alpha = 0.5
    cf = disturb.laplace(max_power=4)             # the closed form: .rationals, .sympy(), .values(alphas)

Arguments are checked as the command line checks them: a ValueError names what is refused.

A fault of the core (a bad file, a failed write, a floating-point fault) raises disturb.Fault, and the
process goes on; Ctrl-C interrupts a long call (KeyboardInterrupt).
"""

import fractions
import os
import tempfile

import numpy as np

from . import _checks, _core

__version__ = _core.version

#: The twelve elements of a point, in the order of an (N, 12) array of points and of a gradient:
#: e, s, a, l, g, h of the inner body, then those of the outer body (e_out ... h_out). Angles in radians.
ELEMENTS = tuple(_core.names)

#: The default truncation orders, as the program's --orders reads them.
DEFAULT_ORDERS = "10:2,8:6,6:12,4"


class Fault(RuntimeError):
    """A fault of the C++ core: the program's one-line diagnostic as the message, and its parts.

    Attributes: program, routine (the routine or place, "REATXTONE", "console"), file and line (the file
    it concerns and its line, "" and 0 for none), what (what went wrong), source and source_line (the
    check in the core's source, "" and 0 for none), kind: "input" for a file read that cannot be read
    or is malformed (bad input, as the programs' exit status 2), "work" for a fault of the work itself
    (a failed write, a floating-point fault; the programs' status 1), "interrupt" for a stop the host
    asked for (raised as KeyboardInterrupt instead, as a rule).
    """

    def __init__(self, text, program="disturb", routine="", file="", line=0, what="", source="", source_line=0,
                 kind="work"):
        super().__init__(text)
        self.program, self.routine, self.file, self.line = program, routine, file, line
        self.what, self.source, self.source_line = what, source, source_line
        self.kind = kind


def _threads(threads):
    if threads is None:
        return 0
    threads = int(threads)
    if not 1 <= threads <= _core.THREADLIMIT:
        raise ValueError("threads must be in 1..%d, not %d" % (_core.THREADLIMIT, threads))
    return threads


def points(elements):
    """The points of ELEMENTS as an (N, 12) array of numpy.longdouble.

    ELEMENTS is a mapping (or a numpy structured array) with the twelve names of disturb.ELEMENTS
    (scalars and arrays broadcast together), or an array of shape (N, 12) or (12,).
    """
    names = getattr(getattr(elements, "dtype", None), "names", None)
    if isinstance(elements, dict) or names:
        keys = list(elements.keys()) if isinstance(elements, dict) else list(names)
        missing = [k for k in ELEMENTS if k not in keys]
        if missing:
            raise ValueError("elements lack %s (the twelve are %s)" % (", ".join(missing), ", ".join(ELEMENTS)))
        cols = np.broadcast_arrays(*[np.asarray(elements[k], dtype=np.longdouble) for k in ELEMENTS])
        return np.ascontiguousarray(np.stack([np.ravel(c) for c in cols], axis=1), dtype=np.longdouble)
    x = np.ascontiguousarray(np.asarray(elements, dtype=np.longdouble))
    if x.ndim == 1 and x.shape[0] == 12:
        return x.reshape(1, 12)
    if x.ndim != 2 or x.shape[1] != 12:
        raise ValueError("points must be a mapping of the twelve elements or an array of shape (N, 12)")
    return x


def _scalar_input(elements):
    if isinstance(elements, dict):
        return all(np.ndim(v) == 0 for v in elements.values())
    names = getattr(getattr(elements, "dtype", None), "names", None)
    if names:
        return np.ndim(elements) == 0
    return np.ndim(elements) == 1


_PI = np.arccos(np.longdouble(-1))


def from_elements(a, e, inc, Omega, omega, M, a_out, e_out, inc_out, Omega_out, omega_out, M_out):
    """The program's variables from the usual osculating elements of each body (as REBOUND gives them).

    a, e, inc, Omega, omega, M of the inner body and of the outer one (the *_out), angles in radians,
    scalars or arrays (broadcast). Returns a dict of the twelve names of disturb.ELEMENTS, in
    numpy.longdouble: l = M, g = omega + 90 deg, h = Omega - 90 deg, s = sin inc, with e and a as given.
    The series hold w = sqrt(1 - s^2) for cos inc, so 0 <= inc <= 90 deg; a larger inclination is
    refused (ValueError).
    """
    out = {}
    quarter = _PI / 2
    for suffix, (aa, ee, ii, OO, oo, MM) in (("", (a, e, inc, Omega, omega, M)),
                                            ("_out", (a_out, e_out, inc_out, Omega_out, omega_out, M_out))):
        ii = np.asarray(ii, dtype=np.longdouble)
        if np.any(ii < 0) or np.any(ii > quarter):
            raise ValueError("inc%s must lie in 0..pi/2 (s = sin inc stands for cos inc = sqrt(1 - s^2))" % suffix)
        out["e" + suffix] = np.asarray(ee, dtype=np.longdouble)
        out["s" + suffix] = np.sin(ii)
        out["a" + suffix] = np.asarray(aa, dtype=np.longdouble)
        out["l" + suffix] = np.asarray(MM, dtype=np.longdouble)
        out["g" + suffix] = np.asarray(oo, dtype=np.longdouble) + quarter
        out["h" + suffix] = np.asarray(OO, dtype=np.longdouble) - quarter
    return out


class Series:
    """One series of a run: kind ("pec", "pol", "puf", or "expansion" for the sum), degree, order.

    Its terms as numpy arrays: amplitudes (numpy.longdouble), powers and multipliers ((N, 6) int8: the
    powers of e, s, e', s', a, a'; the multipliers of l, g, h, l', g', h'), types ("C" cosine or "S"
    sine, dtype S1). They are read-only views of the series' own terms, no copies (.copy() gives an
    array to change).
    """

    def __init__(self, core, threads=0):
        self._core = core
        self._threads = threads
        self.kind, self.degree, self.order = core.kind, core.degree, core.order

    def __len__(self):
        return len(self._core)

    def __repr__(self):
        return "<disturb.Series %s degree %d, order %d, %d terms>" % (self.kind, self.degree, self.order, len(self))

    @property
    def amplitudes(self):
        return self._core.amplitudes()

    @property
    def powers(self):
        return self._core.powers()

    @property
    def multipliers(self):
        return self._core.multipliers()

    @property
    def types(self):
        return self._core.types()

    def evaluate(self, elements, gradient=False):
        """The series at points, in 80-bit arithmetic on the run's threads.

        ELEMENTS: the twelve elements (see disturb.points; disturb.from_elements makes them from the
        usual elements). Returns the values (numpy.longdouble, a scalar for one point given as scalars),
        and with gradient=True also the partial derivatives by the twelve elements, shape (N, 12) in the
        order of disturb.ELEMENTS.
        """
        x = points(elements)
        _checks.domain(x, ELEMENTS)
        got = self._core.evaluate(x, bool(gradient), self._threads)
        if _scalar_input(elements):
            return (got[0][0], got[1][0]) if gradient else got[0]
        return got


class Run:
    """A run's series files: folder, degree, orders (canonical text; the record's table where there
    is a record), order_of_degree (the order of each degree 0..degree, as the files say), cut (text,
    None when unknown), threads, files (one dict a file: kind, degree, name, path, order, stamp).

    Made by disturb.run or disturb.load; its series are read with the program's reader when asked for,
    the "puf" ones at once.
    """

    def __init__(self, folder, files, threads=None, cut=None, keep=None):
        self.folder = folder
        self.files = files
        self.threads = threads
        self.cut = cut
        self._keep = keep
        self.record = None
        self._series = {}
        self._expansion = None
        puf = [f for f in files if f["kind"] == "puf"]
        if not puf:
            raise ValueError("'%s' holds no puf files" % folder)
        self.degree = max(f["degree"] for f in puf)
        orders = [None] * (self.degree + 1)
        for f in puf:
            orders[f["degree"]] = f["order"]
        if None in orders:
            raise ValueError("'%s' lacks puf%02d.txt" % (folder, orders.index(None)))
        self.order_of_degree = tuple(orders)
        # The table in the program's shortest form: an item where the order changes, the last for the rest.
        items = ["%d:%d" % (o, n) for n, o in enumerate(orders[:-1]) if o != orders[n + 1]]
        self.orders = _core.orders_text(",".join(items + [str(orders[-1])]))
        self._read_kind("puf")

    def __repr__(self):
        return "<disturb.Run %s: degree %d, orders %s, cut %s>" % (self.folder, self.degree, self.orders, self.cut)

    def _read_kind(self, kind, degree=None):
        # The files not yet read, side by side on the run's threads (a file each).
        todo = [f for f in self.files
                if f["kind"] == kind and (degree is None or f["degree"] == degree) and (kind, f["degree"]) not in self._series]
        cores = _core.read_files([(f["path"], kind, f["degree"], f["order"]) for f in todo], _threads(self.threads))
        for f, core in zip(todo, cores):
            self._series[(kind, f["degree"])] = Series(core, _threads(self.threads))

    def series(self, kind, degree):
        """The series of KIND ("pec", "pol" or "puf") and DEGREE, as its file holds it."""
        if kind not in ("pec", "pol", "puf"):
            raise ValueError("kind must be pec, pol or puf, not %r" % (kind,))
        self._read_kind(kind, degree)
        if (kind, degree) not in self._series:
            raise ValueError("the run has no %s%02d.txt" % (kind, degree))
        return self._series[(kind, degree)]

    def expansion(self):
        """The whole sum, puf00 ... pufMM, as one series (kind "expansion")."""
        if self._expansion is None:
            parts = [self._series[("puf", n)]._core for n in range(self.degree + 1)]
            core = _core.concat(parts, "expansion")
            self._expansion = Series(core, _threads(self.threads))
            self._expansion.order = -1
        return self._expansion

    def evaluate(self, elements, gradient=False):
        """1/Delta of the run (the sum of its puf series) at points: see Series.evaluate."""
        return self.expansion().evaluate(elements, gradient)

    def exact(self, elements):
        """The exact 1/Delta at points from Kepler's equation and the two orbits (as disturb-check
        computes it), and the bound of what the degrees above the run's add, sum over n > m of
        (1/r')(r/r')^n: two numpy.longdouble arrays."""
        x = points(elements)
        _checks.domain(x, ELEMENTS)
        return _core.exact(x, self.degree)

    def collect(self, sigma=True, indirect=None):
        """The classical families of disturb-collect, as a disturb.Families table.

        sigma: in sigma = sin(I/2) (the classical variable) or, False, in s = sin I. indirect: None for
        a'/Delta alone (the direct part); "inner" adds the indirect part of the inner body's disturbing
        function R = (G m'/a')(a'/Delta - (r . r'/r'^3) a'), a term C alpha to the families of the
        order of degree 1 (it cancels their alpha^1 terms); "outer" that of the outer body's
        R' = (G m/a')(a'/Delta - (r . r'/r^3) a'), a term C alpha^-2, to the run's largest order. The
        indirect terms are the closed form's exact rationals (disturb-laplace --part inner|outer); a
        build without GMP has no closed form and refuses them (ValueError).
        """
        part = "direct" if indirect is None else indirect
        return Families(_core.collect(self.folder, bool(sigma), part, _threads(self.threads)), self.degree)


def run(degree=27, orders=DEFAULT_ORDERS, cut=1e-9, threads=None, out=None, verbose=False):
    """The program's run in this process: the same bits as `disturb --degree ... --orders ... --cut ...`.

    out: the folder to write (created if missing), or None for a temporary one that lives as long as the
    Run. cut: a number or a decimal text, read as the program reads --cut (the text of a float is its
    shortest repr, so 1e-9 is the program's default). verbose: the program's console lines on standard
    output. Returns a Run; raises ValueError for what the program refuses, disturb.Fault for a fault.
    """
    cuttext = cut if isinstance(cut, str) else repr(float(cut))
    keep = None
    if out is None:
        keep = tempfile.TemporaryDirectory(prefix="disturb-")
        folder = keep.name
    else:
        folder = os.fspath(out)
        os.makedirs(folder, exist_ok=True)
    # The record names the command line that makes the same run.
    arguments = ["--degree", str(int(degree)), "--orders", str(orders), "--cut", cuttext]
    if threads is not None:
        arguments += ["--threads", str(int(threads))]
    arguments += ["--out", folder]
    _core.run(int(degree), str(orders), cuttext, _threads(threads), folder, not verbose, arguments)
    r = Run(folder, _core.find(folder), threads, cuttext, keep)
    r.record = _core.record(folder, _threads(threads))
    r.orders = _core.orders_text(str(orders))
    return r


def load(folder, threads=None):
    """A Run from a folder of series files that a run wrote, refused as disturb-check refuses it (no
    series files, a line 2 without an order, files of different runs, keys out of place) with a
    ValueError or a disturb.Fault. Its record disturb-run.json, when there is one, is read by the
    program's reader (Run.record, a dict of its fields) and must list exactly the folder's files with
    their counts and digests; it gives the cut. Without a record the cut is None (unknown)."""
    folder = os.fspath(folder)
    # Held for reading as the tools hold it: no run writes into the folder while it loads.
    with _core.Hold(folder):
        record = _core.record(folder, _threads(threads))
        r = Run(folder, _core.find(folder), threads, record["cut"] if record else None)
    # Two tables are the same run when they give the same order to every degree present: the record's
    # "10:2,8:6,6:12,4" and the files' "10:2,8" for a run of degree 3.
    if record is not None and (record["degree"] != r.degree or
                               tuple(record["order_of_degree"]) != r.order_of_degree):
        raise ValueError("'%s': its record says degree %d, orders %s; its files degree %d, orders %s"
                         % (folder, record["degree"], record["orders"], r.degree, r.orders))
    if record is not None:
        r.orders = _core.orders_text(record["orders"])
    r.record = record
    return r


from .laplace import ClosedForm, laplace  # noqa: E402  (the closed form needs Fault and _core above)

# The collector's angles in its order (lambda', lambda, varpi', varpi, Omega', Omega) and the place of
# celmech's k1..k6 (lambda', lambda, varpi, varpi', Omega, Omega') among them.
_ANGLES = ("lambda_out", "lambda", "varpi_out", "varpi", "Omega_out", "Omega")
_KFROMJ = (0, 1, 3, 2, 5, 4)


class Family:
    """One family: powers (e, sigma or s, e', sigma' or s'), arguments (the collector's j1..j6 of
    lambda', lambda, varpi', varpi, Omega', Omega), k (celmech's k1..k6 of lambda', lambda, varpi,
    varpi', Omega, Omega'), nu (nu1..nu4), type ("C" or "S"), degrees and amplitudes (of alpha^n),
    name (as the collector writes it)."""

    def __init__(self, powers, args, ftype, degrees, amps, name, sigma, indirect=("", 0), indirect_power=0):
        self.powers, self.arguments, self.type, self.name, self.sigma = tuple(powers), tuple(args), ftype, name, sigma
        self.degrees = tuple(degrees)
        self.amplitudes = np.asarray(amps, dtype=np.longdouble)
        self.k = tuple(self.arguments[j] for j in _KFROMJ)
        p = self.powers
        self.nu = ((p[1] - abs(self.k[4])) // 2, (p[3] - abs(self.k[5])) // 2,
                   (p[0] - abs(self.k[2])) // 2, (p[2] - abs(self.k[3])) // 2)
        # The indirect term C alpha^indirect_power: C exact (a Fraction, None without one) and rounded.
        self.indirect_rational = fractions.Fraction(indirect[0]) if indirect[0] else None
        self.indirect = np.longdouble(indirect[1])
        self.indirect_power = indirect_power

    def __repr__(self):
        return "<disturb.Family %s>" % self.name

    def value(self, alpha):
        """A(alpha) = sum of A_n alpha^n, summed from the highest degree down as disturb-collect sums
        it (the same bits), plus the indirect term C alpha^p where there is one, at a scalar or an
        array of alpha."""
        x = _checks.alphas(alpha)
        v = np.zeros_like(x)
        if self.degrees:
            prev = self.degrees[-1]
            for n, a in zip(reversed(self.degrees), reversed(self.amplitudes)):
                for _ in range(n, prev):
                    v = v * x
                v = v + a
                prev = n
            for _ in range(prev):
                v = v * x
        if self.indirect_rational is not None:
            v = v + self.indirect * (x if self.indirect_power == 1 else 1 / (x * x))
        return v

    def sympy(self):
        """The family as a SymPy expression in alpha, e, e_out, sigma, sigma_out (or s, s_out) and the
        angles (SymPy imported only here); amplitudes as Floats of 21 digits, the indirect term's
        coefficient as its exact Rational."""
        import sympy

        sym = _symbols(sympy, self.sigma)
        poly = sum(sympy.Float(np.format_float_scientific(a, unique=True), 21) * sym["alpha"] ** n
                   for n, a in zip(self.degrees, self.amplitudes))
        if self.indirect_rational is not None:
            poly += sympy.Rational(self.indirect_rational.numerator, self.indirect_rational.denominator) * \
                sym["alpha"] ** self.indirect_power
        mono = (sym["e"] ** self.powers[0] * sym["inc"] ** self.powers[1] * sym["e_out"] ** self.powers[2] *
                sym["inc_out"] ** self.powers[3])
        arg = sum(j * sym[name] for j, name in zip(self.arguments, _ANGLES))
        trig = sympy.cos(arg) if self.type == "C" else sympy.sin(arg)
        return poly * mono * trig


def _symbols(sympy, sigma):
    inc = "sigma" if sigma else "s"
    names = ["alpha", "e", "e_out", inc, inc + "_out"] + list(_ANGLES)
    sym = dict(zip(names, sympy.symbols(names, real=True)))
    sym["inc"], sym["inc_out"] = sym[inc], sym[inc + "_out"]
    return sym


class Families:
    """The classical families of a run: a sequence of disturb.Family in the collector's order, with
    the run's head (folder, degree, orders, part "direct", "inner" or "outer", indirect_power 0, 1 or
    -2 and indirect_max_power, the total power of the indirect terms, -1 for none; variables, sigma,
    terms, angles) and a numpy structured array `table`, one row a family, in the collector's schema:
    power (total), e, sigma|s, e_out, sigma_out|s_out (the powers; also as pow_e .. pow_sigma_out,
    the CSV's names), the collector's multipliers lambda_out, lambda, varpi_out, varpi, Omega_out,
    Omega (also as j1..j6), then celmech's k1..k6 and nu1..nu4, type, degrees (how
    many), coefficients (A_0 .. A_m, numpy.longdouble, 0 where the family has none; Family.degrees says
    which it has) and indirect (the coefficient C of the indirect term C alpha^indirect_power, 0 for
    none; Family.indirect_rational holds it exactly). A family the run lacks but the indirect part has
    is a row of its own, without degrees.
    """

    def __init__(self, got, degree):
        self.folder, self.degree, self.orders = got["folder"], got["degree"], got["orders"]
        self.sigma, self.terms = got["sigma"], got["terms"]
        self.part = got["part"]
        self.indirect_power, self.indirect_max_power = got["indirect_power"], got["indirect_max_power"]
        self._indirect_exact = got["indirect_exact"]
        inc = "sigma" if self.sigma else "s"
        self.variables = ("e", inc, "e_out", inc + "_out")
        self.angles = _ANGLES
        self._names = got["names"]
        self._run = got["run"]
        self._present = got["present"]
        pw, mu = got["powers"], got["multipliers"]
        k = mu[:, list(_KFROMJ)]
        nu = np.stack([(pw[:, 1] - np.abs(k[:, 4])) // 2, (pw[:, 3] - np.abs(k[:, 5])) // 2,
                       (pw[:, 0] - np.abs(k[:, 2])) // 2, (pw[:, 2] - np.abs(k[:, 3])) // 2], axis=1)
        fields = [("power", "i2")] + [(v, "i1") for v in self.variables] + [(n, "i2") for n in _ANGLES]
        fields += [("k%d" % i, "i2") for i in range(1, 7)] + [("nu%d" % i, "i2") for i in range(1, 5)]
        fields += [("type", "S1"), ("degrees", "i2"), ("coefficients", np.longdouble, (self.degree + 1,))]
        fields += [("indirect", np.longdouble)]
        # The columns of the tools' CSV beside them: pow_e .. for the powers, j1 .. j6 for the multipliers.
        fields += [("pow_" + v, "i1") for v in self.variables] + [("j%d" % i, "i2") for i in range(1, 7)]
        t = np.zeros(len(pw), dtype=fields)
        t["power"] = pw.astype(np.int16).sum(axis=1)
        for i, v in enumerate(self.variables):
            t[v] = t["pow_" + v] = pw[:, i]
        for i, n in enumerate(_ANGLES):
            t[n] = t["j%d" % (i + 1)] = mu[:, i]
        for i in range(6):
            t["k%d" % (i + 1)] = k[:, i]
        for i in range(4):
            t["nu%d" % (i + 1)] = nu[:, i]
        t["type"], t["degrees"], t["coefficients"] = got["types"], got["degrees"], got["coefficients"]
        t["indirect"] = got["indirect"]
        self.table = t
        self._families = [None] * len(t)

    def __len__(self):
        return len(self.table)

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[j] for j in range(*i.indices(len(self)))]
        f = self._families[i]
        if f is None:
            row = self.table[i]
            c = row["coefficients"]
            n = np.nonzero(self._present[i])[0]
            f = Family([row[v] for v in self.variables], [row[a] for a in _ANGLES], row["type"].decode(), n, c[n],
                       self._names[i], self.sigma, (self._indirect_exact[i], row["indirect"]), self.indirect_power)
            self._families[i] = f
        return f

    def __iter__(self):
        return (self[i] for i in range(len(self)))

    def value(self, alpha):
        """Every family's A(alpha): shape (families,) for a scalar alpha, (families, len(alpha)) for an array."""
        x = _checks.alphas(alpha)
        return np.array([f.value(x) for f in self], dtype=np.longdouble)

    def errors(self, alpha):
        """Every family's error figures at alpha, as disturb-collect gives them with --alpha: a proven
        bound of what the degrees above its last complete one (the last whose order reaches its power)
        add to it, and an estimate of the same from its own last degrees (not a bound); inf where no
        bound converges. Two arrays of shape (families,), or (families, len(alpha)) for an array."""
        x = _checks.alphas(alpha)
        if x.ndim == 0:
            return self._run.errors(x)
        got = [self._run.errors(v) for v in x.ravel()]
        return (np.stack([g[0] for g in got], axis=1), np.stack([g[1] for g in got], axis=1))

    def tail_bound(self, alpha):
        """What the degrees above the run's can add to a'/Delta at e = e' = 0: alpha^(m+1)/(1 - alpha),
        as disturb-collect states it (an array for an array of alpha)."""
        x = _checks.alphas(alpha)
        return np.vectorize(lambda v: np.longdouble(_core.tail_bound(self.degree, v)), otypes=[np.longdouble])(x)

    def select(self, argument=None, max_power=None, secular=False):
        """The families of one argument, of total power max_power or less, or without lambda, lambda'
        (secular). argument: six whole numbers j1..j6 in the collector's order, a tuple or the text that
        disturb-collect --argument takes ("2 -1 0 -1 0 0"), brought to canonical sign as the collector
        does; anything else is refused (ValueError), as the command line refuses it."""
        t = self.table
        keep = np.ones(len(t), dtype=bool)
        if argument is not None:
            for name, j in zip(_ANGLES, _checks.multipliers(argument)):
                keep &= t[name] == j
        if max_power is not None:
            keep &= t["power"] <= _checks.whole(max_power, "max_power", 0, 255)
        if secular:
            keep &= (t["lambda_out"] == 0) & (t["lambda"] == 0)
        return [self[int(i)] for i in np.nonzero(keep)[0]]

    def to_celmech(self, alpha=None):
        """The cosine families keyed as celmech keys its coefficients, ((k1..k6), (nu1..nu4)): {key:
        Family}, or {key: A(alpha)} at alpha. The direct part's values are those of celmech's
        df_coefficient_Ctilde (coefficients in the orbital elements e, sigma = sin(I/2)), not of
        df_coefficient_C (canonical variables). Only in sigma (a ValueError for sigma=False)."""
        from . import celmech

        return celmech.families(self, alpha)

    def to_sympy(self, max_power=None):
        """The sum of the families of total power max_power or less (all for None) as one SymPy expression."""
        import sympy

        return sympy.Add(*[f.sympy() for f in self.select(max_power=max_power)])

from .secular import secular  # noqa: E402,F401  (the secular part exact in e and the inclinations)
