// cos H of the two orbits and the powers of Psi = cos H - cos psi, psi = theta - theta', as exact
// Laurent polynomials in Y = e^(i theta), Y' = e^(i theta'), W = e^(i Omega), W' = e^(i Omega') with
// polynomial coefficients in sigma = sin(I/2), sigma' = sin(I'/2).
//
// From the unit radius vector c^2 (cos theta, sin theta, 0) + sigma^2 (cos(2 Omega - theta),
// sin(2 Omega - theta), 0) + (0, 0, 2 sigma c sin(theta - Omega)), c = cos(I/2):
//   cos H = c^2 c'^2 cos psi + sigma^2 c'^2 cos(theta + theta' - 2 Omega) + c^2 sigma'^2 cos(theta + theta' - 2 Omega')
//         + sigma^2 sigma'^2 cos(psi - 2 Omega + 2 Omega') + 4 sigma sigma' c c' sin(theta - Omega) sin(theta' - Omega'),
// with c c' = sqrt((1 - sigma^2)(1 - sigma'^2)) expanded in even powers: exact to the cut in sigma,
// sigma' (Psi is of order 2 in them, so Psi^i starts at order 2i).
#pragma once
#include <gmpxx.h>

#include <array>
#include <map>
#include <vector>

// The powers of one monomial: sigma, sigma', Y, Y', W, W'.
using TPSIKEY = std::array<int, 6>;
using TPSIPOLY = std::map<TPSIKEY, mpq_class>;

// cos H to total order NMAX in sigma, sigma'.
TPSIPOLY COSHPOLY(int NMAX);

// Psi^0 .. Psi^(NMAX/2), each cut at total order NMAX in sigma, sigma'.
std::vector<TPSIPOLY> PSIPOWERS(int NMAX);
