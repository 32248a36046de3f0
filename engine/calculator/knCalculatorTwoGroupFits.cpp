// knCalculator: the own fits of one cohort of a comparison pair, for the
// comparison's empirical-quantile intervals.

#include <cmath>
#include <utility>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "engine/calculator/knFitSettings.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/TrendKNActionData.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knTable.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";

}  // namespace

// Fits one cohort with each knot count from minK to maxK and adds one table per count to pGroup.
// The steps build on each other: phi, weights, x shift, grid, X0, then the searches. The
// calculator is changed on the way, and its x column stays shifted afterwards.
void knCalculatorTwoGroup::SelModTwoGroup(knCalcData* pGroup, int32_t /*iUnused*/, int32_t /*iCohort*/,
                                          knCalcDataHandler* pHolder) {
  knCalculatorGuard("SelModTwoGroup()", "knCalculator::SelModTwoGroup()", [&] {
    if (pGroup == nullptr) KnException::Generate("No results record for the cohort of the comparison.", kClass);
    // At least one row is required because the search for the smallest x starts by reading row 1.
    if (!c_.gpmX || !c_.gpmY || !c_.gpcvWgt || !c_.gpmSE || c_.gpmX->Nrows() != c_.gwNObs || c_.gwNObs < 1)
      KnException::Generate("The cohort's data have not been handed to the group calculator.", kClass);
    knCalcData& group = *pGroup;
    c_.gwMBeta = 2;
    const knFitSettings f = c_.Settings();
    const int32_t method = f.iModelSelection;
    const int16_t minK = f.wMinK;
    // The records serve the comparison's models, which run from minK to
    // NV_MAX_KNOTS on the same grid: a lower maxK for varying observation
    // counts would leave the intervals without the model they ask for.
    const int16_t maxK = f.wMaxK;
    if (maxK > knCalculator::kMaxGridSearchTrendknots)
      KnException::Generatef("The grid search places at most %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(knCalculator::kMaxGridSearchTrendknots), static_cast<int>(maxK));
    // Not constant: it drops to 1 after an exact fit, while pcvSSMin keeps the length set from the
    // first value.
    int32_t P = f.lNumDataSets;

    double phi = 0.0;
    int32_t acType = 0;
    // Option 0 keeps phi at 0 with type 0, option 1 takes phi from CaculateAutoParamPhi at maxK,
    // and the other accepted values use the phi of the settings with type 2. This must be settled
    // before WLSWgt, which builds the weights from phi.
    const int32_t ac = f.iErrorModel;
    if (ac == 3)
      KnException::Generate(
          "Pairwise comparisons cannot use a variance-covariance input (autocorrelation option 3): the cohorts of a "
          "comparison carry no weight matrix.",
          kClass);
    if (ac == 1) {
      phi = c_.CaculateAutoParamPhi(maxK);
      acType = 1;
    } else if (ac != 0) {
      phi = f.dPhi;
      acType = 2;
    }
    kn::Matrix S, T;
    c_.WLSWgt(S, T, phi);
    c_.gmSqrtW = S;
    // The product of T transposed and T is symmetric, so taking its lower triangle for smV further
    // down loses nothing.
    c_.gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));

    // x shift by the whole part of the smallest x (0 once already shifted).
    const int32_t n = c_.gwNObs;
    kn::Matrix& X = *c_.gpmX;
    double xmin = X(1, 2);
    for (int32_t i = 2; i <= n; ++i)
      if (X(i, 2) < xmin) xmin = X(i, 2);
    // A smallest x of 1975.5 gives 1975, so x starts at 0.5. On a column already shifted that way
    // the result is 0 and x does not change.
    const int32_t lXRescale = static_cast<int32_t>(std::trunc(xmin));
    for (int32_t i = 1; i <= n; ++i) X(i, 2) = X(i, 2) - lXRescale;
    // The jump location moves with x: 1990 becomes 15 after a shift of 1975.
    c_.gdJumpPoint = f.dJumpLocation - lXRescale;

    // Runs after the shift, so the grid lies on the shifted scale. G is the number of leading
    // gpcvGrid entries in use; the vector itself may be longer.
    const int16_t G = c_.FindGridPoints(f.wMinObsEnd, f.lMinObsBetween, f.wGridPointsBetween);
    {
      TrendKNActionOptions options;
      options.lIndicatorModelType = 0;
      options.lJumpModel = 0;
      options.dJumpPoint = c_.gdJumpPoint;
      // Arrays of length 1, because X0 is built here for a single cohort and not for the stacked
      // pair.
      OneDimensionArray<kn::ColumnVector> xs(1), ys(1);
      xs[0].ReSize(n);
      ys[0].ReSize(n);
      for (int32_t i = 1; i <= n; ++i) {
        xs[0](i) = X(i, 2);
        ys[0](i) = (*c_.gpmY)(i, 1);
      }
      kn::ColumnVector grid(G), allX, allY;
      for (int32_t g = 1; g <= G; ++g) grid(g) = (*c_.gpcvGrid)(g);
      kn::Matrix X0;
      ForAllTrendKNAction::calculateX0AllXAllY(2, xs, ys, options, grid, X0, allX, allY);
      c_.gpmX0 = std::make_unique<kn::Matrix>(std::move(X0));
    }
    // Done once ahead of the loop, since the design and the weights are the same for all knot
    // counts.
    c_.PreCalcXWX();

    TrendKNActionData fitData;
    fitData.capstrGroupID = OneDimensionArray<KnString>(1);
    fitData.capcvX = OneDimensionArray<kn::ColumnVector>(1);
    fitData.capcvY = OneDimensionArray<kn::ColumnVector>(1);
    fitData.capcvX[0].ReSize(n);
    fitData.capcvY[0].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) {
      // The shift is added back, so the tables carry x as it was handed to this fit: 0.5 + 1975
      // gives 1975.5 again.
      fitData.capcvX[0](i) = X(i, 2) + lXRescale;
      fitData.capcvY[0](i) = (*c_.gpmY)(i, 1);
    }
    fitData.smV = kn::SymmetricMatrix::FromLower(c_.gmVarT);
    const bool identical = f.iComparisonType == 1;

    // The matrices below have maxK + 1 rows, room for the counts 0 to maxK: a maxK of 3 gives 4
    // rows.
    kn::ColumnVector pcvKNs, pcvParam, pcvSSMin(P);
    kn::Matrix pmSSGrd, pmPred(maxK + 1, n), pmResid(maxK + 1, n);
    KnNullProgress quiet;
    // Tables are added in rising order of k, so the one for k stands k - minK places after the
    // first: with minK = 1, k = 3 is the third table.
    for (int16_t k = minK; k <= maxK; ++k) {
      c_.GridSearch(1, k, pcvKNs, pcvParam, pcvSSMin, G, pmSSGrd, quiet.GetInterface());
      knTable table;
      table.SetAutocorr(phi, acType);
      table.SetAAPCMethodName("EmpCDFQuantile");
      table.GetFitData() = fitData;
      table.GetModelWord(0) = identical ? "Identical" : "Parallel";
      table.GetModelWord(1) = "Log";
      table.GetModelWord(2) = "GridSearch";
      table.SetGridCounts(f.wMinObsEnd, f.lMinObsBetween, f.wGridPointsBetween);
      table.SetNumResamples(P);
      c_.Table(false, k, pcvKNs, pcvSSMin, pcvParam, G, pmSSGrd, table, method, lXRescale);
      c_.Resids(k, lXRescale, S, pcvParam, pcvKNs, pmPred, pmResid, table);
      if (method == knSession::SEL_WBIC_ALT || method == knSession::SEL_WBIC)
        c_.CalculateWeightedBICR2(method, table, k, false, pcvSSMin(1));
      group.SetPHI(phi);
      group.AddModel(table);
      // The table just added keeps the full number. If P is 1000 and k = 2 fits exactly, the table
      // for k = 3 records 1.
      if (pcvSSMin(1) == 0.0) P = 1;  // an exact fit: one data set for the tables that follow
    }
    // Comes last, so the holder receives the record with all its tables, and a fit that throws
    // earlier leaves ownership with the caller.
    if (pHolder != nullptr) pHolder->AddCalcData(pGroup);
  });
}
