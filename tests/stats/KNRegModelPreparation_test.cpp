/*
 * Checks the steps that come before a curve fit: turning variances, an error model number and phi
 * into weight and covariance matrices, estimating phi from residuals, and sorting labelled table
 * rows into groups. Expected matrices come from closed forms or from identities between the four
 * results. Where results are kept per slot, the joined data come first and the groups follow in
 * order. The preliminary fit is registered through a static call, so the test that sets it also
 * clears it.
 */
#include "stats/KNRegModelPreparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <cstring>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "records/GroupDataFromFile.h"
#include "stats/StatsTestVectors.h"
#include "support/TkTestSupport.h"

namespace {

using statstest::errorText;

kn::ColumnVector cv(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int>(i) + 1) = v[i];
  return c;
}

void expectNear(const kn::Matrix& a, const kn::Matrix& b, double tol) {
  // The fatal size checks leave this helper before the loop could index b out of bounds, but the
  // calling test goes on.
  ASSERT_EQ(a.Nrows(), b.Nrows());
  ASSERT_EQ(a.Ncols(), b.Ncols());
  for (int i = 1; i <= a.Nrows(); ++i)
    for (int j = 1; j <= a.Ncols(); ++j) {
      SCOPED_TRACE(::testing::Message() << "entry (" << i << "," << j << ")");
      EXPECT_TRUE(tktest::IsAbsClose(a(i, j), b(i, j), tol));
    }
}

kn::Matrix identity(int n) {
  kn::Matrix I(n, n);
  I = 0.0;
  for (int i = 1; i <= n; ++i) I(i, i) = 1.0;
  return I;
}

struct Four {
  kn::Matrix SqrtW, SqrtV, W, V;
};

Four build(const std::vector<double>& v, double phi, int model) {
  Four f;
  KNRegModelPreparation::getSqrtWSqrtVW(f.SqrtW, f.SqrtV, f.W, f.V, cv(v), phi, model);
  return f;
}

OneDimensionArray<kn::ColumnVector> groupsOf(const std::vector<std::vector<double> >& parts) {
  OneDimensionArray<kn::ColumnVector> a(static_cast<int32_t>(parts.size()));
  for (size_t g = 0; g < parts.size(); ++g) a[static_cast<int32_t>(g)] = cv(parts[g]);
  return a;
}

TEST(KNRegModelPreparation, UncorrelatedErrorsGiveDiagonalMatrices) {
  Four f = build({4, 9}, 0.7, 0);
  kn::Matrix e(2, 2);
  e.Fill({0.5, 0, 0, 1.0 / 3.0});
  expectNear(f.SqrtW, e, 1e-15);
  e.Fill({2, 0, 0, 3});
  expectNear(f.SqrtV, e, 1e-15);
  e.Fill({0.25, 0, 0, 1.0 / 9.0});
  expectNear(f.W, e, 1e-15);
  e.Fill({4, 0, 0, 9});
  expectNear(f.V, e, 0.0);
}

TEST(KNRegModelPreparation, FirstOrderAutocorrelationWithUnitVariancesMatchesTheClosedForm) {
  // With phi = 0.5 the scale of W is 1 / (1 - 0.25) = 4/3. The middle diagonal entry is 1 + phi^2
  // = 1.25 because that observation has two neighbours, while the end ones have one and keep 1.
  Four f = build({1, 1, 1}, 0.5, 2);
  kn::Matrix W(3, 3);
  W.Fill({1, -0.5, 0, -0.5, 1.25, -0.5, 0, -0.5, 1});
  W = W * (4.0 / 3.0);
  expectNear(f.W, W, 1e-15);
  kn::Matrix V(3, 3);
  V.Fill({1, 0.5, 0.25, 0.5, 1, 0.5, 0.25, 0.5, 1});
  expectNear(f.V, V, 1e-15);
  // r is sqrt(1 - phi^2). Both factors are upper triangular and end in a plain 1, as the last
  // observation has no later neighbour: W(3, 3) is 0.25 / 0.75 + 1 = 4/3.
  const double r = std::sqrt(0.75);
  kn::Matrix SqrtW(3, 3);
  SqrtW.Fill({1 / r, -0.5 / r, 0, 0, 1 / r, -0.5 / r, 0, 0, 1});
  expectNear(f.SqrtW, SqrtW, 1e-15);
  kn::Matrix SqrtV(3, 3);
  SqrtV.Fill({r, 0.5 * r, 0.25, 0, r, 0.5, 0, 0, 1});
  expectNear(f.SqrtV, SqrtV, 1e-15);
}

TEST(KNRegModelPreparation, FactorsReproduceWeightAndCovarianceForUnequalVariances) {
  struct Case {
    const char* name;
    std::vector<double> v;
    double phi;
    int model;
  };
  const Case cases[] = {
      {"ar1 positive", {0.5, 2.0, 1.5, 3.0, 0.25}, 0.6, 2},
      {"ar1 negative", {1.0, 4.0, 0.1, 2.5}, -0.8, 1},
      {"ar1 two observations", {2.0, 3.0}, 0.3, 2},
      {"uncorrelated", {0.5, 2.0, 1.5}, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Four f = build(c.v, c.phi, c.model);
    const int n = static_cast<int>(c.v.size());
    // The transpose stands on the left for W and on the right for V. With triangular factors the
    // swapped products generally differ, so code using the factors has to keep this order.
    expectNear(f.SqrtW.t() * f.SqrtW, f.W, 1e-12);
    expectNear(f.SqrtV * f.SqrtV.t(), f.V, 1e-12);
    expectNear(f.SqrtW * f.SqrtV, identity(n), 1e-12);
    expectNear(f.W * f.V, identity(n), 1e-12);
    // V holds the variances with correlation phi^|i-j|.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        EXPECT_TRUE(tktest::IsAbsClose(f.V(i, j),
                                       std::pow(c.phi, std::abs(i - j)) * std::sqrt(c.v[i - 1] * c.v[j - 1]),
                                       1e-12));
  }
}

TEST(KNRegModelPreparation, ZeroPhiGivesTheUncorrelatedMatrices) {
  Four a = build({4, 9, 2}, 0.0, 1);
  Four b = build({4, 9, 2}, 0.0, 0);
  expectNear(a.W, b.W, 1e-15);
  expectNear(a.V, b.V, 1e-15);
  expectNear(a.SqrtW, b.SqrtW, 1e-15);
  expectNear(a.SqrtV, b.SqrtV, 1e-15);
}

TEST(KNRegModelPreparation, OtherErrorModelsLeaveZeroMatrices) {
  // Model 3 is none of 0, 1 and 2. The outputs still take the size of the input, filled with
  // zeros, and nothing is thrown.
  Four f = build({4, 9}, 0.5, 3);
  kn::Matrix zero(2, 2);
  zero = 0.0;
  expectNear(f.W, zero, 0.0);
  expectNear(f.V, zero, 0.0);
  expectNear(f.SqrtW, zero, 0.0);
}

TEST(KNRegModelPreparation, PhiOfOneOrBeyondIsRefusedInsteadOfGivingNaNWeights) {
  // At 1 and -1 the scale 1 / (1 - phi^2) divides by zero, and beyond them its square root is NaN.
  // NAN is listed because ordered comparisons with it are false: a check for phi >= 1 or phi <= -1
  // would let it through.
  const double bad[] = {1.0, -1.0, 1.5, -3.0, NAN};
  for (double phi : bad) {
    for (int model : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "phi " << phi << " model " << model);
      kn::Matrix a, b, c, d;
      try {
        KNRegModelPreparation::getSqrtWSqrtVW(a, b, c, d, cv({1, 2, 3}), phi, model);
        ADD_FAILURE() << "no exception";
      } catch (const KnException& e) {
        EXPECT_NE(std::strstr(e.GetErrorMessage(), "is not between -1 and 1"), nullptr) << e.GetErrorMessage();
        EXPECT_STREQ(e.GetSource(), "KNRegModelPreparation");
      }
    }
  }
  // Uncorrelated errors do not use phi.
  Four f = build({1, 2}, 1.0, 0);
  EXPECT_EQ(f.W(2, 2), 0.5);
}

TEST(KNRegModelPreparation, SingleObservationWithAutocorrelationRaisesTheIndexError) {
  kn::Matrix a, b, c, d;
  // Autocorrelation ties an observation to its neighbour, so entry (1, 2) is touched even for n =
  // 1, and the matrix bounds check raises the error.
  EXPECT_EQ(errorText([&] { KNRegModelPreparation::getSqrtWSqrtVW(a, b, c, d, cv({2}), 0.5, 2); }),
            "Matrix element: index (1, 2) is outside the 1 x 1 matrix.");
}

TEST(KNRegModelPreparation, CovarianceFormUsesTheDiagonalOnly) {
  kn::SymmetricMatrix cov(2);
  cov(1, 1) = 4;
  // This covariance has to be ignored: the result is the same as for the bare variances 4 and 9.
  cov(2, 1) = 1.5;
  cov(2, 2) = 9;
  Four f;
  KNRegModelPreparation::getSqrtWSqrtVW_fromCovariance(f.SqrtW, f.SqrtV, f.W, f.V, cov, 0.0, 0);
  EXPECT_EQ(f.V(1, 2), 0.0);
  EXPECT_EQ(f.W(2, 2), 1.0 / 9.0);
}

TEST(KNRegModelPreparation, PhiFromResiduals) {
  struct Case {
    std::vector<std::vector<double> > groups;
    double phi;
  };
  // Phi is the sum of e(i) * e(i+1) over the sum of e(i)^2, with the last residual left out of the
  // second sum. For 2, 1, 0, -1 that is (2 + 0 + 0) / (4 + 1 + 0) = 0.4. Zero residuals give 0
  // instead of 0 / 0. In the last case the pair 1, 0 spans two groups and still counts.
  const Case cases[] = {
      {{{2, 1, 0, -1}}, 0.4},
      {{{1, 2, 3}}, 1.0},  // 1.6 limited to 1
      {{{1, -1, 1, -1}}, -1.0},
      {{{0, 0, 0}}, 0.0},
      {{{2, 1}, {0, -1}}, 0.4},  // groups are joined in order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "expected " << c.phi);
    EXPECT_DOUBLE_EQ(KNRegModelPreparation::calc_Phi_FromResiduals(groupsOf(c.groups)), c.phi);
  }
}

TEST(KNRegModelPreparation, MonotoneResidualsGiveAPhiOfOneThatTheWeightBuilderRefuses) {
  // Products 2 + 6 + 12 = 20 over squares 1 + 4 + 9 = 14 give 1.43, which is cut to 1. An
  // estimated phi can therefore be one that the weight builder rejects, and callers have to expect
  // the exception.
  const double phi = KNRegModelPreparation::calc_Phi_FromResiduals(groupsOf({{1, 2, 3, 4}}));
  EXPECT_EQ(phi, 1.0);
  kn::Matrix a, b, c, d;
  EXPECT_THROW(KNRegModelPreparation::getSqrtWSqrtVW(a, b, c, d, cv({1, 1, 1, 1}), phi, 1), KnException);
}

// smV is left unset, so the identity matrix that meanResiduals insists on has to be made by the
// code under test.
TrendKNActionData twoGroups() {
  TrendKNActionData d;
  d.capstrGroupID.initialize(2, nullptr);
  d.capcvX.initialize(2, nullptr);
  d.capcvY.initialize(2, nullptr);
  d.capstrGroupID[0] = "A";
  d.capstrGroupID[1] = "B";
  d.capcvX[0] = cv({1, 2, 3});
  d.capcvY[0] = cv({5, 6, 8});
  d.capcvX[1] = cv({1, 2});
  d.capcvY[1] = cv({3, 1});
  return d;
}

TEST(KNRegModelPreparation, PhiPerSlotForFixedErrorModels) {
  const TrendKNActionData d = twoGroups();
  const PhiFitSettings settings;
  // Two groups give three slots, one for the joined data and one per group. Model 0 discards the
  // 0.3, while model 2 copies it to each slot.
  kn::ColumnVector zero = KNRegModelPreparation::prepare_Phi_MultipleGroups(d, 0, 0.3, settings);
  kn::ColumnVector given = KNRegModelPreparation::prepare_Phi_MultipleGroups(d, 2, 0.3, settings);
  ASSERT_EQ(zero.Nrows(), 3);
  ASSERT_EQ(given.Nrows(), 3);
  for (int s = 1; s <= 3; ++s) {
    EXPECT_EQ(zero(s), 0.0);
    EXPECT_EQ(given(s), 0.3);
  }
}

// Stand-in preliminary fit: the residuals are y minus the group mean.
void meanResiduals(const TrendKNActionData& data, const PhiFitSettings&,
                   OneDimensionArray<kn::ColumnVector>& residuals) {
  residuals.initialize(data.capcvY.Size.Dimension1, nullptr);
  int n = 0;
  for (int32_t g = 0; g < data.capcvY.Size.Dimension1; ++g) {
    const kn::ColumnVector& y = data.capcvY[g];
    n += y.Nrows();
    residuals[g] = y;
    // y refers to the input and not to the copy being overwritten, so the mean stays the same
    // through the loop.
    for (int i = 1; i <= y.Nrows(); ++i) residuals[g](i) = y(i) - y.Sum() / y.Nrows();
  }
  // The preliminary fit sees uncorrelated errors of equal variance.
  if (data.smV.Nrows() != n || data.smV(1, 1) != 1.0) throw std::runtime_error("variance matrix not identity");
}

TEST(KNRegModelPreparation, EstimatedPhiComesFromTheRegisteredPreliminaryFit) {
  const TrendKNActionData d = twoGroups();
  const PhiFitSettings settings;
  // With nothing registered, model 1 has no source of residuals and throws instead of falling back
  // to the 0.0 passed in.
  KNRegModelPreparation::setPreliminaryFitResiduals(nullptr);
  EXPECT_THROW(KNRegModelPreparation::get_Phi(1, d, 0.0, settings), KnException);

  KNRegModelPreparation::setPreliminaryFitResiduals(&meanResiduals);
  kn::ColumnVector phi = KNRegModelPreparation::prepare_Phi_MultipleGroups(d, 1, 0.0, settings);
  KNRegModelPreparation::setPreliminaryFitResiduals(nullptr);
  ASSERT_EQ(phi.Nrows(), 3);
  // Residuals: group A (5,6,8) - 19/3, group B (3,1) - 2.
  const double a[] = {5 - 19.0 / 3, 6 - 19.0 / 3, 8 - 19.0 / 3};
  const double b[] = {1, -1};
  // Applies the upper limit alone, which is enough for this data. Group A has residuals -4/3,
  // -1/3, 5/3, so phi = (4/9 - 5/9) / (16/9 + 1/9) = -1/17. Group B gives -1, and the joined
  // residuals give 5/51, including the pair 5/3, 1 across the groups.
  auto phiOf = [](const std::vector<double>& e) {
    double S = 0, P = 0;
    for (size_t i = 0; i + 1 < e.size(); ++i) {
      S += e[i] * e[i];
      P += e[i] * e[i + 1];
    }
    return std::min(P / S, 1.0);
  };
  EXPECT_NEAR(phi(1), phiOf({a[0], a[1], a[2], b[0], b[1]}), 1e-15);
  EXPECT_NEAR(phi(2), phiOf({a[0], a[1], a[2]}), 1e-15);
  EXPECT_NEAR(phi(3), phiOf({b[0], b[1]}), 1e-15);
}

TEST(KNRegModelPreparation, MatricesPerSlotUseEachGroupsVariances) {
  OneDimensionArray<OneDimensionArray<int32_t> > groups(2);
  // Positions count from 1 into the variance vector: 1 and 3 pick the variances 4 and 16, and 2
  // picks 9.
  const int32_t g1[] = {1, 3};
  const int32_t g2[] = {2};
  groups[0].initialize(2, g1);
  groups[1].initialize(1, g2);
  OneDimensionArray<kn::Matrix> sw, sv, w, v;
  KNRegModelPreparation::prepare_SqrtWSqrtVW_MultipleGroups(sw, sv, w, v, groups, cv({4, 9, 16}), cv({0, 0, 0}),
                                                            0);
  ASSERT_EQ(v.Size.Dimension1, 3);
  ASSERT_EQ(v[0].Nrows(), 3);
  // Slot 0: group 1's observations (positions 1, 3), then group 2's (2).
  EXPECT_EQ(v[0](1, 1), 4);
  EXPECT_EQ(v[0](2, 2), 16);
  EXPECT_EQ(v[0](3, 3), 9);
  EXPECT_EQ(v[1].Nrows(), 2);
  EXPECT_EQ(v[1](2, 2), 16);
  EXPECT_EQ(v[2].Nrows(), 1);
  EXPECT_EQ(w[2](1, 1), 1.0 / 9);
}

GroupDataFromFile table(const std::vector<std::string>& labels, const std::vector<std::array<double, 3> >& rows) {
  GroupDataFromFile t;
  t.set_Names(labels);
  kn::Matrix m(static_cast<int>(rows.size()), 3);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c) m(static_cast<int>(r) + 1, c + 1) = rows[r][c];
  t.set_Data(m);
  return t;
}

TEST(KNRegModelPreparation, GroupsRowsByFirstAppearanceOfTheirLabel) {
  const GroupDataFromFile in =
      table({"A", "B", "A", "C", "B"}, {{1, 10, 1}, {2, 20, 2}, {3, 30, 3}, {4, 40, 4}, {5, 50, 5}});
  const TrendKNActionData d = KNRegModelPreparation::prepare_TrendKNActionData_MultipleGroups(in, 0, 2);
  ASSERT_EQ(d.capstrGroupID.Size.Dimension1, 3);
  EXPECT_STREQ(d.capstrGroupID[0], "A");
  EXPECT_STREQ(d.capstrGroupID[1], "B");
  EXPECT_STREQ(d.capstrGroupID[2], "C");
  EXPECT_EQ(d.capcvX[0](2), 3);
  EXPECT_EQ(d.capcvY[1](2), 50);
  EXPECT_EQ(d.capcvX[2].Nrows(), 1);
  ASSERT_EQ(d.smV.Nrows(), 5);
  // With the last argument 2 a variance is the square of the third column, stored in group order
  // and not in row order: A owns rows 1 and 3, B rows 2 and 5, C row 4.
  const double diag[] = {1, 9, 4, 25, 16};  // rows 1, 3, 2, 5, 4
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(d.smV(p, p), diag[p - 1]);
  EXPECT_EQ(d.smV(2, 1), 0.0);
}

TEST(KNRegModelPreparation, LabelsAreCaseSensitiveAndSwitchesShapeTheVariances) {
  const GroupDataFromFile in = table({"a", "A"}, {{1, 10, 2}, {2, 20, 3}});
  const TrendKNActionData logged = KNRegModelPreparation::prepare_TrendKNActionData_MultipleGroups(in, 1, 2);
  ASSERT_EQ(logged.capstrGroupID.Size.Dimension1, 2);
  EXPECT_DOUBLE_EQ(logged.capcvY[0](1), std::log(10.0));
  // Logging Y turns the spread into a relative one: (2 / 10)^2 = 0.04.
  EXPECT_DOUBLE_EQ(logged.smV(1, 1), 0.04);
  const TrendKNActionData unit = KNRegModelPreparation::prepare_TrendKNActionData_MultipleGroups(in, 1, 0);
  EXPECT_DOUBLE_EQ(unit.capcvY[1](1), std::log(20.0));
  EXPECT_EQ(unit.smV(1, 1), 1.0);
  EXPECT_EQ(unit.smV(2, 2), 1.0);
}

TEST(KNRegModelPreparation, TooFewColumnsRaiseTheIndexError) {
  GroupDataFromFile in;
  in.set_Names({"A"});
  kn::Matrix m(1, 2);
  m = 1.0;
  in.set_Data(m);
  EXPECT_EQ(errorText([&] { KNRegModelPreparation::prepare_TrendKNActionData_MultipleGroups(in, 0, 2); }),
            "Matrix element: index (1, 3) is outside the 1 x 2 matrix.");
}

}  // namespace
