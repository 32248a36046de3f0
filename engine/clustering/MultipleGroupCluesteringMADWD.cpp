// MADWD distances between the trends of neighbouring clusters, and the
// number of clusters they leave.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "engine/actions/MultipleGroupKNResults.h"
#include "engine/clustering/MultipleGroupClusterFits.h"
#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "records/PartitionInfo.h"
#include "results/knClusterMADWD.h"

namespace {

constexpr const char* kClass = "MultipleGroupCluestering";

// APC in percent of a log-scale slope s.
double apcOf(double s) { return 100.0 * (std::exp(s) - 1.0); }

}  // namespace

// Takes gaps only between consecutive rows of the same group, so values of different groups are
// never compared. The absolute value lets a group run up or down. When no group has two rows the
// result stays infinity.
double MultipleGroupCluestering::minDistBetweenPoints(const OneDimensionArray<kn::ColumnVector>& groupX) const {
  return KnWithCallpath("MultipleGroupCluestering::minDistBetweenPoints()", kClass, [&] {
    double best = std::numeric_limits<double>::infinity();
    for (int32_t g = 0; g < groupX.Size.Dimension1; ++g) {
      const kn::ColumnVector& x = groupX[g];
      for (int32_t i = 1; i < x.Nrows(); ++i) best = std::min(best, std::fabs(x(i + 1) - x(i)));
    }
    return best;
  });
}

void MultipleGroupCluestering::getDistinctX(kn::ColumnVector& distinctX,
                                            const OneDimensionArray<kn::ColumnVector>& groupX,
                                            double tolerance) const {
  KnWithCallpath("MultipleGroupCluestering::getDistinctX()", kClass, [&] {
    std::vector<double> all;
    for (int32_t g = 0; g < groupX.Size.Dimension1; ++g)
      for (int32_t i = 1; i <= groupX[g].Nrows(); ++i) all.push_back(groupX[g](i));
    std::sort(all.begin(), all.end());
    std::vector<double> kept;
    for (size_t i = 0; i < all.size(); ++i)
      if (i == 0 || all[i] - all[i - 1] > tolerance) kept.push_back(all[i]);
    distinctX.ReSize(static_cast<int32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) distinctX(static_cast<int32_t>(i) + 1) = kept[i];
  });
}

// Pairs by position only: row i of xValues must belong to distinctX(i), so the matrix needs at
// least as many rows as distinctX, in the same order, and a second column.
void MultipleGroupCluestering::GetRealXValues(const kn::ColumnVector& distinctX, const kn::Matrix& xValues,
                                              kn::ColumnVector& realX) const {
  KnWithCallpath("MultipleGroupCluestering::GetRealXValues()", kClass, [&] {
    const int32_t n = distinctX.Nrows();
    realX.ReSize(n);
    for (int32_t i = 1; i <= n; ++i) realX(i) = xValues(i, 2);
  });
}

// Walks x and tau together in one pass, so both must be ascending, and beta must hold an element
// for every knot after slopePos. Example: slope 0.02 with a change of -0.03 at knot 2000 gives an
// APC of about 2.02 before 2000 and about -1.00 from 2000 on.
void MultipleGroupCluestering::computeAPC_cvBetaDelta(const kn::ColumnVector& x, const kn::ColumnVector& tau,
                                                      const kn::ColumnVector& beta, int32_t slopePos,
                                                      double tolerance, kn::ColumnVector& apc) const {
  KnWithCallpath("MultipleGroupCluestering::computeAPC_cvBetaDelta()", kClass, [&] {
    // s = beta(slopePos) + the slope changes beta(slopePos + j) of the
    // trendknots j passed so far; APC = 100 (e^s - 1).
    double s = beta(slopePos);
    double current = apcOf(s);
    const int32_t n = x.Nrows();
    const int32_t knots = tau.Nrows();
    apc.ReSize(n);
    int32_t j = 1;
    for (int32_t i = 1; i <= n; ++i) {
      // A knot counts as passed from tolerance below it, so an x that rounding leaves just under
      // its knot still gets the new slope. The loop, rather than a single test, handles several
      // knots between two x values.
      while (j <= knots && x(i) >= tau(j) - tolerance) {
        s += beta(slopePos + j);
        current = apcOf(s);
        ++j;
      }
      apc(i) = current;
    }
  });
}

// Sets flags[i - 1] to true when no knot lies strictly within tolerance of x(i). Equal neighbours
// in tau are accepted, which matters because the caller merges the knots of two clusters. The
// tolerance must be positive, since with zero the strict comparisons match nothing, not even equal
// values.
void MultipleGroupCluestering::getX_notInTau(const kn::ColumnVector& x, const kn::ColumnVector& tau,
                                             double tolerance, OneDimensionArray<bool>& flags) const {
  KnWithCallpath("MultipleGroupCluestering::getX_notInTau()", kClass, [&] {
    const int32_t n = x.Nrows();
    const int32_t knots = tau.Nrows();
    for (int32_t i = 2; i <= n; ++i)
      if (x(i) < x(i - 1)) KnException::Generate("INTERNAL CODING ERROR: cvX not sorted in getX_notInTau", kClass);
    for (int32_t j = 2; j <= knots; ++j)
      if (tau(j) < tau(j - 1))
        KnException::Generate("INTERNAL CODING ERROR: cvTau not sorted in getX_notInTau", kClass);
    flags.initialize(n, nullptr);
    // Both ascending: the first knot that may still be near x only moves on.
    int32_t j = 1;
    for (int32_t i = 1; i <= n; ++i) {
      flags[i - 1] = true;
      while (j <= knots && tau(j) <= x(i) - tolerance) ++j;
      // Scans with its own index and leaves j in place, because the same knot may also be near the
      // next x.
      for (int32_t k = j; k <= knots && tau(k) < x(i) + tolerance; ++k)
        if (std::fabs(x(i) - tau(k)) < tolerance) flags[i - 1] = false;
    }
  });
}

// The piece weights add up to 1, so the result is a weighted mean of absolute APC differences, in
// percentage points. Example: realX 2000, 2004, 2010 with a knot at 2004 and differences 1 and 3
// gives 4/10 * 1 + 6/10 * 3 = 2.2.
double MultipleGroupCluestering::computeClusterDistPembly(const kn::ColumnVector& apcA, const kn::ColumnVector& apcB,
                                                          const OneDimensionArray<bool>& notKnot,
                                                          const kn::ColumnVector& realX) const {
  return KnWithCallpath("MultipleGroupCluestering::computeClusterDistPembly()", kClass, [&] {
    // distance = sum over the pieces between breakpoints (x_1, the trendknots,
    // x_n) of (piece length / R) * |APC_a - APC_b| at the piece's start.
    const int32_t n = realX.Nrows();
    const double range = n <= 1 ? 0.0 : realX(n) - realX(1);
    double distance = 0.0;
    // Covers no points, a single point and points without spread, and keeps the division by range
    // below defined.
    if (range <= 0.0) return distance;
    double d = std::fabs(apcA(1) - apcB(1));
    double previous = realX(1);
    for (int32_t i = 2; i <= n; ++i) {
      // Points that are not knots do not end a piece. The last point does so whatever its flag, or
      // the final stretch would be lost.
      if (i < n && notKnot[i - 1]) continue;
      // The closing piece uses the difference taken at its start, so d may be replaced only after
      // this sum.
      distance += (realX(i) - previous) / range * d;
      previous = realX(i);
      if (i < n) d = std::fabs(apcA(i) - apcB(i));
    }
    return distance;
  });
}

// Steps down from bestM until every pair of neighbouring clusters is at least eta apart. Example
// with eta 2: for M = 3 the distances 3.0 and 1.5 fail on the second pair; for M = 2 a distance of
// 2.4 passes, so the result is 2. The partition for each M is looked up in trends, not made by
// merging the failing pair.
int32_t MultipleGroupCluestering::getNclustersbyMDWDPembly(const BestPartitionTrends& trends, int32_t bestM,
                                                           const OneDimensionArray<kn::ColumnVector>& groupX,
                                                           double tolerance, knClusterMADWD* results,
                                                           const kn::Matrix& xValues, double eta) const {
  return KnWithCallpath("MultipleGroupCluestering::getNclustersbyMDWDPembly()", kClass, [&] {
    int32_t M = bestM;
    if (M < 2) return 1;
    kn::ColumnVector distinctX;
    kn::ColumnVector realX;
    getDistinctX(distinctX, groupX, tolerance);
    // Knots are located on distinctX, while the lengths of the pieces are measured on realX.
    GetRealXValues(distinctX, xValues, realX);
    while (M >= 2) {
      // Element M - 1 must hold exactly M clusters. This is checked only for the M values actually
      // reached.
      if (static_cast<int32_t>(trends.size()) < M || static_cast<int32_t>(trends[M - 1].size()) != M)
        KnException::Generatef("The trends of the best partition with %d clusters are missing.", kClass,
                               static_cast<int>(M));
      const std::vector<ClusterTrend>& clusters = trends[M - 1];
      bool allApart = true;
      for (int32_t i = 0; i + 1 < M; ++i) {
        const ClusterTrend& a = clusters[i];
        const ClusterTrend& b = clusters[i + 1];
        kn::ColumnVector apcA;
        kn::ColumnVector apcB;
        // Both clusters are evaluated on the same x grid, so their APC vectors can be subtracted
        // element by element.
        computeAPC_cvBetaDelta(distinctX, a.cvTau, a.cvBeta, a.lSlopePos, tolerance, apcA);
        computeAPC_cvBetaDelta(distinctX, b.cvTau, b.cvBeta, b.lSlopePos, tolerance, apcB);
        std::vector<double> knots;
        for (int32_t k = 1; k <= a.cvTau.Nrows(); ++k) knots.push_back(a.cvTau(k));
        for (int32_t k = 1; k <= b.cvTau.Nrows(); ++k) knots.push_back(b.cvTau(k));
        // Each cluster brings its own ascending knots, but joined they may be out of order, which
        // getX_notInTau rejects with an exception.
        std::sort(knots.begin(), knots.end());
        kn::ColumnVector tau(static_cast<int32_t>(knots.size()));
        for (size_t k = 0; k < knots.size(); ++k) tau(static_cast<int32_t>(k) + 1) = knots[k];
        OneDimensionArray<bool> notKnot;
        getX_notInTau(distinctX, tau, tolerance, notKnot);
        const double distance = computeClusterDistPembly(apcA, apcB, notKnot, realX);
        // Recorded before the test below, so the pair that rules out M is included; later pairs of
        // that M are never computed. Cluster indices are zero-based here.
        if (results != nullptr) results->AddClusterComparison(M, i, i + 1, distance, distance >= eta);
        if (distance < eta) {
          allApart = false;
          break;
        }
      }
      if (allApart) return M;
      --M;
    }
    // Reached when even the two-cluster partition has its pair closer than eta.
    return 1;
  });
}

// Gives the APC of a single fit on distinctX and hands back its knots, using the same slope walk
// as the cluster comparison.
void MultipleGroupCluestering::computeAPC_KNResults(const MultipleGroupKNResults& fit, const kn::ColumnVector& distinctX,
                                                    double tolerance, kn::ColumnVector& apc,
                                                    kn::ColumnVector& tau) const {
  KnWithCallpath("MultipleGroupCluestering::computeAPC_KNResults()", kClass, [&] {
    const ClusterTrend trend = TrendOf(fit);
    computeAPC_cvBetaDelta(distinctX, trend.cvTau, trend.cvBeta, trend.lSlopePos, tolerance, apc);
    tau = trend.cvTau;
  });
}

// Adapter for a finished clustering: it turns the fits of each best partition into trends and
// passes them to the overload above, which makes the decision. A chosen number below 2 returns 1
// before any partition is touched.
int32_t MultipleGroupCluestering::getNclustersbyMDWDPembly(const MultipleGroupCluestering_ModelOutput& out,
                                                           const MultipleGroupCluestering_ModelInfo& info,
                                                           double tolerance, knClusterMADWD* results,
                                                           const kn::Matrix& xValues, double eta) const {
  return KnWithCallpath("MultipleGroupCluestering::getNclustersbyMDWDPembly()", kClass, [&] {
    const int32_t bestM = out.lBestNumClusters;
    if (bestM < 2) return 1;
    if (out.capBestPartitions.Size.Dimension1 < bestM)
      KnException::Generatef("The best partition with %d clusters is missing.", kClass, static_cast<int>(bestM));
    BestPartitionTrends trends(static_cast<size_t>(bestM));
    // Starts at 1, although one cluster is never compared, so that element M - 1 keeps matching M
    // clusters.
    for (int32_t M = 1; M <= bestM; ++M) {
      const MultipleGroupClusterFits& fits = MultipleGroupClusterFits::Of(out.capBestPartitions[M - 1]);
      for (int32_t i = 0; i < fits.capFits.Size.Dimension1; ++i)
        trends[static_cast<size_t>(M - 1)].push_back(TrendOf(fits.capFits[i]));
    }
    return getNclustersbyMDWDPembly(trends, bestM, info.cTrendKNActionData.capcvX, tolerance, results, xValues, eta);
  });
}
