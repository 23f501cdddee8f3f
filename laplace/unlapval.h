// Laplace coefficients b_s^(j)(alpha) = (1/pi) int_0^2pi cos(j psi) (1 - 2 alpha cos psi + alpha^2)^-s dpsi
// and their derivatives, in 80-bit long double, to about one unit in the last place for 0 <= alpha < 1.
//
// Method: the hypergeometric series, differentiated term by term,
//   alpha^k D^k b_s^(j) = 2 sum_n (s)_n (s)_(n+j) / (n! (n+j)!) (2n+j)!/(2n+j-k)! alpha^(2n+j),
// whose terms are all positive, so no digit is lost to cancellation (the recurrences in j and the
// derivative rule D b_s = s (b_(s+1)^(j-1) - 2 alpha b_(s+1)^(j) + b_(s+1)^(j+1)) subtract nearly equal
// numbers as alpha -> 1, and the forward recurrence in j is unstable). Each term follows from the last
// by the exact integer ratio (2s + 2n)(2s + 2n + 2j) / (4 (n + 1)(n + 1 + j)) and alpha^2; terms,
// weights and sums are carried as unevaluated pairs of long doubles (about 128 bits), so the long
// sums near alpha = 1 (thousands of terms at alpha = 0.99) round once, at the end. The sum stops when
// the tail, bounded by a geometric series with the largest remaining term ratio, falls below 2^-68
// of the sum.
// References: Murray and Dermott, Solar System Dynamics, eq. 6.68-6.70; Brouwer and Clemence ch. 15.
#pragma once
#include <vector>

// The most terms a series may take: past them it is a fault.
inline constexpr long LAPLACEMAXTERMS = 100000000L;

// The alpha above which the series of b_(1/2)^(0), which every table of values sums, cannot end within
// LAPLACEMAXTERMS terms. Its terms are 2 ((1/2)_n / n!)^2 alpha^(2n), between 2 alpha^(2n) / (pi (n + 1))
// and 2 alpha^(2n) / (pi n) (Gautschi's inequality), so its sum is below 2 (1 - ln(1 - alpha^2) / pi),
// and the tail rule (the next term over 1 - alpha^2 at most 2^-68 of the sum) cannot hold before
// 2 alpha^(2n+2) / (pi (n + 2) (1 - alpha^2)) falls below 2^-68 of that. About 0.99999980.
long double LAPLACEALPHAMAX();
// The fewest terms that series can take at ALPHA (0 < ALPHA < 1) by the same bounds; past
// LAPLACEMAXTERMS from LAPLACEALPHAMAX on.
long LAPLACEFEWESTTERMS(long double ALPHA);

// alpha^k D^k b_s^(j)(alpha) for k = 0 .. KMAX, s = TWOS/2 (TWOS odd, positive), any integer J
// (b^(-j) = b^(j)), 0 <= ALPHA < 1.
std::vector<long double> LAPLACEDERIVS(int TWOS, int J, long double ALPHA, int KMAX);

// The same into OUT[0 .. KMAX], allocating nothing; returns the number of series terms summed.
long LAPLACEDERIVSINTO(int TWOS, int J, long double ALPHA, int KMAX, long double *OUT);
// The same by the plain loop, every stop test in full: the reference of LAPLACEDERIVSINTO's bits and
// terms (the tests).
long LAPLACEDERIVSPLAIN(int TWOS, int J, long double ALPHA, int KMAX, long double *OUT);

// b_s^(j)(alpha) alone.
long double LAPLACEB(int TWOS, int J, long double ALPHA);

// The number of series terms LAPLACEDERIVS sums for these arguments (for the accuracy notes).
long LAPLACETERMS(int TWOS, int J, long double ALPHA, int KMAX);
