/*
 * Scores fitted models by information criteria and builds the data sets of a permutation test. The
 * criteria work from Q, the observation count and the model size, and a smaller score is better.
 * generate_Permuteddata whitens the residuals, shuffles them and maps them back onto the fitted
 * values; get_orderedIndices produces position lists of the type it takes for shuffling within
 * groups. No function here reads or writes the working members, so results leave through return
 * values and reference arguments.
 */
#include "engine/regmodel/BestKNRegModel.h"

#include <cmath>
#include <limits>

#include <Eigen/LU>

#include "engine/regmodel/EngineMemberGuard.h"
#include "records/IndexedValues.h"
#include "stats/RandomZeroToOne.h"
#include "stats/ShufflesAndResampling.h"
#include "stats/SortingAndSummaryStatistics.h"
#include "stats/StatClass.h"

namespace {

constexpr const char* kClass = "BestKNRegModel";
constexpr double kInf = std::numeric_limits<double>::infinity();

// Q <= 0 scores -infinity under every criterion; !(Q > 0) also catches NaN.
bool NotPositive(double Q) { return !(Q > 0.0); }

// ln|det m| by LU with partial pivoting; a singular matrix gives -infinity
// (a zero pivot), as the log of a zero determinant.
double LogAbsDeterminant(const kn::Matrix& m) {
  // The determinant of an empty matrix is 1, so its logarithm is 0 and no factorisation is needed.
  if (m.Nrows() == 0 && m.Ncols() == 0) return 0.0;
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu{Eigen::MatrixXd(m.eigen())};
  const Eigen::MatrixXd& f = lu.matrixLU();
  double s = 0.0;
  // L has a unit diagonal and row swaps change only the sign, so the diagonal of U gives |det|.
  // Summing logarithms avoids the overflow or underflow a product of many pivots could hit; pivots
  // 2 and -3 give ln 6.
  for (Eigen::Index i = 0; i < f.rows(); ++i) s += std::log(std::fabs(f(i, i)));
  return s;
}

}  // namespace

BestKNRegModel::BestKNRegModel() { _initToDefault(); }

BestKNRegModel::BestKNRegModel(const BestKNRegModel& other) { *this = other; }

BestKNRegModel::~BestKNRegModel() { _release_AllocatedStorage(); }

BestKNRegModel& BestKNRegModel::operator=(const BestKNRegModel&) { return *this; }

void BestKNRegModel::_initToDefault() {}

// The matrix and array members free their storage in their own destructors; calling this does not
// empty them.
void BestKNRegModel::_delete_Pointer() {}

void BestKNRegModel::_release_AllocatedStorage() { _delete_Pointer(); }

// ---- Information criteria ---------------------------------------------------

double BestKNRegModel::getBIC(int32_t p, int32_t n, double Q) {
  if (NotPositive(Q)) return -kInf;
  const double dn = static_cast<double>(n);
  return std::log(Q / dn) + static_cast<double>(p) * std::log(dn) / dn;
}

double BestKNRegModel::getBIC3(int32_t p, int32_t k, int32_t n, double Q) {
  if (NotPositive(Q)) return -kInf;
  const double dn = static_cast<double>(n);
  return std::log(Q / dn) + static_cast<double>(p + k) * std::log(dn) / dn;
}

double BestKNRegModel::getMIC(int32_t k, int32_t n, double Q) {
  if (NotPositive(Q)) return -kInf;
  // The parameter count enters both the divisor and the penalty: k = 2 and n = 20 give m = 5 and a
  // divisor of 15.
  const int32_t m = 2 * k + 1;
  const double dn = static_cast<double>(n);
  return std::log(Q / static_cast<double>(n - m)) + 0.299 * static_cast<double>(m) * std::pow(std::log(dn), 2.1) / dn;
}

double BestKNRegModel::getModifiedBIC(const kn::Matrix& XWX, int32_t k, int32_t n, double Q) {
  return RunEngineMember(kClass, "getModifiedBIC", [&] {
    if (NotPositive(Q)) return -kInf;
    const double dn = static_cast<double>(n);
    // alngam takes its argument by address, hence the named variable. With n = 20 and k = 2 it is
    // 15 / 2 = 7.5.
    double a = static_cast<double>(n - k - 3) / 2.0;  // integer difference, then halved
    const double g = StatClass::alngam(&a);
    return std::log(Q / dn) + 2.0 * static_cast<double>(k) * std::log(dn) / dn + LogAbsDeterminant(XWX) / dn -
           2.0 * g / dn - static_cast<double>(k + 3) * std::log(Q) / dn;
  });
}

double BestKNRegModel::getWBIC(int32_t k, int32_t n, double w, double Q) {
  if (NotPositive(Q)) return -kInf;
  const double dn = static_cast<double>(n);
  return std::log(Q / dn) + ((2.0 + w) * static_cast<double>(k) + 2.0) * std::log(dn) / dn;
}

// Here w is added once, whereas getWBIC adds it per trendknot: k = 3 and w = 0.5 give a factor of
// 8.5 here and 9.5 there. The two agree at k = 1.
double BestKNRegModel::getWBIC3or4(int32_t k, int32_t n, double w, double Q) {
  if (NotPositive(Q)) return -kInf;
  const double dn = static_cast<double>(n);
  return std::log(Q / dn) + (2.0 * static_cast<double>(k) + w + 2.0) * std::log(dn) / dn;
}

// ---- Data-driven choice ------------------------------------------------------

bool BestKNRegModel::chooseByDeltaBIC(double dA, double dB) {
  // Ordering the pair first makes the rule symmetric in its arguments. For example, 4 and 9 give
  // true (larger at most 10), 12 and 50 give false (gap 38), and 5 and 300 give true (gap 295).
  const double lo = dA < dB ? dA : dB;
  const double hi = dA < dB ? dB : dA;
  return hi <= 10.0 || hi - lo > 200.0;
}

// ---- Permuted data ----------------------------------------------------------

void BestKNRegModel::generate_Permuteddata(ClassesRandomFuns::RandomZeroToOne& gen, kn::Matrix& result,
                                           const kn::ColumnVector& cvPredY, const kn::ColumnVector& cvErrors,
                                           const kn::Matrix& mSqrtW, const kn::Matrix& mSqrtV, int32_t lNumPerm,
                                           const OneDimensionArray<OneDimensionArray<int32_t> >& groups) {
  RunEngineMember(kClass, "generate_Permuteddata", [&] {
    // The whitened residuals; each column continues from the order the
    // previous shuffle left.
    kn::ColumnVector e = mSqrtW * cvErrors;
    const int32_t n = cvPredY.Nrows();
    // The loops below index e by the length of cvPredY, so a mismatch must stop here.
    if (e.Nrows() != n)
      throw KnException("The fitted values and the residuals differ in length.",
                        "BestKNRegModel::generate_Permuteddata()");
    result.ReSize(n, lNumPerm);
    const bool bWithinGroups = groups.Size.Dimension1 > 1;
    const kn::EigenRowMatrix& V = mSqrtV.eigen();
    Eigen::VectorXd col(n);
    // The shuffle precedes each column, the first included, so the observed order is not written
    // as such. Columns depend on the generator's sequence, so changing the loop order changes the
    // data sets for a given seed.
    for (int32_t j = 1; j <= lNumPerm; ++j) {
      if (bWithinGroups)
        shuffleWithinGroups(gen, e, groups);
      else
        shuffleCV(gen, e);
      // column j = predicted + SqrtV e, each row summed in column order.
      for (int32_t r = 0; r < n; ++r) {
        // Floating-point sums depend on the order of addition; a library matrix product here could
        // change the last digits of the permuted data.
        double s = 0.0;
        for (int32_t c = 0; c < n; ++c) s += V(r, c) * e.element(c);
        result.element(r, j - 1) = cvPredY.element(r) + s;
      }
    }
  });
}

void BestKNRegModel::get_orderedIndices(OneDimensionArray<OneDimensionArray<int32_t> >& result,
                                        const OneDimensionArray<kn::ColumnVector>& capcvX) {
  RunEngineMember(kClass, "get_orderedIndices", [&] {
    const int32_t G = capcvX.Size.Dimension1;
    result.initialize(G, nullptr);
    int32_t offset = 0;
    for (int32_t g = 0; g < G; ++g) {
      const int32_t m = capcvX[g].Nrows();
      OneDimensionArray<IndexedValues> pairs(m);
      for (int32_t i = 1; i <= m; ++i) {
        // The index travels with its value through the sort and is 1-based, so adding the offset
        // gives a 1-based stacked position.
        pairs[i - 1].lIndex = i;
        pairs[i - 1].dValue = capcvX[g](i);
      }
      sortPairsByValue(pairs);
      result[g].initialize(m, nullptr);
      // With x = (3, 1, 2) and (5, 4), the first group gives 2, 3, 1 and the second, at offset 3,
      // gives 5, 4. An empty group gives an empty list and leaves the offset unchanged.
      for (int32_t i = 0; i < m; ++i) result[g][i] = offset + pairs[i].lIndex;
      offset += m;
    }
  });
}
