"""The secular (doubly averaged) part of a'/Delta degree by degree, exact in the eccentricities and the
inclinations, and its equations of motion in Milankovitch's vectors.

    S = disturb.secular(degree=20, setting="hierarchical", masses=(m0, m1, m2))
    S.value(points)              # R = (G/a') sum_n mu_n <<alpha^n r^n P_n / r'^(n+1)>>  (a' = 1 inside <<>>)
    S.gradient(points)           # by e, j, e', j' (vectors) or by the nine elements
    f = S.rates(alpha=0.1)       # d(e, j, e', j')/dt for scipy.integrate.solve_ivp
    y0 = S.state(e=..., i=..., ...)

The forms are evaluated by the C++ evaluator of the project (disturb._secular); nothing of them is
computed a second way here.
"""

import fractions

import numpy as np

try:
    from . import _secular
except ImportError:  # built without GMP: no exact forms
    _secular = None

#: The nine elements of a point, in the order of an (N, 9) array of points and of a gradient by elements.
ELEMENTS = ("alpha", "e", "i", "Omega", "omega", "e_out", "i_out", "Omega_out", "omega_out")

#: The thirteen columns of a point given as vectors: alpha, then e, j, e_out, j_out (x, y, z each).
VECTORS = ("alpha",) + tuple("%s_%s" % (v, c) for v in ("e", "j", "e_out", "j_out") for c in "xyz")

#: The variables of the vector form: C e^(2 P0) e'^P1 (e.u')^P2 (e.n')^P3 (j.u')^P4 (j.n')^P5.
FORM_VARIABLES = ("e", "e_out", "e_u_out", "e_n_out", "j_u_out", "j_n_out")

#: The variables of the dot form: C (e.e)^P0 (e.e')^P1 (e.j')^P2 (j.e')^P3 (j.j')^P4 (e'.e')^P5 |j'|^-P6.
DOT_VARIABLES = ("e_e", "e_e_out", "e_j_out", "j_e_out", "j_j_out", "e_out_e_out", "j_out_norm")

SETTINGS = ("planetary", "hierarchical")

# Points given as vectors may be off the orbits' constraints |e|^2 + |j|^2 = 1, e.j = 0 by this much
# (the evaluator extends the forms off them, so that finite differences in the twelve components work).
_CONSTRAINT_TOLERANCE = 1e-6


def _need_core():
    if _secular is None:
        raise ValueError("disturb.secular needs the exact forms, which this build lacks (GMP was not found)")


def _max_degree():
    _need_core()
    return int(_secular.max_degree)


def _check_degree(degree):
    if isinstance(degree, bool) or not isinstance(degree, (int, np.integer)):
        raise ValueError("degree must be an integer, not %r" % (degree,))
    top = _max_degree()
    if not 0 <= degree <= top:
        raise ValueError("degree must be in 0..%d, not %d" % (top, degree))
    return int(degree)


def _finite(name, x):
    if not np.all(np.isfinite(x)):
        raise ValueError("%s must be finite numbers (NaN or infinity given)" % name)


def _orientation(i, Omega, omega):
    """P (towards pericentre), Q and n (the orbit normal) as (N, 3) arrays."""
    ci, si = np.cos(i), np.sin(i)
    cO, sO = np.cos(Omega), np.sin(Omega)
    co, so = np.cos(omega), np.sin(omega)
    P = np.stack([cO * co - sO * so * ci, sO * co + cO * so * ci, so * si], axis=-1)
    Q = np.stack([-cO * so - sO * co * ci, -sO * so + cO * co * ci, co * si], axis=-1)
    n = np.stack([sO * si, -cO * si, ci], axis=-1)
    return P, Q, n


def _check_orbits(alpha, e, e_out):
    if np.any(~((alpha > 0) & (alpha < 1))):
        raise ValueError("alpha must lie in (0, 1)")
    if np.any(~((e >= 0) & (e < 1))):
        raise ValueError("e must lie in [0, 1)")
    if np.any(~((e_out >= 0) & (e_out < 1))):
        raise ValueError("e_out must lie in [0, 1)")
    # Where the inner apocentre reaches the outer pericentre the degrees' sum diverges.
    if np.any(alpha * (1 + e) >= 1 - e_out):
        raise ValueError("alpha, e, e_out: the orbits cross (alpha (1 + e) >= 1 - e_out), the degrees' sum does "
                         "not converge")


class Points:
    """Points of the secular problem: alpha and the vectors e, j, e_out, j_out ((N, 3) each, float64),
    and the elements when they were given as elements (elements, (N, 9), else None)."""

    def __init__(self, alpha, e, j, e_out, j_out, elements=None):
        self.alpha, self.e, self.j, self.e_out, self.j_out = alpha, e, j, e_out, j_out
        self.elements = elements

    def __len__(self):
        return len(self.alpha)

    @property
    def vectors(self):
        """The points as an (N, 13) array in the order of VECTORS."""
        return np.column_stack([self.alpha, self.e, self.j, self.e_out, self.j_out])


def from_elements(alpha, e, i, Omega, omega, e_out, i_out, Omega_out, omega_out):
    """Points from the nine elements (scalars or arrays, broadcast; angles in radians, the orientation
    of disturb.from_elements: inclination i, node Omega, argument of pericentre omega; retrograde
    orbits are inclinations above pi/2)."""
    cols = np.broadcast_arrays(*[np.asarray(v, dtype=float) for v in
                                 (alpha, e, i, Omega, omega, e_out, i_out, Omega_out, omega_out)])
    return _points_of_elements(np.stack([np.ravel(c) for c in cols], axis=1))


def _points_of_elements(x):
    for k, name in enumerate(ELEMENTS):
        _finite(name, x[:, k])
    alpha, e, e_out = x[:, 0], x[:, 1], x[:, 5]
    _check_orbits(alpha, e, e_out)
    P, _, n = _orientation(x[:, 2], x[:, 3], x[:, 4])
    Po, _, no = _orientation(x[:, 6], x[:, 7], x[:, 8])
    ev = e[:, None] * P
    jv = np.sqrt(1 - e * e)[:, None] * n
    evo = e_out[:, None] * Po
    jvo = np.sqrt(1 - e_out * e_out)[:, None] * no
    return Points(alpha.copy(), ev, jv, evo, jvo, x)


def _points_of_vectors(x):
    for k, name in enumerate(VECTORS):
        _finite(name, x[:, k])
    alpha, ev, jv, evo, jvo = x[:, 0], x[:, 1:4], x[:, 4:7], x[:, 7:10], x[:, 10:13]
    for name, a, b in (("e, j", ev, jv), ("e_out, j_out", evo, jvo)):
        norm = np.einsum("ij,ij->i", a, a) + np.einsum("ij,ij->i", b, b)
        dot = np.einsum("ij,ij->i", a, b)
        if np.any(np.abs(norm - 1) > _CONSTRAINT_TOLERANCE) or np.any(np.abs(dot) > _CONSTRAINT_TOLERANCE):
            raise ValueError("%s: the vectors are not those of an orbit (|e|^2 + |j|^2 = 1, e.j = 0)" % name)
    _check_orbits(alpha, np.sqrt(np.einsum("ij,ij->i", ev, ev)), np.sqrt(np.einsum("ij,ij->i", evo, evo)))
    return Points(alpha.copy(), ev.copy(), jv.copy(), evo.copy(), jvo.copy())


def points(p):
    """Points from what value, gradient and terms take: a Points; a mapping (or numpy structured array)
    of the nine names of ELEMENTS; an array of shape (N, 9) or (9,) of elements; an array of shape
    (N, 13) or (13,) of vectors in the order of VECTORS. Bad input raises ValueError naming it."""
    if isinstance(p, Points):
        return p
    names = getattr(getattr(p, "dtype", None), "names", None)
    if isinstance(p, dict) or names:
        keys = list(p.keys()) if isinstance(p, dict) else list(names)
        missing = [k for k in ELEMENTS if k not in keys]
        if missing:
            raise ValueError("points lack %s (the nine elements are %s)" % (", ".join(missing), ", ".join(ELEMENTS)))
        return from_elements(*[p[k] for k in ELEMENTS])
    try:
        x = np.array(p, dtype=float, ndmin=1)
    except (TypeError, ValueError):
        raise ValueError("points must be numbers: an array of shape (N, 9) of elements or (N, 13) of vectors")
    if x.ndim == 1:
        x = x.reshape(1, -1)
    if x.ndim != 2 or x.shape[1] not in (9, 13):
        raise ValueError("points must have shape (N, 9) (elements %s) or (N, 13) (vectors %s), not %s"
                         % (", ".join(ELEMENTS), ", ".join(VECTORS), np.shape(p)))
    return _points_of_elements(x) if x.shape[1] == 9 else _points_of_vectors(x)


def _single(p):
    """True where the caller gave one point as scalars or a flat array (the answers are then scalars)."""
    if isinstance(p, Points):
        return False
    if isinstance(p, dict):
        return all(np.ndim(v) == 0 for v in p.values())
    names = getattr(getattr(p, "dtype", None), "names", None)
    if names:
        return np.ndim(p) == 0
    return np.ndim(p) == 1


def _cross(a, b):
    return np.cross(a, b, axis=-1)


class Secular:
    """The secular part of a'/Delta to degree `degree` in one setting (made by disturb.secular).

    Attributes: degree, setting, masses (None or (m0, m1, m2)), G, a_out, mass_factors (mu_n, n = 0..degree),
    and the names ELEMENTS, VECTORS, FORM_VARIABLES, DOT_VARIABLES.
    """

    ELEMENTS, VECTORS, FORM_VARIABLES, DOT_VARIABLES = ELEMENTS, VECTORS, FORM_VARIABLES, DOT_VARIABLES
    points = staticmethod(points)
    from_elements = staticmethod(from_elements)

    def __init__(self, degree, setting, masses, G, a_out):
        _need_core()
        self.degree = _check_degree(degree)
        if setting not in SETTINGS:
            raise ValueError("setting must be 'planetary' or 'hierarchical', not %r" % (setting,))
        self.setting = setting
        self.G, self.a_out = self._positive("G", G), self._positive("a_out", a_out)
        self.masses = None if masses is None else self._masses(masses)
        n = np.arange(self.degree + 1)
        if self.masses is None:
            self.mass_factors = np.ones(self.degree + 1)
            self._weights = self.mass_factors.copy()
        elif setting == "planetary":
            # G m1 m2 / a' at every degree.
            self.mass_factors = np.full(self.degree + 1, self.masses[1] * self.masses[2])
            self._weights = np.ones(self.degree + 1)
        else:
            # mu_n = m1 m2 w_n, w_n = m0 (m0^(n-1) - (-m1)^(n-1)) / (m0 + m1)^n: finite for a test particle
            # (m1 = 0), which the equations of motion need; mu_0 = (m0 + m1) m2, the monopole.
            m0, m1, m2 = self.masses
            m01 = m0 + m1
            w = np.array([0.0] + [m0 * (m0 ** (k - 1) - (-m1) ** (k - 1)) / m01 ** k for k in range(1, self.degree + 1)])
            self._weights = w
            self.mass_factors = w * m1 * m2
            self.mass_factors[0] = m01 * m2
        self._n = n
        self._eval = _secular.Evaluator(self.degree)
        self._forms = self._dot_forms = None

    @staticmethod
    def _positive(name, x):
        try:
            x = float(x)
        except (TypeError, ValueError):
            raise ValueError("%s must be a number, not %r" % (name, x))
        if not (np.isfinite(x) and x > 0):
            raise ValueError("%s must be a positive finite number, not %r" % (name, x))
        return x

    def _masses(self, masses):
        try:
            m = np.array(masses, dtype=float)
        except (TypeError, ValueError):
            raise ValueError("masses must be three numbers (m0, m1, m2)")
        if m.shape != (3,):
            raise ValueError("masses must be three numbers (m0, m1, m2), not shape %s" % (m.shape,))
        _finite("masses", m)
        if m[0] <= 0 or m[1] < 0 or m[2] < 0:
            raise ValueError("masses must be m0 > 0, m1 >= 0, m2 >= 0, not %s" % (tuple(m),))
        return tuple(float(v) for v in m)

    def __repr__(self):
        return "<disturb.Secular degree %d, %s, masses %s>" % (self.degree, self.setting, self.masses)

    # The evaluator at points: the weighted sum of the degrees and its gradient by the 12 components.
    def _valgrad(self, pts, weights, gradient):
        return self._eval.valgrad(np.ascontiguousarray(weights, dtype=float), pts.alpha, pts.e, pts.j,
                                  pts.e_out, pts.j_out, bool(gradient))

    def _scale(self):
        return self.G / self.a_out

    def value(self, p):
        """R = (G/a') sum_n mu_n <<alpha^n r^n P_n(cos H) / r'^(n+1)>> (a' = 1 inside the mean) at points
        (see points): the secular disturbing function, positive; the potential energy is -R. mu_n is
        the setting's mass factor; without masses mu_n = 1, so that with G = a_out = 1 R is <<a'/Delta>>."""
        pts = points(p)
        v, _ = self._valgrad(pts, self.mass_factors, False)
        v = v * self._scale()
        return v[0] if _single(p) else v

    def terms(self, p):
        """Each degree's <<alpha^n r^n P_n / r'^(n+1)>> (a' = 1, no mass factor) at points: shape
        (N, degree + 1), or (degree + 1,) for one point."""
        pts = points(p)
        out = np.empty((len(pts), self.degree + 1))
        for n in range(self.degree + 1):
            w = np.zeros(self.degree + 1)
            w[n] = 1.0
            out[:, n] = self._valgrad(pts, w, False)[0]
        return out[0] if _single(p) else out

    def gradient(self, p, by=None, value=False):
        """The gradient of value at points: by="vectors", shape (N, 12), the derivatives by the components
        of e, j, e_out, j_out (x, y, z each; of the evaluator's extension of the forms off the orbits'
        constraints, which the equations of motion do not see); by="elements" (the default for points
        given as elements), shape (N, 9), by the nine ELEMENTS, alpha included. With value=True, the
        pair (value, gradient) from one evaluation."""
        pts = points(p)
        if by is None:
            by = "vectors" if pts.elements is None else "elements"
        if by not in ("vectors", "elements"):
            raise ValueError("by must be 'vectors' or 'elements', not %r" % (by,))
        if by == "elements" and pts.elements is None:
            raise ValueError("by='elements' needs the points as elements, not as vectors")
        v, g = self._valgrad(pts, self.mass_factors, True)
        v, g = v * self._scale(), g * self._scale()
        if by == "elements":
            g = self._by_elements(pts, g)
        if _single(p):
            v, g = v[0], g[0]
        return (v, g) if value else g

    def _by_elements(self, pts, g):
        x = pts.elements
        out = np.empty((len(pts), 9))
        # d/dalpha: term n goes as alpha^n.
        out[:, 0] = self._valgrad(pts, self.mass_factors * self._n, False)[0] * self._scale() / x[:, 0]
        for base, col in ((0, 1), (6, 5)):
            e = x[:, col]
            i, O, o = x[:, col + 1], x[:, col + 2], x[:, col + 3]
            ge, gj = g[:, base:base + 3], g[:, base + 3:base + 6]
            P, Q, n = _orientation(i, O, o)
            ci, si, cO, sO, co, so = np.cos(i), np.sin(i), np.cos(O), np.sin(O), np.cos(o), np.sin(o)
            dP_di = np.stack([sO * so * si, -cO * so * si, so * ci], axis=-1)
            dP_dO = np.stack([-sO * co - cO * so * ci, cO * co - sO * so * ci, np.zeros_like(ci)], axis=-1)
            dn_di = np.stack([sO * ci, -cO * ci, -si], axis=-1)
            dn_dO = np.stack([cO * si, sO * si, np.zeros_like(ci)], axis=-1)
            root = np.sqrt(1 - e * e)
            dot = lambda a, b: np.einsum("ij,ij->i", a, b)  # noqa: E731
            out[:, col] = dot(ge, P) - e / root * dot(gj, n)
            out[:, col + 1] = e * dot(ge, dP_di) + root * dot(gj, dn_di)
            out[:, col + 2] = e * dot(ge, dP_dO) + root * dot(gj, dn_dO)
            out[:, col + 3] = e * dot(ge, Q)
        return out

    def Lambda(self, alpha):
        """The angular-momentum scales (Lambda, Lambda_out) of the two orbits at alpha (a = alpha a_out):
        planetary m1 sqrt(G m0 a), m2 sqrt(G m0 a'); hierarchical (Jacobi) m0 m1/(m0 + m1) sqrt(G (m0 + m1) a),
        (m0 + m1) m2/(m0 + m1 + m2) sqrt(G (m0 + m1 + m2) a')."""
        m0, m1, m2 = self._need_masses()
        alpha = self._alpha(alpha)
        a, ao, G = alpha * self.a_out, self.a_out, self.G
        if self.setting == "planetary":
            return m1 * np.sqrt(G * m0 * a), m2 * np.sqrt(G * m0 * ao)
        m01, m012 = m0 + m1, m0 + m1 + m2
        return m0 * m1 / m01 * np.sqrt(G * m01 * a), m01 * m2 / m012 * np.sqrt(G * m012 * ao)

    def _need_masses(self):
        if self.masses is None:
            raise ValueError("masses are needed for the equations of motion: disturb.secular(..., masses=(m0, m1, m2))")
        return self.masses

    @staticmethod
    def _alpha(alpha):
        try:
            alpha = float(alpha)
        except (TypeError, ValueError):
            raise ValueError("alpha must be a number, not %r" % (alpha,))
        if not 0 < alpha < 1:
            raise ValueError("alpha must lie in (0, 1), not %r" % (alpha,))
        return alpha

    def rates(self, alpha):
        """The Milankovitch equations of both orbits at alpha (a and a_out are constant) as f(t, y) for
        scipy.integrate.solve_ivp: y the 12 components e, j, e_out, j_out (shape (12,), or (12, k) with
        vectorized=True), f(t, y) their time derivatives

            dj/dt = -(j x grad_j Phi + e x grad_e Phi) / Lambda,  de/dt = -(j x grad_e Phi + e x grad_j Phi) / Lambda

        with Phi = -value the potential energy, for each orbit with its own vectors and Lambda. Time in
        the unit of G, masses and a_out (with G = 1, a_out = 1, m0 + m1 = 1: the inner orbit's period
        at alpha = 1 is 2 pi). A state off the constraints is taken as it is (the drift measures the
        integration); e at 1, NaN or crossing orbits raise ValueError."""
        m0, m1, m2 = self._need_masses()
        alpha = self._alpha(alpha)
        a, ao, G = alpha * self.a_out, self.a_out, self.G
        # grad Phi / Lambda for each orbit: Phi = -(G/a') m1 m2 F_w, the masses cancelled by hand so
        # that a test particle (a zero mass) moves.
        if self.setting == "planetary":
            inner = -G / ao * m2 / np.sqrt(G * m0 * a)
            outer = -G / ao * m1 / np.sqrt(G * m0 * ao)
        else:
            m01, m012 = m0 + m1, m0 + m1 + m2
            inner = -G / ao * m2 * m01 / (m0 * np.sqrt(G * m01 * a))
            outer = -G / ao * m1 * m012 / (m01 * np.sqrt(G * m012 * ao))
        weights = self._weights.copy()
        weights[0] = 0.0  # a constant (<<a'/r'>> = 1): no force
        ev = self._eval

        def f(t, y):
            y = np.asarray(y, dtype=float)
            if y.shape[0] != 12 or y.ndim not in (1, 2):
                raise ValueError("y must have shape (12,) or (12, k): e, j, e_out, j_out")
            Y = np.ascontiguousarray(y.reshape(12, -1).T)
            _finite("y", Y)
            V = Y.reshape(-1, 4, 3)  # e, j, e', j' of each state
            ee = np.einsum("pkc,pkc->pk", V, V)
            _check_orbits(np.full(len(Y), alpha), np.sqrt(ee[:, 0]), np.sqrt(ee[:, 2]))
            _, g = ev.valgrad(weights, np.full(len(Y), alpha), V[:, 0], V[:, 1], V[:, 2], V[:, 3], True)
            # grad Phi / Lambda (the factors carry the sign of Phi = -R), then both equations of both
            # orbits in one cross product: de = -(j x G_e + e x G_j), dj = -(j x G_j + e x G_e).
            G = g.reshape(-1, 4, 3) * np.array([inner, inner, outer, outer])[None, :, None]
            A = V[:, [1, 0, 1, 0, 3, 2, 3, 2]]
            B = G[:, [0, 1, 1, 0, 2, 3, 3, 2]]
            c = np.cross(A, B)
            dy = -(c[:, 0::2] + c[:, 1::2])  # de, dj, de', dj'
            return dy.reshape(-1, 12).T.reshape(y.shape)

        return f

    def state(self, e, i, Omega, omega, e_out, i_out, Omega_out, omega_out):
        """The 12 components (e, j, e_out, j_out) of the state of rates from the elements of both orbits
        (angles in radians), shape (12,) for scalars, (12, N) for arrays."""
        cols = np.broadcast_arrays(*[np.asarray(v, dtype=float) for v in
                                     (e, i, Omega, omega, e_out, i_out, Omega_out, omega_out)])
        x = np.stack([np.ravel(c) for c in cols], axis=1)
        for k, name in enumerate(ELEMENTS[1:]):
            _finite(name, x[:, k])
        for name, ee in (("e", x[:, 0]), ("e_out", x[:, 4])):
            if np.any(~((ee >= 0) & (ee < 1))):
                raise ValueError("%s must lie in [0, 1)" % name)
        P, _, n = _orientation(x[:, 1], x[:, 2], x[:, 3])
        Po, _, no = _orientation(x[:, 5], x[:, 6], x[:, 7])
        y = np.concatenate([x[:, [0]] * P, np.sqrt(1 - x[:, [0]] ** 2) * n,
                            x[:, [4]] * Po, np.sqrt(1 - x[:, [4]] ** 2) * no], axis=1).T
        return y[:, 0] if all(np.ndim(v) == 0 for v in (e, i, Omega, omega, e_out, i_out, Omega_out, omega_out)) else y

    def elements(self, y):
        """The elements of states y ((12,) or (12, k), as rates integrates them): a dict of e, i, Omega,
        omega, e_out, i_out, Omega_out, omega_out (angles in radians, in the ranges [0, pi] for i and
        (-pi, pi] for the others) and i_mutual, the angle between the orbit normals. Where i is 0 or
        pi (no node) Omega is 0, where e is 0 (no pericentre) omega is."""
        y = np.asarray(y, dtype=float)
        if y.shape[0] != 12 or y.ndim not in (1, 2):
            raise ValueError("y must have shape (12,) or (12, k): e, j, e_out, j_out")
        out = {}
        for suffix, k in (("", 0), ("_out", 6)):
            e, j = y[k:k + 3], y[k + 3:k + 6]
            n = j / np.linalg.norm(j, axis=0)
            Omega = np.arctan2(n[0], -n[1])
            node = np.stack([np.cos(Omega), np.sin(Omega), np.zeros_like(Omega)])
            out["e" + suffix] = np.linalg.norm(e, axis=0)
            out["i" + suffix] = np.arccos(np.clip(n[2], -1, 1))
            out["Omega" + suffix] = Omega
            out["omega" + suffix] = np.arctan2(np.sum(e * np.cross(n, node, axis=0), axis=0), np.sum(e * node, axis=0))
            out["n" + suffix] = n
        out["i_mutual"] = np.arccos(np.clip(np.sum(out.pop("n") * out.pop("n_out"), axis=0), -1, 1))
        return out

    def energy(self, alpha, y):
        """The potential energy Phi = -value of states y ((12,) or (12, k)) at alpha: conserved by rates."""
        y = np.asarray(y, dtype=float)
        Y = y.reshape(12, -1).T
        v, _ = self._valgrad(Points(np.full(len(Y), self._alpha(alpha)), *(np.ascontiguousarray(Y[:, k:k + 3])
                                                                          for k in (0, 3, 6, 9))),
                             self.mass_factors, False)
        v = -v * self._scale()
        return v[0] if y.ndim == 1 else v

    def angular_momentum(self, alpha, y):
        """The total angular momentum Lambda j + Lambda_out j_out of states y: conserved by rates."""
        L, Lo = self.Lambda(alpha)
        y = np.asarray(y, dtype=float)
        return L * y[3:6] + Lo * y[9:12]

    @property
    def forms(self):
        """The vector forms, one a degree n = 0..degree: term n = alpha^n (1 - e'^2)^(-(2n-1)/2) Q_n (no
        prefactor for n = 0, Q_0 = 1: <<a'/r'>> = 1; Q_1 is empty), Q_n a
        tuple of (C, (P0..P5)), C a fractions.Fraction, the term C e^(2 P0) e'^P1 (e.u')^P2 (e.n')^P3
        (j.u')^P4 (j.n')^P5 (variables FORM_VARIABLES)."""
        if self._forms is None:
            self._forms = tuple(tuple((fractions.Fraction(c), tuple(p)) for c, p in q)
                                for q in _secular.forms(self.degree))
        return self._forms

    @property
    def dot_forms(self):
        """The same terms in the scalar products: term n = alpha^n sum C (e.e)^P0 (e.e')^P1 (e.j')^P2
        (j.e')^P3 (j.j')^P4 (e'.e')^P5 |j'|^-P6 (variables DOT_VARIABLES), one tuple of (C, (P0..P6)) a
        degree."""
        if self._dot_forms is None:
            self._dot_forms = tuple(tuple((fractions.Fraction(c), tuple(p)) for c, p in q)
                                    for q in _secular.dot_forms(self.degree))
        return self._dot_forms

    def sympy(self, n=None, dot=False):
        """Term n (the sum of all degrees for None) as a SymPy expression, exact: in alpha and
        FORM_VARIABLES (e, e_out, e_u_out = e.u', e_n_out = e.n', j_u_out, j_n_out), or with dot=True in
        alpha and DOT_VARIABLES. SymPy is imported only here."""
        import sympy

        degrees = range(self.degree + 1) if n is None else [self._degree_of(n)]
        alpha = sympy.Symbol("alpha", positive=True)
        names = DOT_VARIABLES if dot else FORM_VARIABLES
        s = sympy.symbols(names, real=True)
        total = sympy.Integer(0)
        for k in degrees:
            if dot:
                q = sum(sympy.Rational(c.numerator, c.denominator) *
                        s[0] ** p[0] * s[1] ** p[1] * s[2] ** p[2] * s[3] ** p[3] * s[4] ** p[4] * s[5] ** p[5] *
                        s[6] ** -p[6] for c, p in self.dot_forms[k])
                total += alpha ** k * q
            else:
                q = sum(sympy.Rational(c.numerator, c.denominator) *
                        s[0] ** (2 * p[0]) * s[1] ** p[1] * s[2] ** p[2] * s[3] ** p[3] * s[4] ** p[4] * s[5] ** p[5]
                        for c, p in self.forms[k])
                total += alpha ** k * (1 - s[1] ** 2) ** sympy.Rational(-_secular.jpower(k), 2) * q
        return total

    def _degree_of(self, n):
        if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or not 0 <= n <= self.degree:
            raise ValueError("n must be a degree in 0..%d, not %r" % (self.degree, n))
        return int(n)


def secular(degree=20, setting="planetary", masses=None, G=1.0, a_out=1.0):
    """The secular part of a'/Delta to degree `degree` (0..disturb.secular_max_degree()), exact in e, e'
    and the inclinations, as a Secular: value, gradient, terms, forms, sympy, rates, state.

    setting "planetary": masses (m0, m1, m2) = the central body and the inner and outer bodies that
    orbit it; the mass factor is m1 m2 at every degree (R = G m1 m2/a' <<a'/Delta>>), Lambda = m sqrt(G m0 a).
    setting "hierarchical" (Jacobi coordinates): the inner binary m0, m1 and the outer body m2; degree n
    carries m0 m1 (m0^(n-1) - (-m1)^(n-1)) / (m0 + m1)^n m2 (m1 = 0: a test particle about m0).
    masses=None: no mass factor (with G = a_out = 1, value is <<a'/Delta>>), no equations of motion.
    Units: G (default 1), the masses' unit and the length of a_out (default 1); times follow from them."""
    return Secular(degree, setting, masses, G, a_out)
