"""Checks of what a caller passes, as strict as the programs' command lines: each refusal a ValueError
naming the argument (and, for points, the first bad point and element)."""

import numbers

import numpy as np

#: Where a family's polynomial in alpha = a/a' and its error figures are meant: 0 < alpha < 1.
ALPHA_DOMAIN = "0 < alpha < 1"


def whole(value, name, lo=None, hi=None):
    """VALUE as an int when it is a whole number (an int, a numpy integer, or a float or text that is
    one exactly), in lo..hi; else ValueError naming NAME. A bool is no number here."""
    v = None
    if isinstance(value, (bool, np.bool_)):
        v = None
    elif isinstance(value, numbers.Integral):
        v = int(value)
    elif isinstance(value, str):
        t = value.strip()
        body = t[1:] if t[:1] in "+-" else t
        if body.isdigit() and body.isascii():
            v = int(t)
    elif isinstance(value, numbers.Real) and np.isfinite(value) and float(value).is_integer():
        v = int(value)
    if v is None:
        raise ValueError("%s must be a whole number, not %r" % (name, value))
    if (lo is not None and v < lo) or (hi is not None and v > hi):
        raise ValueError("%s must be a whole number in %s..%s, not %d" % (name, lo, hi, v))
    return v


def multipliers(argument, name="argument"):
    """Six multipliers j1..j6 (a sequence of six whole numbers, or the command line's text "2 -1 0 -1 0 0")
    in canonical sign (the first non-zero one positive, as the collector keys its families)."""
    if isinstance(argument, str):
        items = argument.split()
    else:
        try:
            items = list(argument)
        except TypeError:
            raise ValueError("%s must be six whole numbers (a tuple or a text \"j1 .. j6\"), not %r"
                             % (name, argument)) from None
    if len(items) != 6:
        raise ValueError("%s: six multipliers of lambda_out, lambda, varpi_out, varpi, Omega_out, Omega wanted, "
                         "%d given (%r)" % (name, len(items), argument))
    js = [whole(j, "%s[%d]" % (name, i), -255, 255) for i, j in enumerate(items)]
    for j in js:
        if j != 0:
            if j < 0:
                js = [-x for x in js]
            break
    return tuple(js)


def alphas(alpha, name="alpha"):
    """ALPHA (a number or an array of them) as numpy.longdouble, every one finite with 0 < alpha < 1;
    else ValueError naming the first bad one."""
    try:
        x = np.asarray(alpha, dtype=np.longdouble)
    except (TypeError, ValueError):
        raise ValueError("%s must be a number or an array of numbers with %s, not %r"
                         % (name, ALPHA_DOMAIN, alpha)) from None
    with np.errstate(invalid="ignore"):
        bad = ~((x > 0) & (x < 1))
    if np.any(bad):
        flat = np.flatnonzero(bad)[0]
        where = "" if x.ndim == 0 else " (item %d)" % flat
        raise ValueError("%s must satisfy %s, not %s%s" % (name, ALPHA_DOMAIN, shown(np.ravel(x)[flat]), where))
    return x


def shown(v):
    """A number as a message shows it: shortest digits, "0.5", "1e+2000", "nan"."""
    v = np.longdouble(v)
    if not np.isfinite(v):
        return str(float(v))
    if v == 0 or 1e-6 <= abs(v) < 1e16:
        return np.format_float_positional(v, unique=True, trim="-")
    return np.format_float_scientific(v, unique=True, trim="-")


#: The elements of a point whose domain is [0, 1): e, s of each body (indices in disturb.ELEMENTS).
_UNIT = (0, 1, 6, 7)
_A, _A_OUT = 2, 8


def domain(x, names):
    """Refuses (ValueError) the first point of the (N, 12) array X outside the expansion's domain: every
    element finite, e, s, e_out, s_out in [0, 1), a > 0 and a_out > a. NAMES are the twelve elements."""
    with np.errstate(invalid="ignore"):
        finite = np.isfinite(x)
        unit = (x[:, _UNIT] >= 0) & (x[:, _UNIT] < 1)
        apos = x[:, _A] > 0
        aout = x[:, _A_OUT] > x[:, _A]
    ok = finite.all(axis=1) & unit.all(axis=1) & apos & aout
    if ok.all():
        return
    p = int(np.flatnonzero(~ok)[0])
    if not finite[p].all():
        i = int(np.flatnonzero(~finite[p])[0])
        why = "%s = %s is not finite" % (names[i], shown(x[p, i]))
    elif not unit[p].all():
        i = _UNIT[int(np.flatnonzero(~unit[p])[0])]
        why = "%s = %s is outside [0, 1)" % (names[i], shown(x[p, i]))
    elif not apos[p]:
        why = "%s = %s is not positive" % (names[_A], shown(x[p, _A]))
    else:
        why = "%s = %s is not above %s = %s" % (names[_A_OUT], shown(x[p, _A_OUT]), names[_A], shown(x[p, _A]))
    raise ValueError("point %d: %s (the expansion holds for e, s, e_out, s_out in [0, 1), 0 < a < a_out)" % (p, why))
