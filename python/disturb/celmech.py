"""The bridge to celmech's keys: a family or a cosine of a'/Delta keyed as celmech keys the
coefficients of its disturbing function, ((k1, .., k6), (nu1, .., nu4)).

k1..k6 are the multipliers of lambda', lambda, varpi, varpi', Omega, Omega' (the collector's j1..j6
in another order: lambda', lambda, varpi', varpi, Omega', Omega), and the powers are
e^(|k3| + 2 nu3) e'^(|k4| + 2 nu4) sigma^(|k5| + 2 nu1) sigma'^(|k6| + 2 nu2), sigma = sin(I/2).
The values are those of celmech's df_coefficient_Ctilde: the coefficients of a'/Delta in the
orbital elements e, sigma, e', sigma' at alpha = a/a'. They are not celmech's df_coefficient_C,
whose coefficients are in the canonical variables (they differ from total power 3 on).
"""

import numpy as np

#: Where celmech's k1..k6 (lambda', lambda, varpi, varpi', Omega, Omega') stand among j1..j6.
KFROMJ = (0, 1, 3, 2, 5, 4)


def key(powers, multipliers):
    """celmech's key ((k1..k6), (nu1..nu4)) of the family of POWERS (e, sigma, e', sigma') and
    MULTIPLIERS j1..j6 (lambda', lambda, varpi', varpi, Omega', Omega)."""
    p = [int(x) for x in powers]
    k = tuple(int(multipliers[j]) for j in KFROMJ)
    nu = ((p[1] - abs(k[4])) // 2, (p[3] - abs(k[5])) // 2, (p[0] - abs(k[2])) // 2, (p[2] - abs(k[3])) // 2)
    return k, nu


def refuse_sin(sigma, what):
    if not sigma:
        raise ValueError("celmech's coefficients are in sigma = sin(I/2): %s in s = sin I has no celmech key "
                         "(use sigma=True)" % what)


def families(fams, alpha=None):
    """{key: Family} for the cosine families of FAMS, or {key: A(alpha)} (numpy.longdouble) at ALPHA."""
    refuse_sin(fams.sigma, "a collection")
    chosen = [f for f in fams if f.type == "C"]
    if alpha is None:
        return {key(f.powers, f.arguments): f for f in chosen}
    return {key(f.powers, f.arguments): f.value(alpha) for f in chosen}
