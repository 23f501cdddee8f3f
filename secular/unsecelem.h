// The secular forms in the classical elements: powers of e, e', sin i, cos i, sin i', cos i' and the
// cosines of integer combinations of omega, Omega, omega', Omega' (the orientation of unsecpoint.h:
// Omega the node on the x axis of the reference plane, omega from the node, i from the z axis), exact;
// and the same forms expanded in e, e', sigma = sin(i/2), sigma' to a total power, in the angles of
// disturb-laplace (varpi = omega + Omega, Omega), for the comparison with its secular families.
//
// Each direction cosine of the vector form is a trigonometric polynomial in the elements:
//   u' = P' and n' of the outer orbit, P and n of the inner (unsecpoint.h), with
//   P = (cos O cos w - sin O sin w cos i, sin O cos w + cos O sin w cos i, sin w sin i),
//   n = (sin O sin i, -cos O sin i, cos i),
// so e.u' = e P.P', e.n' = e P.n', j.u' = sqrt(1 - e^2) n.P', j.n' = sqrt(1 - e^2) n.n'; j enters in even
// powers, so sqrt(1 - e^2) squared. Products are taken in exponentials e^(i angle) with Gaussian
// rational coefficients; the result is real, a sum of cosines (checked: every sine part cancels).
#pragma once
#include <gmpxx.h>

#include <functional>

#include <string>
#include <vector>

#include "secular/unsecform.h"

// One term of an element form: C e^P0 e'^P1 (sin i)^P2 (cos i)^P3 (sin i')^P4 (cos i')^P5
// cos(J0 omega + J1 Omega + J2 omega' + J3 Omega'), the first non-zero of J positive.
struct TELEMTERM {
    mpq_class C;
    int P[6];
    int J[4];
};

// Q_n in the elements (the prefactor alpha^n (1 - e'^2)^-(2n-1)/2 stays apart, as in the vector form),
// canonical: cos i and cos i' to the power 0 or 1 (cos^2 = 1 - sin^2), Omega and Omega' only as
// Omega - Omega' (J3 = -J1), each term once, in the order of (P, J).
std::vector<TELEMTERM> SECELEMFORM(const std::vector<TSECTERM> &Q);
// The same terms handed to TERM one by one in that order, none held.
void SECELEMEACH(const std::vector<TSECTERM> &Q, const std::function<void(const TELEMTERM &)> &TERM);

// One term of a series form: C e^P0 sigma^P1 e'^P2 sigma'^P3 cos(J0 varpi' + J1 varpi + J2 Omega' +
// J3 Omega) (disturb-laplace's powers and shape), canonical as there.
struct TSERIESTERM {
    mpq_class C;
    int P[4];
    int J[4];
};

// The whole term of degree n (prefactor included) expanded to total power PMAX in e, sigma, e', sigma'
// (SIN: in s = sin i, s' = sin i' instead of sigma, sigma').
std::vector<TSERIESTERM> SECSERIES(const std::vector<TSECTERM> &Q, int n, int PMAX, bool SIN = false);
