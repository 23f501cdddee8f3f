// The coefficient test: along complex rays (e, s, e', s') = t D the part of a series of total power p
// must be the Taylor coefficient F_p of its function, which discrete Cauchy integrals give from the
// function alone; every order of every file is compared down to the amplitude cut.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/unexact.h"
#include "store/unalltyp.h"

// A ray: directions D[0..3] of e, s, e', s' of modulus one, and the angles l, g, h, l', g', h' (real).
// a = a' = 1 on every ray: the power of a and a' is fixed in a file, so nothing is lost, and a high
// degree is not scaled away by (a/a')^n.
struct TCHKRAY {
    TCPLX D[4];
    long double ARG[6];
};

// N rays from SEED: phases and angles uniform in [0, 2 pi), the same on every platform.
std::vector<TCHKRAY> CHKRAYS(int N, uint64_t SEED);

// The parts S_0 .. S_N of T[0..M-1] on the ray: S[p] = sum over the terms of total power p in e, s, e',
// s' of AMP D^MEC cos or sin(MAR . ARG). Terms above N are left out (the structural check names them).
void SERIESPARTS(const TROWVAR *T, int32_t M, const TCHKRAY &Y, int N, TCPLX *S);

// The function of one file: prefix, degree and the order up to which its coefficients are wanted.
struct TCHKFUNC {
    std::string PREFIX;
    int N, ORDER;
};

// The functions FUNCS at one complex geometry G, into V (one value per function): the powers of r/r'
// and the Legendre recurrence once for all degrees up to NMAX (the largest N of FUNCS), in PEC and POL.
void FUNCVALUES(const TGEOM<TCPLX> &G, const std::vector<TCHKFUNC> &FUNCS, int NMAX, std::vector<TCPLX> &PEC,
                std::vector<TCPLX> &POL, std::vector<TCPLX> &V);

// The Taylor coefficients of one function along one ray, with the error estimate of each.
struct TTAYLOR {
    std::vector<TCPLX> C;          // F_p, p = 0..ORDER
    std::vector<long double> ERR;  // bound estimate of |computed F_p - F_p|: aliasing plus rounding
    std::vector<long double> RHO;  // the radius each F_p was taken on
};

// The circles: K points each, radii RADII (the candidates) and a wider circle RTAIL whose largest |F|
// bounds the aliased coefficients F_(p+K) by Cauchy's estimate.
inline constexpr int CAUCHYK = 128;
extern const std::vector<long double> RADII;
inline constexpr long double RTAIL = 0.55L;

// The relative rounding of one value of the function of degree n on a circle: a few units of the 64-bit
// mantissa per step of the Legendre recurrence and of the power (r/r')^n, and the Kepler solution.
long double FUNCROUNDING(int n);

// F_p along ray Y for the function of every file (one solution of Kepler's equation per point
// serves all): each p is taken on the candidate radius whose estimate, rounding
// FUNCROUNDING(n) max|F|/rho^p plus aliasing 2 max|F on RTAIL| RTAIL^-p q^K/(1 - q^K),
// q = rho/RTAIL, is least.
std::vector<TTAYLOR> EXACTPARTS(const TCHKRAY &Y, const std::vector<TCHKFUNC> &FUNCS);

// The same for one function F(t) of the ray parameter, given as a callable, for the tests.
TTAYLOR TAYLORBYCAUCHY(const std::function<TCPLX(TCPLX)> &F, int ORDER, long double ROUNDREL);

// The tolerance of part p of a file, in three pieces, and the verdict of the whole file.
struct TCOEFFERR {
    std::vector<long double> ERR;    // per p: the largest |S_p - F_p| over the rays
    std::vector<long double> TOL;    // per p: the tolerance at the ray where the ratio is worst
    std::vector<long double> ROUND;  // per p: rounding of the amplitudes, RNDAMP sum |AMP| of power p
    std::vector<long double> CUT;    // per p: what the amplitude cut may have removed (CUTALLOWANCE)
    int WORSTP;                      // the p of the largest ratio ERR/TOL
    long double RATIO;               // that ratio
    long double FLOOR;               // the largest tolerance over p: the least change every part shows
    bool PASS;                       // RATIO <= 1
};

// What the rounding of a file's amplitudes may move a part: 17 printed digits (half a unit of the 17th
// is 5e-17 relative) and the extended-precision sums of the run behind them, allowed 1e-16 in all.
inline constexpr long double RNDAMP = 1e-16L;

// The terms of T[0..M-1] within 10^4 times the cut CUT, by total power 0..N: where a product keeps such
// terms at power q, it held about as many just below the cut (amplitudes spread over the decades), and
// dropped them; those below sum to about CUT times the count of one decade, a quarter of this one.
std::vector<long long> NEARCUT(const TROWVAR *T, int32_t M, int N, long double CUT);

// What the amplitude cut CUT may have removed from part p of a file of degree n, whose parts have the
// magnitude sums L1[0..p] (sum of |AMP| by total power). Each of the n + 1 products of its chain drops
// its residues (one cut allowed for them); the products before the file's own dropped about INPUT[q]
// real terms of power q of at most CUT each (the most that a file of the chain before it holds within
// 10^4 cuts), which reach part p multiplied by the part p - q of the factors that follow, for which the
// file's own part p - q relative to its part 0 stands; its own product dropped about OWN[p] at power p:
//   CUT ((n + 1) (1 + sum over q <= p of INPUT[q] L1[p - q] / L1[0]) + OWN[p]).
long double CUTALLOWANCE(const std::vector<long double> &L1, const std::vector<long long> &INPUT,
                         const std::vector<long long> &OWN, int n, int p, long double CUT);

// The chain before a file of prefix S and degree n: pec and pol files of lower degree and those of degree
// 1 (which show the products before them: the ratio r/r', the direction cosines in cos H), and for puf
// both factors of its own degree and below. The largest NEARCUT over those of FILES (S, n, NEAR each).
struct TNEARFILE {
    std::string PREFIX;
    int N;
    std::vector<long long> NEAR;
};
std::vector<long long> CHAININPUT(const std::string &S, int n, int ORDER, const std::vector<TNEARFILE> &FILES);

// The coefficient test of the file T[0..M-1] whose function is FUNC, on the rays (TAY[r] the
// coefficients of its function on ray r), for the cut CUT and the terms near it in the chain
// before the file (CHAININPUT).
TCOEFFERR COEFFERR(const TCHKFUNC &FUNC, const TROWVAR *T, int32_t M, const std::vector<TCHKRAY> &RAYS,
                   const std::vector<const TTAYLOR *> &TAY, long double CUT, const std::vector<long long> &INPUT);
