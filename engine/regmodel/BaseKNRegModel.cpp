/*
 * Builds the matrices for fitting a regression whose slope may change at grid points.
 * prepare_BaseKNRegModel_FittingData first derives the grid from the x values, then has
 * calculateX0AllXAllY stack the groups and lay out the design matrix X0, and finally forms the
 * weighted products of X0 and the responses. The weight matrix is an input: fd.mW has to be filled
 * beforehand, with its rows in the stacked order of the observations. The remaining helpers join
 * and subtract vectors and build a pair of inverse shift matrices.
 */
#include "engine/regmodel/BaseKNRegModel.h"

#include <algorithm>
#include <string>

#include "core/KnException.h"
#include "engine/regmodel/ColumnVectorCopy.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/GridPoints.h"

// Being thread_local, these settings have to be set on the thread that does the fitting; a change
// made on another thread is not seen there.
constinit thread_local bool bKeepXUnshifted = false;
constinit thread_local int32_t lPruneResampledSearch = 1;

namespace {

constexpr const char* kClass = "BaseKNRegModel";

[[noreturn]] void badInput(const char* routine, const std::string& text) {
  throw KnException(text.c_str(), (std::string(kClass) + "::" + routine + "()").c_str());
}

}  // namespace

BaseKNRegModel::BaseKNRegModel() { _initToDefault(); }

BaseKNRegModel::BaseKNRegModel(const BaseKNRegModel& other) {
  _initToDefault();
  *this = other;
}

BaseKNRegModel::~BaseKNRegModel() { _release_AllocatedStorage(); }

BaseKNRegModel& BaseKNRegModel::operator=(const BaseKNRegModel&) { return *this; }

void BaseKNRegModel::_initToDefault() {
  bUnitTestOutput = false;
  lWork1 = 0;
  lWork2 = 0;
  lWork3 = 0;
  lWork4 = 0;
}

void BaseKNRegModel::_delete_Pointer() {}

void BaseKNRegModel::_release_AllocatedStorage() { _delete_Pointer(); }

void BaseKNRegModel::prepare_BaseKNRegModel_FittingData(
    BaseKNRegModel_FittingData& fd, const TrendKNActionData& data, const OneDimensionArray<kn::ColumnVector>& extraY,
    const kn::ColumnVector& cvTauPredefined, bool bUseTauPredefined, int32_t lIndicatorModelType, int32_t lJumpModel,
    double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, int32_t lSearchMethod) {
  RunEngineMember(kClass, "prepare_BaseKNRegModel_FittingData", [&] {
    const OneDimensionArray<kn::ColumnVector> x = toKnColumnVectors(data.capcvX);
    const OneDimensionArray<kn::ColumnVector> y = toKnColumnVectors(data.capcvY);

    GridPoints grid;
    grid.capcvX = x;
    grid.cTrendKNActionOptions.lNEnd = lNEnd;
    grid.cTrendKNActionOptions.lNBetwn = lNBetwn;
    grid.cTrendKNActionOptions.lNMidpt = lNMidpt;
    grid.cTrendKNActionOptions.cvTauPredefined = cvTauPredefined;
    grid.cTrendKNActionOptions.bUseTauPredefined = bUseTauPredefined;
    // The grid is computed from the x values and options assigned above, so they have to be in
    // place before this call.
    grid.prepare_GridPoints();
    fd.cvGrid = grid.cvGrid;
    fd.cvGridIndex = grid.cvGridIndex;
    fd.cvDistinctX = grid.cvDistinctX;

    // Type 1 has one shared intercept and one slope, hence 2 columns. Otherwise each group has its
    // own intercept beside the common slope, so 3 groups give 4.
    fd.lMBETA = lIndicatorModelType == 1 ? 2 : x.Size.Dimension1 + 1;
    calculateX0AllXAllY(fd.mX0, fd.cvAllX, fd.cvAllY, x, y, fd.lMBETA, fd.cvGrid, lIndicatorModelType, lJumpModel,
                        dJumpPoint, lSearchMethod);

    // X0'W and X0'WX0 (the products check that W is n x n).
    fd.mX0W = fd.mX0.t() * fd.mW;
    fd.mX0WX0 = fd.mX0W * fd.mX0;

    const int32_t n = fd.cvAllY.Nrows();
    // Slot 0 belongs to the data's own response and extraY[0] is never read. An extraY of size 3
    // therefore gives three responses, the data's own plus extraY[1] and extraY[2], and an empty
    // one still gives one.
    const int32_t m = std::max<int32_t>(1, extraY.Size.Dimension1);
    fd.capcvY.initialize(m, nullptr);
    fd.capdYWY.initialize(m, nullptr);
    fd.capcvY[0] = fd.cvAllY;
    for (int32_t i = 1; i < m; ++i) {
      if (extraY[i].Nrows() != n)
        badInput("prepare_BaseKNRegModel_FittingData",
                 "Response vector " + std::to_string(i + 1) + " has " + std::to_string(extraY[i].Nrows()) +
                     " values; the data have " + std::to_string(n) + " observations.");
      fd.capcvY[i] = extraY[i];
    }
    // Gathering the responses as columns yields X0'WY in one product, whose column i belongs to
    // response i.
    kn::Matrix Y(n, m);
    kn::EigenRowMatrix& Ye = Y.eigen();
    const kn::EigenRowMatrix& W = fd.mW.eigen();
    for (int32_t i = 0; i < m; ++i) {
      const auto yi = fd.capcvY[i].eigen().col(0);
      Ye.col(i) = yi;
      // y'Wy = sum_r y_r (W y)_r, summed in row order.
      const Eigen::VectorXd Wy = W * yi;
      // Floating-point sums depend on the order of their terms, so a vectorised dot product here
      // could change the last digits.
      double s = 0.0;
      for (int32_t r = 0; r < n; ++r) s += yi(r) * Wy(r);
      fd.capdYWY[i] = s;
    }
    fd.mX0WY = fd.mX0W * Y;
  });
}

// The columns are the p0 - 1 intercepts, x, one hinge per grid point, the optional jump, then the
// optional squares and cubes. With p0 = 3, 4 grid points, a jump and search method 2 that makes 3
// + 4 + 1 + 2 x 5 = 18.
void BaseKNRegModel::calculateX0AllXAllY(kn::Matrix& mX0, kn::ColumnVector& cvAllX, kn::ColumnVector& cvAllY,
                                         const OneDimensionArray<kn::ColumnVector>& x,
                                         const OneDimensionArray<kn::ColumnVector>& y, int32_t lMBETA,
                                         const kn::ColumnVector& cvGrid, int32_t lIndicatorModelType,
                                         int32_t lJumpModel, double dJumpPoint, int32_t lSearchMethod) {
  RunEngineMember(kClass, "calculateX0AllXAllY", [&] {
    const int32_t G = x.Size.Dimension1;
    if (y.Size.Dimension1 != G)
      badInput("calculateX0AllXAllY", "The data have " + std::to_string(G) + " groups of x values but " +
                                          std::to_string(y.Size.Dimension1) + " groups of responses.");
    if (lMBETA < 2)
      badInput("calculateX0AllXAllY", "The number of base columns is " + std::to_string(lMBETA) +
                                          "; it must be at least 2.");
    int32_t n = 0;
    for (int32_t g = 0; g < G; ++g) {
      if (y[g].Nrows() != x[g].Nrows())
        badInput("calculateX0AllXAllY", "Group " + std::to_string(g + 1) + " has " +
                                            std::to_string(x[g].Nrows()) + " x values but " +
                                            std::to_string(y[g].Nrows()) + " responses.");
      n += x[g].Nrows();
    }
    const int32_t p0 = lMBETA;
    const int32_t nGrid = cvGrid.Nrows();
    const bool jump = lJumpModel != 0;
    const bool spline = lSearchMethod == 2;
    const int32_t cols = p0 + nGrid + (jump ? 1 : 0) + (spline ? 2 * (nGrid + 1) : 0);

    // Only an observation's own intercept column is written below, so the other intercept columns
    // depend on ReSize leaving them at zero.
    mX0.ReSize(n, cols);
    cvAllX.ReSize(n);
    cvAllY.ReSize(n);
    int32_t r = 0;
    for (int32_t g = 0; g < G; ++g) {
      for (int32_t i = 1; i <= x[g].Nrows(); ++i) {
        // The row number runs on across groups, which stacks them in order; cat_columnvectors uses
        // the same order.
        ++r;
        cvAllX(r) = x[g](i);
        cvAllY(r) = y[g](i);
        if (lIndicatorModelType == 1)
          mX0(r, 1) = 1.0;
        else if (g + 1 <= p0 - 1)
          mX0(r, g + 1) = 1.0;
        else
          badInput("calculateX0AllXAllY", "Group " + std::to_string(g + 1) + " has no intercept column among " +
                                              std::to_string(p0 - 1) + ".");
        mX0(r, p0) = x[g](i);
      }
    }
    const double* grid = cvGrid.data();
    double* X = mX0.data();
    for (int32_t row = 0; row < n; ++row) {
      // The pointer arithmetic relies on row-major storage, and the 64-bit cast keeps row x cols
      // from overflowing for large designs. Indices are 0-based from here on, so column p0 is
      // xr[p0 - 1].
      double* xr = X + static_cast<int64_t>(row) * cols;
      const double xv = xr[p0 - 1];
      // Hinge columns: max(x - g_i, 0), exactly 0 where x <= g_i.
      for (int32_t i = 0; i < nGrid; ++i) xr[p0 + i] = xv > grid[i] ? xv - grid[i] : 0.0;
      int32_t c = p0 + nGrid;
      // The jump point itself belongs to the upper side.
      if (jump) xr[c++] = xv - dJumpPoint >= 0.0 ? 1.0 : 0.0;
      if (spline) {
        // Squares, then cubes, of column p0 and the hinge columns.
        for (int32_t i = 0; i <= nGrid; ++i) {
          // Index 0 is x itself and the rest are hinges, so each power takes nGrid + 1 columns.
          // With 2 grid points the squares fill c to c + 2 and the cubes c + 3 to c + 5.
          const double v = xr[p0 - 1 + i];
          xr[c + i] = v * v;
          xr[c + nGrid + 1 + i] = v * v * v;
        }
      }
    }
  });
}

void BaseKNRegModel::cat_columnvectors(kn::ColumnVector& result, const OneDimensionArray<kn::ColumnVector>& a) {
  RunEngineMember(kClass, "cat_columnvectors", [&] {
    int32_t n = 0;
    for (int32_t g = 0; g < a.Size.Dimension1; ++g) n += a[g].Nrows();
    // The result is resized before the inputs are read, so it must not be one of the vectors in a.
    result.ReSize(n);
    double* out = result.data();
    for (int32_t g = 0; g < a.Size.Dimension1; ++g) {
      const double* v = a[g].data();
      out = std::copy(v, v + a[g].Nrows(), out);
    }
  });
}

// The length comes from a, so b needs at least as many values.
kn::ColumnVector BaseKNRegModel::substractCV(const kn::ColumnVector& a, const kn::ColumnVector& b) {
  return RunEngineMember(kClass, "substractCV", [&] {
    kn::ColumnVector d(a.Nrows());
    for (int32_t i = 1; i <= a.Nrows(); ++i) d(i) = a(i) - b(i);
    return d;
  });
}

// Multiplying a design matrix by this from the right subtracts shift times the sum of columns 1 to
// c - 1 from column c. Where those are intercept columns with a single 1 per row, x becomes x -
// shift. With c = 1 the result is the identity.
kn::Matrix BaseKNRegModel::get_mShfit(int32_t c, int32_t p, double shift) {
  return RunEngineMember(kClass, "get_mShfit", [&] {
    kn::Matrix m = kn::Identity(p);
    for (int32_t r = 1; r < c; ++r) m(r, c) = -shift;
    return m;
  });
}

// This undoes get_mShfit only for the same c, p and shift: in the product the entries -shift and
// +shift cancel, leaving the identity.
kn::Matrix BaseKNRegModel::get_mShfitInv(int32_t c, int32_t p, double shift) {
  return RunEngineMember(kClass, "get_mShfitInv", [&] {
    kn::Matrix m = kn::Identity(p);
    for (int32_t r = 1; r < c; ++r) m(r, c) = shift;
    return m;
  });
}
