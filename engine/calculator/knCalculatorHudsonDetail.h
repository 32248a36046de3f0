#pragma once
// Helpers shared by the partition-table and Hudson's-method files of the
// calculator: the cut rule and its odometer on plain arrays, the segment
// records of a configuration, and a 2 x 2 quadratic form.

#include <Eigen/Core>
#include <cstdint>
#include <vector>

#include "engine/calculator/knFitSettings.h"
#include "engine/calculator/knUpperTriangularMatrix.h"


namespace knhudson {

// Room of the nine-digit join-type enumeration.
constexpr int32_t kMaxK = 9;

// The cut rule. Segment s holds observations J_(s-1) + 1 .. J_s. A
// trendknot on an observation belongs to both segments it joins, so the
// rule counts the observations from trendknot to trendknot with both ends
// included when they sit on observations: the first and the last segment
// need `first` (NV_MIN_OBS_END + 1), the others `step`. A cut whose
// segments already hold that many admits every join; a shorter segment
// (down to `minStep` observations of its own in the middle, `lowest` at the
// ends) only with a trendknot on a neighbouring observation
// (SegmentLongEnough, FirstJoinAdmitted, LastJoinAdmitted). So the joins
// admitted are those of the distance rule whose segments can each keep two
// observations of their own (their lines); Hudsons fits the others
// directly (ShortPlacements).
struct CutRule {
  int32_t n = 0;        // observations
  int32_t nEnd = 0;     // NV_MIN_OBS_END
  int32_t first = 0;    // NV_MIN_OBS_END + 1, at least 2
  int32_t lowest = 0;   // smallest J_1 and n - J_K: NV_MIN_OBS_END, at least 2
  int32_t step = 0;     // NV_MIN_OBS_BETWEEN + 2
  int32_t minStep = 0;  // smallest J_(i+1) - J_i: NV_MIN_OBS_BETWEEN, at least 2
};

CutRule CutRuleOf(const knFitSettings& fs, int32_t n);
// J_i = lowest + (i - 1) minStep; false when that cut leaves the last
// segment too short (no configuration at all).
bool FirstCut(const CutRule& r, int32_t K, int32_t* J);
bool NextCut(const CutRule& r, int32_t K, int32_t* J);

// Whether the segment between trendknots i - 1 and i (0-based, i >= 1)
// holds enough observations with the join types t (2: trendknot on x_Ji,
// the last observation of the segment before it; 3: on x_(Ji+1), the first
// of the segment after it).
inline bool SegmentLongEnough(const CutRule& r, const int32_t* J, const int32_t* t, int32_t i) {
  const int32_t count = J[i] - J[i - 1] + (t[i - 1] == 2 ? 1 : 0) + (t[i] == 3 ? 1 : 0);
  return count >= r.step;
}

// Whether the first trendknot (join type t[0]) keeps NV_MIN_OBS_END
// observations before it, and the last (t[K - 1]) as many after it.
inline bool FirstJoinAdmitted(const CutRule& r, const int32_t* J, const int32_t* t) {
  return J[0] + (t[0] == 3 ? 1 : 0) >= r.nEnd + 1;
}
inline bool LastJoinAdmitted(const CutRule& r, int32_t K, const int32_t* J, const int32_t* t) {
  return J[K - 1] + (t[K - 1] == 2 ? 0 : 1) <= r.n - r.nEnd;
}

// A cut whose first segment owns only NV_MIN_OBS_END observations admits
// just a trendknot on the next observation; the cut one observation later
// gives the same placements with that trendknot on its last observation,
// unless the second segment then keeps too few of its own. Likewise at the
// end. Such cuts add nothing: the enumeration skips them.
inline bool CutAddsNoPlacement(const CutRule& r, int32_t K, const int32_t* J) {
  if (K < 1) return false;
  if (J[0] < r.first && (K == 1 || J[1] - J[0] > r.minStep)) return true;
  return J[K - 1] > r.n - r.first && (K == 1 || J[K - 1] - J[K - 2] > r.minStep);
}

// Join types Hudsons tries at trendknot i of cut J: 3 (a trendknot on the
// next observation as well) only where the following segment is too short
// to be cut one observation later, else 2.
inline int32_t JoinTypesAt(const CutRule& r, int32_t K, const int32_t* J, int32_t i) {
  const int32_t a = J[i] + 1;
  const int32_t b = i + 1 < K ? J[i + 1] : r.n;
  return (i + 1 < K ? b - a <= r.step : r.n - a <= r.nEnd + 1) ? 3 : 2;
}

// Sites of trendknots: code 2a a trendknot on observation a, code 2j + 1
// one inside the gap (x_j, x_(j+1)). SiteLo is the first observation at or
// after the site, SiteHi the last at or before it.
inline int32_t SiteLo(int32_t code) { return (code + 1) / 2; }
inline int32_t SiteHi(int32_t code) { return code / 2; }

// The distance rule on sites (ascending codes): NV_MIN_OBS_END + 1
// observations from the first observation to the first trendknot and from
// the last trendknot to the last observation, NV_MIN_OBS_BETWEEN + 2 from
// one trendknot to the next, closed ranges (an observation on a trendknot
// counts for both sides).
inline bool DistanceRuleAdmits(const CutRule& r, int32_t K, const int32_t* site) {
  if (K < 1) return true;
  if (SiteHi(site[0]) < r.nEnd + 1 || r.n - SiteLo(site[K - 1]) + 1 < r.nEnd + 1) return false;
  for (int32_t i = 1; i < K; ++i)
    if (SiteHi(site[i]) - SiteLo(site[i - 1]) + 1 < r.step) return false;
  return true;
}

// Placements of the distance rule with a trendknot inside a gap that no
// cut whose segments each own two observations represents (a trendknot on
// observation a ends a cut at a - 1 or a, one in gap j at j): with no
// observation kept between trendknots, chains such as two trendknots on
// neighbouring observations and a third in the gap after the next one.
// Their segments' own lines do not exist, so Hudsons fits them directly.
// Placements with every trendknot on an observation are left to the grid
// search. Appends K site codes per placement, in lexicographic order.
void ShortPlacements(const CutRule& r, int32_t K, std::vector<int16_t>& out);

// Whether every segment of J holds the observations of its own that free
// joins need (`step` in the middle, `first` at the ends).
inline bool CutAdmitsEveryJoin(const CutRule& r, int32_t K, const int32_t* J) {
  if (K > 0 && (J[0] < r.first || J[K - 1] > r.n - r.first)) return false;
  for (int32_t i = 1; i < K; ++i)
    if (J[i] - J[i - 1] < r.step) return false;
  return true;
}

// seg[s] = the record of segment s + 1 of cut J: observations a .. b with
// a = J_s + 1 (1 for the first), b = J_(s+1) (n for the last).
inline void Segments(const knUpperTriangularMatrix& table, int32_t n, int32_t K, const int32_t* J,
                     const knPartition** seg) {
  int32_t a = 1;
  for (int32_t s = 0; s <= K; ++s) {
    const int32_t b = s < K ? J[s] : n;
    seg[s] = &table.GetPartition(a, b);
    a = b + 1;
  }
}

// (u1, u2) A (v1, v2)'.
inline double QuadForm(const Eigen::Matrix2d& A, double u1, double u2, double v1, double v2) {
  return u1 * (A(0, 0) * v1 + A(0, 1) * v2) + u2 * (A(1, 0) * v1 + A(1, 1) * v2);
}

}  // namespace knhudson

namespace knhudson {

// The constrained adjustment of one join-type combination on plain arrays
// (the fast form of knCalculator::AdjustBetas, which is its reference).
// K trendknots; seg the K + 1 segment records; tri the Q record's
// tridiagonal C S C' (diagonal, then sub-diagonal); xStar the join
// locations; t the join types (1 free, 2 at x_Ji, 3 at x_(Ji+1)); theta the
// 2K + 2 stacked segment lines (intercept, slope per segment).
// Writes thetaOut = theta - S Cr' D^-1 Cr theta (theta itself when the rise
// is 0) and returns the rise Cr theta' D^-1 Cr theta.
double AdjustFast(int32_t K, const knPartition* const* seg, const double* tri, const double* xStar,
                  const int32_t* t, const double* theta, double* thetaOut);

}  // namespace knhudson
