// BaseKNRegModel: knot vectors, the share of a range in every segment, the
// index summary of a range and the log-scale AAPC as a weighted slope sum.
// Knot vector T (K + 2 values): segment i runs from T(i) to T(i + 1).

#include <algorithm>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

// Starts from v(1), so v must hold at least one value; the same goes for maxOf.
double minOf(const kn::ColumnVector& v) {
  double m = v(1);
  for (int32_t i = 2; i <= v.Nrows(); ++i) m = std::min(m, v(i));
  return m;
}

double maxOf(const kn::ColumnVector& v) {
  double m = v(1);
  for (int32_t i = 2; i <= v.Nrows(); ++i) m = std::max(m, v(i));
  return m;
}

// T = {min r, tau, max r}.
void newTau(kn::ColumnVector& cvT, const kn::Matrix& mRangeSource, const kn::ColumnVector& cvTau) {
  const kn::ColumnVector r(mRangeSource);
  const int32_t K = cvTau.Nrows();
  kn::ColumnVector T(K + 2);
  for (int32_t k = 1; k <= K; ++k) T(k + 1) = cvTau(k);
  T(1) = minOf(r);
  T(K + 2) = maxOf(r);
  // Assigned only after both inputs have been read, so cvT may be the same object as cvTau. The
  // trendknots are taken in the order given, and the segment functions below rely on them
  // ascending. With K = 0 the result is just {min, max}.
  cvT = T;
}

}  // namespace

void BaseKNRegModel::prepare_NewTau(kn::ColumnVector& cvT, const kn::Matrix& mRangeSource,
                                    const kn::ColumnVector& cvTau) {
  RunEngineMember(kClass, "prepare_NewTau", [&] { newTau(cvT, mRangeSource, cvTau); });
}

// The start is the first element of cvX, not a searched minimum, so the pair spans all the data
// only when x ascends: {1, 4, 9} gives (1, 9).
kn::Matrix BaseKNRegModel::calc_AAPCIntervals(const kn::ColumnVector& cvX) {
  return RunEngineMember(kClass, "calc_AAPCIntervals", [&] {
    const double first = cvX(1);
    const double largest = maxOf(cvX);
    kn::Matrix m(1, 2);
    m(1, 1) = std::min(first, largest);
    m(1, 2) = std::max(largest, first);
    return m;
  });
}

// Both ends are closed, so a range that stops exactly on a knot still counts as inside. With T =
// {0, 5, 10}, [2, 5] gives true and [4, 6] gives false, as does a range reaching beyond the outer
// knots.
bool BaseKNRegModel::CheckIncludedInSegment(double dA, double dB, const kn::ColumnVector& cvT) {
  return RunEngineMember(kClass, "CheckIncludedInSegment", [&] {
    for (int32_t i = 1; i <= cvT.Nrows() - 1; ++i)
      if (cvT(i) <= dA && dB <= cvT(i + 1)) return true;
    return false;
  });
}

// l_i = max(0, min(b, T'(i+1)) - max(a, T'(i))) with the outer ends of T'
// moved out to cover [a, b].
void BaseKNRegModel::calc_WeightsIntervals(kn::ColumnVector& cvLengths, double& dTotal, const kn::ColumnVector& cvT,
                                           double dA, double dB) {
  RunEngineMember(kClass, "calc_WeightsIntervals", [&] {
    dTotal = 0.0;
    const int32_t m = cvT.Nrows();
    kn::ColumnVector l(m - 1);
    kn::ColumnVector Tw = cvT;
    // Stretching the outer ends lets a range beyond the data count towards the first or last
    // segment. T = {0, 5, 10} with [3, 12] becomes {0, 5, 12}, giving lengths 2 and 7 and a total
    // of 9, the full width of the range.
    Tw(1) = std::min(std::min(dA, dB), minOf(cvT));
    Tw(m) = std::max(std::max(dA, dB), maxOf(cvT));
    for (int32_t i = 1; i <= m - 1; ++i) {
      // The clamp at 0 drops segments that do not overlap the range; with dA >= dB every length is
      // 0, and so is the total.
      l(i) = std::max(0.0, std::min(dB, Tw(i + 1)) - std::max(dA, Tw(i)));
      dTotal += l(i);
    }
    cvLengths = l;
  });
}

kn::ColumnVector BaseKNRegModel::calc_WeightsIntervals_sumone(const kn::ColumnVector& cvT, double dA, double dB) {
  return RunEngineMember(kClass, "calc_WeightsIntervals_sumone", [&] {
    kn::ColumnVector l;
    double total = 0.0;
    calc_WeightsIntervals(l, total, cvT, dA, dB);
    kn::ColumnVector w(l.Nrows());
    // A zero total, as from an empty or reversed range, skips the division.
    if (total != 0.0)
      for (int32_t i = 1; i <= l.Nrows(); ++i) w(i) = l(i) / total;
    return w;
  });
}

kn::ColumnVector BaseKNRegModel::calc_WeightsIntervals_sumone_test(const kn::ColumnVector& cvT, double dA,
                                                                   double dB) {
  return RunEngineMember(kClass, "calc_WeightsIntervals_sumone_test", [&] {
    kn::ColumnVector l;
    double total = 0.0;
    calc_WeightsIntervals(l, total, cvT, dA, dB);
    kn::ColumnVector w(l.Nrows());
    if (total != 0.0) {
      // Multiplying by the reciprocal rounds twice, so these weights can differ in the last digits
      // from those of calc_WeightsIntervals_sumone.
      const double inv = 1.0 / total;
      for (int32_t i = 1; i <= l.Nrows(); ++i) w(i) = l(i) * inv;
    }
    return w;
  });
}

// (1) segments touched, (2) before, (3) after, (4) first, (5) last segment,
// (6) first and (7) last trendknot inside the range or on its ends, (8) a on
// a knot, (9) b on a knot. A b on a knot belongs to the earlier segment.
kn::ColumnVector BaseKNRegModel::find_IndexInfo_tau(const kn::ColumnVector& cvRange, int32_t K,
                                                    const kn::ColumnVector& cvT) {
  return RunEngineMember(kClass, "find_IndexInfo_tau", [&] {
    const double a = cvRange(1);
    const double b = cvRange(2);
    const int32_t n = K + 1;
    int32_t i0 = 0;
    int32_t i1 = 0;
    for (int32_t i = 1; i <= n; ++i) {
      // The <= puts an a on a knot into the later segment, while the < below keeps a b on a knot
      // in the earlier one. A range starting before T(1) stays in segment 1.
      if (cvT(i) <= a) i0 = i - 1;
      if (cvT(i) < b) i1 = i - 1;
    }
    const int32_t s = i0 + 1;
    const int32_t e = i1 + 1;
    // The tests s > 1 and e < n leave out the two outer values of T, which are range ends and not
    // trendknots. The match is exact equality, without tolerance.
    const int32_t aOnKnot = s > 1 && cvT(s) == a ? 1 : 0;
    const int32_t bOnKnot = e < n && cvT(e + 1) == b ? 1 : 0;
    kn::ColumnVector v(9);
    v(1) = e - s + 1;
    v(2) = i0;
    v(3) = n - e;
    v(4) = s;
    v(5) = e;
    // Trendknot k sits at T(k + 1). For T = {0, 5, 10, 15} and range (5, 10), s = e = 2 and both
    // ends are on knots, so trendknots 1 to 2 are reported. For (6, 9) the pair is 2 and 1: first
    // above last means no trendknot in the range.
    v(6) = s - aOnKnot;
    v(7) = e - 1 + bOnKnot;
    v(8) = aOnKnot;
    v(9) = bOnKnot;
    return v;
  });
}

void BaseKNRegModel::prepare_BetaSEofLineSegs(kn::ColumnVector& cvBeta, kn::ColumnVector& cvSE, kn::ColumnVector& cvT,
                                              const OneDimensionArray<kn::Matrix>& capmCoef,
                                              const kn::ColumnVector& cvParameter, int32_t lOffset, int32_t K,
                                              const kn::Matrix& mRangeSource, const kn::ColumnVector& cvTau) {
  RunEngineMember(kClass, "prepare_BetaSEofLineSegs", [&] {
    const kn::ColumnVector r(mRangeSource);
    kn::ColumnVector b(K + 1);
    kn::ColumnVector se(K + 1);
    newTau(cvT, r, cvTau);
    for (int32_t i = 1; i <= K + 1; ++i) {
      // Slopes sit at every second position after lOffset, with intercepts between them: lOffset =
      // 3 reads positions 4, 6 and so on. The standard error comes from the slope row 2i of
      // element 0 alone.
      b(i) = cvParameter(lOffset - 1 + 2 * i);
      se(i) = capmCoef[0](2 * i, 2);
    }
    cvBeta = b;
    cvSE = se;
  });
}

void BaseKNRegModel::prepare_BetaOfLineSegs(kn::ColumnVector& cvBeta, const kn::ColumnVector& cvParameter,
                                            int32_t lOffset, int32_t K) {
  RunEngineMember(kClass, "prepare_BetaOfLineSegs", [&] {
    kn::ColumnVector b(K + 1);
    // Same positions as in prepare_BetaSEofLineSegs; the two must change together.
    for (int32_t i = 1; i <= K + 1; ++i) b(i) = cvParameter(lOffset + 2 * i - 1);
    cvBeta = b;
  });
}

double BaseKNRegModel::calc_AAPCValue(const kn::ColumnVector& cvRange, const kn::Matrix& mRangeSource,
                                      const kn::ColumnVector& cvTau, const kn::ColumnVector& cvBeta) {
  return RunEngineMember(kClass, "calc_AAPCValue", [&] {
    kn::ColumnVector T;
    newTau(T, mRangeSource, cvTau);
    // Each slope counts by its share of the range. With T = {0, 5, 10}, range (3, 8) and slopes 1
    // and 2, the weights 0.4 and 0.6 give 1.6. The result stays on the scale of the slopes.
    const kn::ColumnVector w = calc_WeightsIntervals_sumone(T, cvRange(1), cvRange(2));
    double v = 0.0;
    for (int32_t i = 1; i <= w.Nrows(); ++i) v += cvBeta(i) * w(i);
    return v;
  });
}

// Takes weights already computed, so one weight vector can serve several slope vectors; cvBeta
// needs at least as many values as cvWeights.
double BaseKNRegModel::calc_AAPCValue(const kn::ColumnVector& cvBeta, const kn::ColumnVector& cvWeights) {
  return RunEngineMember(kClass, "calc_AAPCValue", [&] {
    double v = 0.0;
    for (int32_t i = 1; i <= cvWeights.Nrows(); ++i) v += cvBeta(i) * cvWeights(i);
    return v;
  });
}
