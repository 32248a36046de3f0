/*
 * Prepares the inputs of generalised least-squares fits: it splits flat rows into groups, obtains
 * phi, and builds the covariance matrices with their inverses and square-root factors. Phi and the
 * matrices share one slot layout, with slot 0 for the combined data, so the vector from
 * prepare_Phi_MultipleGroups can be passed straight to prepare_SqrtWSqrtVW_MultipleGroups. The
 * only shared state is the registered preliminary fit, which must be set before phi is estimated
 * under error model 1.
 */
#include "stats/KNRegModelPreparation.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "records/GroupDataFromFile.h"

namespace {

constexpr const char* kClass = "KNRegModelPreparation";

std::atomic<KNRegModelPreparation::PreliminaryFitResiduals> gPreliminaryFit{nullptr};

// Runs f: a KnException gets the call-path entry and is thrown on; a
// standard exception is traced to standard output and thrown on.
template <class F>
auto guarded(const char* function, F&& f) -> decltype(f()) {
  return KnWithCallpath(function, kClass, [&]() -> decltype(f()) { return KnTraceStandardException(f); });
}

// Sizes m to n x n, all zeros.
void zeroSquare(kn::Matrix& m, int n) {
  m.ReSize(n, n);
  m = 0.0;
}

}  // namespace

void KNRegModelPreparation::setPreliminaryFitResiduals(PreliminaryFitResiduals fit) { gPreliminaryFit.store(fit); }

KNRegModelPreparation::PreliminaryFitResiduals KNRegModelPreparation::getPreliminaryFitResiduals() {
  return gPreliminaryFit.load();
}

void KNRegModelPreparation::getSqrtWSqrtVW(kn::Matrix& SqrtW, kn::Matrix& SqrtV, kn::Matrix& W,
                                           kn::Matrix& V, const kn::ColumnVector& v, double phi,
                                           int32_t errorModel) {
  guarded("getSqrtWSqrtVW()", [&] {
    const int n = v.Nrows();
    // The negated comparison also catches NaN, for which any ordering test is false. The check
    // comes before the outputs are resized, so this error leaves them unchanged.
    if ((errorModel == 1 || errorModel == 2) && !(std::fabs(phi) < 1.0)) {
      // 1 - phi^2 <= 0: the weights would be infinite or not a number and
      // every fit of the cohort would silently give NaN.
      KnException::Generatef(
          "The autocorrelation coefficient phi = %g is not between -1 and 1 (exclusive); the error covariance "
          "cannot be built.",
          kClass, phi);
    }
    zeroSquare(SqrtW, n);
    zeroSquare(SqrtV, n);
    zeroSquare(W, n);
    zeroSquare(V, n);
    if (errorModel == 0) {
      // A variance of 4 gives W = 0.25, SqrtW = 0.5 and SqrtV = 2; phi plays no part here.
      for (int i = 1; i <= n; ++i) {
        W(i, i) = 1.0 / v(i);
        V(i, i) = v(i);
        SqrtW(i, i) = std::sqrt(W(i, i));
        SqrtV(i, i) = 1.0 / SqrtW(i, i);
      }
      return;
    }
    // Any other error model leaves the four matrices at n x n, filled with zeros.
    if (errorModel != 1 && errorModel != 2) return;

    // For phi = 0.6, c = 0.64 and r = 0.8. The check on phi keeps c above zero, so the divisions
    // by c and r below are defined.
    const double c = 1.0 - phi * phi;
    const double r = std::sqrt(c);
    std::vector<double> s(static_cast<size_t>(n) + 1);
    // s has one extra element in front so that it shares the 1-based indices of the matrices.
    for (int i = 1; i <= n; ++i) s[i] = std::sqrt(v(i));
    // Row-major storage; (1, 2) of the first row is written with checked
    // access below, so that a single observation raises the index error.
    double* w = W.data();
    // These pointers must be taken after the matrices are sized, since resizing can replace the
    // storage.
    double* sw = SqrtW.data();
    double* sv = SqrtV.data();
    double* vv = V.data();
    auto at = [n](double* m, int i, int j) -> double& { return m[static_cast<size_t>(i - 1) * n + (j - 1)]; };

    // With phi = 0.6 and unit variances, W has 1.5625 at both ends of its diagonal, 2.125 between
    // them and -0.9375 beside it. The last diagonal entry of SqrtW has no factor r: the entry
    // above it is -0.75, and 0.75^2 + 1^2 = 1.5625 already gives W(n, n).
    for (int i = 1; i <= n; ++i) {
      const bool first = i == 1;
      // A lone observation counts as first, not last, so it reaches the checked write at (1, 2)
      // and raises there.
      const bool last = !first && i == n;
      // W, tridiagonal.
      if (first) {
        at(w, 1, 1) = 1.0 / (s[1] * s[1] * c);
      } else if (last) {
        at(w, n, n) = 1.0 / (s[n] * s[n] * c);
      } else {
        at(w, i, i) = (1.0 + phi * phi) / (s[i] * s[i] * c);
      }
      // SqrtW, upper bidiagonal.
      at(sw, i, i) = last ? 1.0 / s[n] : 1.0 / (r * s[i]);
      if (first) {
        // When n is 1, s holds only two elements and s[2] would be read past its end. The quotient
        // formed with 0.0 is never stored, because the next write raises.
        const double s2 = s.size() > 2 ? s[2] : 0.0;
        const double off = -phi / (s[1] * s2 * c);
        W(1, 2) = off;  // raises the index error when n == 1
        W(2, 1) = off;
        SqrtW(1, 2) = -phi / (r * s2);
      } else if (!last) {
        // Each row sets its link to the following row on both sides of the diagonal. The last row
        // therefore has nothing to add: row n - 1 has already written its link.
        const double off = -phi / (s[i] * s[i + 1] * c);
        at(w, i, i + 1) = off;
        at(w, i + 1, i) = off;
        at(sw, i, i + 1) = -phi / (r * s[i + 1]);
      }
      // SqrtV, upper triangular; no factor r in the last column.
      at(sv, i, i) = last ? s[n] : r * s[i];
      // For phi = 0.6, unit variances and n = 3, row 1 is 0.8, 0.48, 0.36; the squares add up to
      // 1, which is V(1, 1).
      for (int j = i + 1; j <= n; ++j)
        at(sv, i, j) = j < n ? std::pow(phi, j - i) * r * s[i] : std::pow(phi, n - i) * s[i];
      // V, full: the given variances with correlation phi^|i-j|.
      for (int j = 1; j <= n; ++j)
        at(vv, i, j) = j == i ? s[i] * s[i] : std::pow(phi, std::abs(i - j)) * s[i] * s[j];
    }
  });
}

void KNRegModelPreparation::getSqrtWSqrtVW_fromCovariance(kn::Matrix& SqrtW, kn::Matrix& SqrtV,
                                                          kn::Matrix& W, kn::Matrix& V,
                                                          const kn::SymmetricMatrix& covariance, double phi,
                                                          int32_t errorModel) {
  guarded("getSqrtWSqrtVW_fromCovariance()", [&] {
    kn::ColumnVector v(covariance.Nrows());
    // Covariances off the diagonal are ignored; correlation enters only through phi.
    for (int i = 1; i <= covariance.Nrows(); ++i) v(i) = covariance(i, i);
    getSqrtWSqrtVW(SqrtW, SqrtV, W, V, v, phi, errorModel);
  });
}

void KNRegModelPreparation::prepare_SqrtWSqrtVW_MultipleGroups(
    OneDimensionArray<kn::Matrix>& capSqrtW, OneDimensionArray<kn::Matrix>& capSqrtV,
    OneDimensionArray<kn::Matrix>& capW, OneDimensionArray<kn::Matrix>& capV,
    const OneDimensionArray<OneDimensionArray<int32_t> >& groups, const kn::ColumnVector& variances,
    const kn::ColumnVector& phi, int32_t errorModel) {
  guarded("prepare_SqrtWSqrtVW_MultipleGroups()", [&] {
    const int32_t q = groups.Size.Dimension1;
    capSqrtW.initialize(q + 1, nullptr);
    capSqrtV.initialize(q + 1, nullptr);
    capW.initialize(q + 1, nullptr);
    capV.initialize(q + 1, nullptr);
    // Observations per slot: slot 0 all groups, slot g group g.
    std::vector<int32_t> counts(static_cast<size_t>(q) + 1, 0);
    // Groups of 3 and 4 observations give counts of 7, 3 and 4.
    for (int32_t g = 1; g <= q; ++g) {
      counts[g] = groups[g - 1].Size.Dimension1;
      counts[0] += counts[g];
    }
    for (int32_t slot = 0; slot <= q; ++slot) {
      kn::ColumnVector v(counts[slot]);
      int p = 0;
      // Slot 0 walks through all groups while p keeps counting, so their observations are joined
      // in group order; any other slot covers just its own group.
      const int32_t firstGroup = slot == 0 ? 1 : slot;
      const int32_t lastGroup = slot == 0 ? q : slot;
      for (int32_t g = firstGroup; g <= lastGroup; ++g)
        for (int32_t i = 0; i < groups[g - 1].Size.Dimension1; ++i) v(++p) = variances(groups[g - 1][i]);
      // Each slot is handled as one series. In slot 0 under error models 1 and 2, phi thus also
      // links the last observation of a group to the first of the next.
      getSqrtWSqrtVW(capSqrtW[slot], capSqrtV[slot], capW[slot], capV[slot], v, phi(slot + 1), errorModel);
    }
  });
}

kn::ColumnVector KNRegModelPreparation::prepare_Phi_MultipleGroups(const TrendKNActionData& data,
                                                                   int32_t errorModel, double givenPhi,
                                                                   const PhiFitSettings& settings) {
  return guarded("prepare_Phi_MultipleGroups()", [&] {
    const int32_t q = data.capstrGroupID.Size.Dimension1;
    kn::ColumnVector result(q + 1);
    for (int32_t slot = 0; slot <= q; ++slot) {
      const int32_t firstGroup = slot == 0 ? 1 : slot;
      const int32_t lastGroup = slot == 0 ? q : slot;
      // With q = 3, slot 0 takes groups 1 to 3 and has size 3, while slot 2 takes group 2 alone
      // and has size 1.
      const int32_t size = lastGroup - firstGroup + 1;
      // The variance matrix is not carried over, because get_Phi sets an identity matrix itself
      // before it runs the fit.
      TrendKNActionData part;
      part.capstrGroupID.initialize(size, nullptr);
      part.capcvX.initialize(size, nullptr);
      part.capcvY.initialize(size, nullptr);
      for (int32_t g = firstGroup; g <= lastGroup; ++g) {
        part.capstrGroupID[g - firstGroup] = data.capstrGroupID[g - 1];
        part.capcvX[g - firstGroup] = data.capcvX[g - 1];
        part.capcvY[g - firstGroup] = data.capcvY[g - 1];
      }
      // Under error model 1 this runs one preliminary fit per slot, q + 1 in all; the combined phi
      // is estimated from its own fit and is not an average of the group values.
      result(slot + 1) = get_Phi(errorModel, part, givenPhi, settings);
    }
    return result;
  });
}

double KNRegModelPreparation::get_Phi(int32_t errorModel, const TrendKNActionData& data, double givenPhi,
                                      const PhiFitSettings& settings) {
  return guarded("get_Phi()", [&] {
    // Error models other than 1 return before the registered fit is looked up, so they work
    // without one and never read the data.
    if (errorModel == 2) return givenPhi;
    if (errorModel != 1) return 0.0;
    // The pointer is loaded once into a local, so a registration change on another thread cannot
    // come between the null test and the call.
    const PreliminaryFitResiduals fit = getPreliminaryFitResiduals();
    if (fit == nullptr) {
      KnException::Generate(
          "The autocorrelation cannot be estimated from the data: no preliminary model fit has been registered.",
          kClass);
    }
    // The identity matrix spans the observations of all groups together, so its order is the sum
    // of the group sizes.
    int32_t n = 0;
    for (int32_t g = 0; g < data.capcvX.Size.Dimension1; ++g) n += data.capcvX[g].Nrows();
    // Uncorrelated errors of equal variance for the preliminary fit.
    TrendKNActionData identityData(data);
    identityData.smV.ReSize(n);
    identityData.smV = 0.0;
    for (int32_t i = 1; i <= n; ++i) identityData.smV(i, i) = 1.0;
    OneDimensionArray<kn::ColumnVector> residuals;
    fit(identityData, settings, residuals);
    return calc_Phi_FromResiduals(residuals);
  });
}

double KNRegModelPreparation::calc_Phi_FromResiduals(const OneDimensionArray<kn::ColumnVector>& residuals) {
  return guarded("calc_Phi_FromResiduals()", [&] {
    std::vector<double> e;
    for (int32_t g = 0; g < residuals.Size.Dimension1; ++g)
      for (int i = 1; i <= residuals[g].Nrows(); ++i) e.push_back(residuals[g](i));
    // The last residual takes part in neither sum.
    double S = 0.0;
    double P = 0.0;
    // Residuals 2, -1, 1 give S = 4 + 1 = 5 and P = -2 - 1 = -3, so phi = -0.6. Writing the bound
    // as i + 1 < size keeps an empty list from wrapping the unsigned size below zero.
    for (size_t i = 0; i + 1 < e.size(); ++i) {
      S += std::pow(e[i], 2.0);
      P += e[i] * e[i + 1];
    }
    // S is zero with fewer than two residuals, or when all but the last are zero; phi is then 0.0
    // instead of a division by zero.
    double phi = S > 0.0 ? P / S : 0.0;
    if (phi > 1.0) phi = 1.0;
    return phi;
  });
}

TrendKNActionData KNRegModelPreparation::prepare_TrendKNActionData_MultipleGroups(const GroupDataFromFile& input,
                                                                                  int32_t logScale,
                                                                                  int32_t useStandardErrors) {
  return guarded("prepare_TrendKNActionData_MultipleGroups()", [&] {
    const std::vector<std::string>& labels = input.vstrNames;
    const int32_t N = static_cast<int32_t>(labels.size());
    // Groups by first appearance of their label; each keeps its rows in order.
    std::vector<std::vector<int32_t> > rowsOf;
    // These point into the caller's label list, which stays unchanged during the call, so the
    // labels are not copied here.
    std::vector<const std::string*> groupLabel;
    std::unordered_map<std::string, size_t> groupOf;
    for (int32_t r = 1; r <= N; ++r) {
      auto found = groupOf.find(labels[r - 1]);
      if (found == groupOf.end()) {
        // The new group's index is the size of rowsOf before it grows, so this must come before
        // emplace_back. Labels B, A, B give group 0 rows 1 and 3, and group 1 row 2.
        found = groupOf.emplace(labels[r - 1], rowsOf.size()).first;
        rowsOf.emplace_back();
        groupLabel.push_back(&labels[r - 1]);
      }
      rowsOf[found->second].push_back(r);
    }
    const int32_t q = static_cast<int32_t>(rowsOf.size());
    TrendKNActionData out;
    out.capstrGroupID.initialize(q, nullptr);
    out.capcvX.initialize(q, nullptr);
    out.capcvY.initialize(q, nullptr);
    out.smV.ReSize(N);
    out.smV = 0.0;
    const kn::Matrix& data = input.mData;
    // p runs on across the groups and is not reset, so the diagonal of smV follows the grouped
    // order and not the input order. For labels B, A, B, input row 3 lands at position 2.
    int32_t p = 0;
    for (int32_t g = 0; g < q; ++g) {
      const std::vector<int32_t>& rows = rowsOf[g];
      out.capstrGroupID[g] = KnString(*groupLabel[g]);
      out.capcvX[g].ReSize(static_cast<int>(rows.size()));
      out.capcvY[g].ReSize(static_cast<int>(rows.size()));
      for (size_t k = 1; k <= rows.size(); ++k) {
        // Row r must hold x, y and the standard error in columns 1 to 3.
        const int r = rows[k - 1];
        const double y = data(r, 2);
        const double se = data(r, 3);
        out.capcvX[g](static_cast<int>(k)) = data(r, 1);
        double variance = se * se;
        // With y = 10 and a standard error of 2, the variance on the log scale is 4 / 100 = 0.04.
        if (logScale == 1) {
          out.capcvY[g](static_cast<int>(k)) = std::log(y);
          // Delta-method variance of ln y, with the untransformed y.
          variance = (se * se) / (y * y);
        } else {
          out.capcvY[g](static_cast<int>(k)) = y;
        }
        // This comes after the scale is handled, so unit variances replace the computed ones on
        // both scales while y keeps its logarithm.
        if (useStandardErrors == 0) variance = 1.0;
        ++p;
        out.smV(p, p) = variance;
      }
    }
    return out;
  });
}
