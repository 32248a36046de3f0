// The comparison benches of a fitted model: its segment APCs by four methods
// of the APC method set (mSpecialAPC, mSpecialTauCI), and the AAPCs of twelve
// fixed ranges by 28 methods (mSpecialAAPC). Nothing on the road of a run
// calls them.

#include <cstdint>
#include <string>

#include "core/KnDebugSink.h"
#include "core/knResultsDump.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_MethodSetInput.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/KNRegModelPreparation.h"

namespace {

constexpr const char* kClass = "BasicTrendKNResults";
// Both benches size their tables by this count, and the result arrays start at 0 while the method
// numbers start at 1. Element v of an array therefore belongs to method v + 1, so element 27 is
// method 28.
constexpr int32_t kNumMethods = 28;
constexpr int32_t kNumRanges = 12;

// Reads v(1) before the loop, so the vector must hold at least one entry.
double minOf(const kn::ColumnVector& v) {
  double m = v(1);
  for (int32_t i = 2; i <= v.Nrows(); ++i) m = v(i) < m ? v(i) : m;
  return m;
}

double maxOf(const kn::ColumnVector& v) {
  double m = v(1);
  for (int32_t i = 2; i <= v.Nrows(); ++i) m = v(i) > m ? v(i) : m;
  return m;
}

// Columns 1, 2 = (start, end), then the (up to nine) entries of v.
void putRow(kn::Matrix& table, int32_t row, double start, double end, const kn::ColumnVector& v) {
  table(row, 1) = start;
  table(row, 2) = end;
  // The table's width sets how much of v is kept. An 11-column table takes nine entries and the
  // 6-column mSpecialTauCI takes four. A shorter v leaves the remaining columns as they were.
  const int32_t n = v.Nrows() < table.Ncols() - 2 ? v.Nrows() : table.Ncols() - 2;
  for (int32_t i = 1; i <= n; ++i) table(row, i + 2) = v(i);
}

// The method-set input of the record's model; the method words and the
// range are set per call.
BaseKNRegModel_MethodSetInput methodSetInput(const BasicTrendKNResults& r, ClassesRandomFuns::RandomZeroToOne* pRandom,
                                             const TrendKNActionData& data, double xmin, double xmax,
                                             int32_t lCohortNumber, int32_t iModel, bool bNewModel) {
  const TrendKNActionOptions& o = r.actionOptions;
  BaseKNRegModel_MethodSetInput in;
  in.pRandom = pRandom;
  in.cvAPCInterval = kn::ColumnVector::FromList({xmin, xmax});
  // Full data range as a starting value. calculateSpecialAAPC replaces it before each method-set
  // call, while calculateSpecialAPC leaves it as it is.
  in.cvAAPCInterval = in.cvAPCInterval;
  in.lNumDiffCurve = r.lMBETA - 1;
  in.lKNNum = r.lKNNum;
  // Two degrees of freedom travel in this input: this one comes from the parameter results, while
  // dDegreeFreedom further down is the record's own and goes with dRSS.
  in.dDF = r.paramResults.dDegreeFreedom;
  in.capmBetaChPTParam = r.paramResults.capmGeneralPara;
  in.cvBetaChPTParam = r.paramResults.cvGeneralPara;
  in.cvMaxMinX = kn::ColumnVector::FromList({xmin, xmax});
  in.cvTau = r.cvTau;
  in.mLimitsCI = r.mLimitsCI;
  in.mHatSigma = r.paramResults.mCovariance;
  in.dAAPCSigLevel = r.dAAPCSigLevel;
  in.dAlpha = r.dAlpha;
  in.dKNSigLevel = r.dKNSigLevel;
  in.dAPCSigLevel = r.dAPCSigLevel;
  in.dClstSigLevel = r.dSpecialSigLevel;
  in.cData = data;
  KNRegModelPreparation::getSqrtWSqrtVW_fromCovariance(in.mSqrtW, in.mSqrtV, in.mW, in.mV, data.smV, r.dPhi,
                                                       o.lIndicatorAutoCorr);
  BaseKNRegModel::transform_configs_numbertostring(in.strModelType, in.strLogModel, in.strSearchMethod,
                                                   o.lIndicatorModelType, o.lIndicatorLogModel, o.lSearchMethod);
  in.lJumpModel = o.lJumpModel;
  in.dJumpPoint = o.dJumpPoint;
  in.lNEnd = o.lNEnd;
  in.lNBetwn = o.lNBetwn;
  in.lNMidpt = o.lNMidpt;
  in.capcvPredY = r.capcvPredY;
  in.capcvErrors = r.capcvErrors;
  in.dSeed = o.dRandomSeed;
  in.lNumPerm = o.lNumPerm;
  in.cvBetaDelta = r.cvBetaDelta;
  in.dSumSqErrors = r.dRSS;
  in.dDegreeFreedom = r.dDegreeFreedom;
  in.lCohortNumber = lCohortNumber;
  in.iModel = iModel;
  in.bNewModel = bNewModel;
  in.strSkipRandomSeed = "NO";
  return in;
}

}  // namespace

// Builds the input once and runs the method set four times, changing only the two method words
// between runs. Results are filed in blocks by method number, K + 1 segment rows in mSpecialAPC
// and K trendknot rows in mSpecialTauCI. The blocks of the other method numbers are not written
// here.
void BasicTrendKNResults::calculateSpecialAPC(ClassesRandomFuns::RandomZeroToOne* pRandom, TrendKNActionData& data,
                                              bool bUnitTestOutput, const KnString& strUnitTestDir,
                                              int32_t lCohortNumber, int32_t iModel, bool bNewModel) {
  RunEngineMember(kClass, "calculateSpecialAPC", [&] {
    const int32_t K = lKNNum;
    const double xmin = minOf(cvObsX);
    const double xmax = maxOf(cvObsX);
    // calculateSpecialAAPC resizes the same label array to twelve, so the labels describe
    // whichever bench ran last.
    castrIntervalLabels.initialize(1, nullptr);
    castrIntervalLabels[0] = "[1,         n]";
    lNumSpecialAAPCMethods = kNumMethods;
    lNumSpecialAPCMethods = kNumMethods;
    capcvSpecialAPCVariants.initialize(kNumMethods, nullptr);
    // Eleven columns are start, end and nine results. With K = 2 this table has 84 rows and the
    // trendknot table 56; with K = 0 the latter has no rows and its fill loop does not run.
    mSpecialAPC.ReSize(kNumMethods * (K + 1), 11);
    mSpecialTauCI.ReSize(kNumMethods * K, 6);
    BaseKNRegModel model;
    model.bUnitTestOutput = bUnitTestOutput;
    model.strUnitTestDir = strUnitTestDir;
    BaseKNRegModel_MethodSetInput in = methodSetInput(*this, pRandom, data, xmin, xmax, lCohortNumber, iModel,
                                                      bNewModel);
    // Any quantile type other than "ZValue" selects the t form.
    const std::string empirical = actionOptions.strQuantileType == "ZValue" ? "EmpCDFZ" : "EmpCDFT";
    struct Slot {
      int32_t m;
      std::string method, test;
    };
    // Methods 5 and 6 use the same method word and differ only in the test word. The number m
    // decides the block of the tables, not the order of the runs.
    const Slot slots[4] = {{1, "UncorrelatedVariance", "NO"},
                           {5, empirical, "NO"},
                           {6, empirical, "UseZForPValue"},
                           {10, "EmpCDFQuantile", "UseZForPValue"}};
    // Declared outside the loop so that all four runs share one array; it is released only after
    // the last of them.
    OneDimensionArray<BaseKNRegModel_ModelOutput> resamples;
    KnDump dump;
    for (const Slot& slot : slots) {
      in.strAPCMethod = slot.method;
      in.strSpecialTest = slot.test;
      OneDimensionArray<kn::ColumnVector> tauRows;
      bool valid = true;
      const OneDimensionArray<kn::ColumnVector> rows =
          model.calc_APC_MethodSet_Interface(in, tauRows, resamples, dump, valid);
      OneDimensionArray<kn::ColumnVector> shortRows(K + 1);
      for (int32_t s = 1; s <= K + 1; ++s) {
        shortRows[s - 1] = BaseKNRegModel::convert_AAPCResults_longtoshort(rows[s - 1], paramResults.dDegreeFreedom);
        // With K = 2, method 5 and segment 3 go to row 4 * 3 + 3 = 15. The first two columns hold
        // the full data range, not the limits of the segment.
        putRow(mSpecialAPC, (slot.m - 1) * (K + 1) + s, xmin, xmax, shortRows[s - 1]);
      }
      for (int32_t i = 1; i <= K; ++i) putRow(mSpecialTauCI, (slot.m - 1) * K + i, xmin, xmax, tauRows[i - 1]);
      // Only the rows of method 10 are also kept outside the table, in the nine-entry form.
      if (slot.m == 10) capcvAPCMethodSetResults = shortRows;
    }
    resamples._release_AllocatedStorage();
  });
}

// Fills one row for each pair of method and range. Several cases compute more than one method: the
// extra results come back through members such as cvSpecialAAPCPermDelta and
// capcvSpecialAAPCVariants, and must be copied into the table before the next range overwrites
// them. Methods run in ascending order because 14 and 15 read the finished rows of 1 and 7.
void BasicTrendKNResults::calculateSpecialAAPC(ClassesRandomFuns::RandomZeroToOne* pRandom, TrendKNActionData& data,
                                               bool bUnitTestOutput, const KnString& strUnitTestDir,
                                               int32_t lCohortNumber, int32_t iModel, bool bNewModel) {
  RunEngineMember(kClass, "calculateSpecialAAPC", [&] {
    // The twelve ranges in positions 1 .. n from x_min, then in x units.
    const double xmin = minOf(cvObsX);
    const double xmax = maxOf(cvObsX);
    const double n = xmax - xmin + 1.0;
    // Starts, ends and labels are matched by index, so a change to one list needs the same change
    // in the others. Fractional positions are not rounded, and short data can give starts before
    // x_min: n = 8 puts n - 9 at position -1.
    const double starts[kNumRanges] = {1.0,          n - 4.0,        n - 9.0,      1.0,
                                       n * 0.25,     n * 0.25,       n * 0.25,     n * 0.5,
                                       n * 0.5,      n * 5 * 0.125,  n * 9 / 10.0, n * 31 / n};
    const double ends[kNumRanges] = {n,          n,              n,             n * 5 * 0.125,
                                     n * 5 * 0.125, n * 3 * 0.25, n * 7 * 0.125, n * 3 * 0.25,
                                     n * 7 * 0.125, n * 7 * 0.125, n,            n};
    static const char* const labels[kNumRanges] = {"[1,         n]", "[n-4,       n]", "[n-9,       n]",
                                                   "[1,     n*5/8]", "[n*1/4, n*5/8]", "[n*1/4, n*3/4]",
                                                   "[n*1/4, n*7/8]", "[n*1/2, n*3/4]", "[n*1/2, n*7/8]",
                                                   "[n*5/8, n*7/8]", "[n*9/10,    n]", "[31,        n]"};
    castrIntervalLabels.initialize(kNumRanges, nullptr);
    for (int32_t j = 0; j < kNumRanges; ++j) castrIntervalLabels[j] = labels[j];
    lNumSpecialAAPCMethods = kNumMethods;
    // Must precede the method calls, which assign elements 10, 11 and 15 to 27 by index without
    // allocating the array themselves.
    capcvSpecialAAPCVariants.initialize(kNumMethods, nullptr);
    mSpecialAAPC.ReSize(kNumMethods * kNumRanges, 11);
    BaseKNRegModel model;
    model.bUnitTestOutput = bUnitTestOutput;
    model.strUnitTestDir = strUnitTestDir;
    BaseKNRegModel_MethodSetInput in = methodSetInput(*this, pRandom, data, xmin, xmax, lCohortNumber, iModel,
                                                      bNewModel);
    const bool noSim = actionOptions.strResamplingMethod == "NoSim";
    const bool zValue = actionOptions.strQuantileType == "ZValue";
    const std::string m5 = zValue ? "EmpCDFZ" : "EmpCDFT";
    OneDimensionArray<BaseKNRegModel_ModelOutput> resamples;
    KnDump dump;
    // One call of the AAPC method set for the range, in the nine-entry form.
    auto methodSet = [&](const kn::ColumnVector& range, const std::string& method, const std::string& test) {
      in.cvAAPCInterval = range;
      in.strAAPCMethod = method;
      in.strSpecialTest = test;
      bool valid = true;
      const kn::ColumnVector row = model.calc_AAPC_MethodSet_Interface(in, resamples, dump, valid);
      return BaseKNRegModel::convert_AAPCResults_longtoshort(row, paramResults.dDegreeFreedom);
    };
    // Both arguments count from 1, and each method owns twelve consecutive rows: method 5, range 3
    // is row 4 * 12 + 3 = 51.
    auto rowOf = [](int32_t m, int32_t j) { return (m - 1) * kNumRanges + j; };

    // Every range, every method.
    for (int32_t j = 1; j <= kNumRanges; ++j) {
      // Position 1 maps to x_min. With x from 2000 to 2039, n = 40, so n / 4 = 10 becomes 2009 and
      // n becomes 2039.
      const double start = starts[j - 1] + xmin - 1.0;
      const double end = ends[j - 1] + xmin - 1.0;
      const kn::ColumnVector range = kn::ColumnVector::FromList({start, end});
      for (int32_t m = 1; m <= kNumMethods; ++m) {
        kn::ColumnVector work(9);
        mSpecialAAPC(rowOf(m, j), 1) = start;
        mSpecialAAPC(rowOf(m, j), 2) = end;
        // Skips empty or reversed ranges, such as [31, n] when n is 31 or less, which would
        // otherwise lead to a division by E - S <= 0. Using continue rather than leaving the loop
        // still records start and end for the remaining methods.
        if (end <= start) continue;
        switch (m) {
          case 1:
            work = methodSet(range, "UncorrelatedVariance", "NO");
            break;
          case 2:
            calculateSpecialAAPCMuggeoMethod(range, work, 2);
            // The call for method 2 also leaves the interval without trendknot variance in this
            // member, which becomes method 9.
            putRow(mSpecialAAPC, rowOf(9, j), start, end, cvSpecialAAPCNoTauVar);
            break;
          case 3:
            calculateSpecialAAPCBiasAdjMethod(range, work);
            break;
          case 4:
            calculateSpecialAAPCVelmoraMethod(range, work);
            break;
          case 5:
            // Without resampling there are no fits to summarise. Methods 6, 10, 11 and 16 to 22
            // then keep only their start and end.
            if (noSim) break;
            // This call must come first because it supplies the resamples for the next one. Its
            // row is overwritten there, and that result is replaced in turn, so the row of method
            // 5 comes from the "UseZForPValue" call.
            work = methodSet(range, m5, "NO");
            calculateSpecialAAPCPermMethod(resamples, range, work);
            work = methodSet(range, m5, "UseZForPValue");
            putRow(mSpecialAAPC, rowOf(6, j), start, end, cvSpecialAAPCPermDelta);
            // Replaces the percentile interval that calculateSpecialAAPCPermMethod has just
            // stored, so method 10 reports the method set's version.
            cvSpecialAAPCPercentile = methodSet(range, "EmpCDFQuantile", "UseZForPValue");
            putRow(mSpecialAAPC, rowOf(10, j), start, end, cvSpecialAAPCPercentile);
            putRow(mSpecialAAPC, rowOf(11, j), start, end, capcvSpecialAAPCVariants[10]);
            for (int32_t v = 15; v <= 21; ++v)
              putRow(mSpecialAAPC, rowOf(v + 1, j), start, end, capcvSpecialAAPCVariants[v]);
            break;
          case 7:
            // Called for its two side results, which become methods 8 and 12. The value in work is
            // replaced by the "FirstLastT" row on the next line.
            calculateSpecialAAPCAlternativeMethod(range, work);
            work = methodSet(range, "FirstLastT", zValue ? "UseZForCI" : "NO");
            putRow(mSpecialAAPC, rowOf(8, j), start, end, cvSpecialAAPCAltDelta);
            putRow(mSpecialAAPC, rowOf(12, j), start, end, capcvSpecialAAPCVariants[11]);
            break;
          case 13:
            work = BaseKNRegModel::calc_SpecialAAPC_ConstrainedCovMatrix(
                range, lMBETA - 1, lKNNum, paramResults.capmGeneralPara, paramResults.cvGeneralPara, cvObsX, cvTau,
                mXtWX, dRSS, dDegreeFreedom, KnString(actionOptions.strQuantileType), dAAPCSigLevel);
            break;
          case 14:
          case 15: {
            // These are whole table rows, with start and end in entries 1 and 2 and the slope in
            // entry 3, unlike the nine-entry vectors used elsewhere.
            const kn::ColumnVector a(mSpecialAAPC.Row(rowOf(1, j)).t());
            const kn::ColumnVector b(mSpecialAAPC.Row(rowOf(7, j)).t());
            const kn::ColumnVector w =
                m == 14 ? kn::ColumnVector::FromList({0.5, 0.5}) : kn::ColumnVector::FromList({1.0 / 3.0, 2.0 / 3.0});
            work = BaseKNRegModel::calc_shrinkage(a, b, w, dAAPCSigLevel);
            break;
          }
          case 23:
            // Delivers methods 23 to 28 through elements 22 to 27. Unless the resampling method is
            // "NoSim", the four refit variances equal the constrained one, so methods 25 to 28
            // repeat method 24.
            calculateSpecialAAPC_FullVar(range, actionOptions.strResamplingMethod);
            for (int32_t v = 22; v <= 27; ++v)
              putRow(mSpecialAAPC, rowOf(v + 1, j), start, end, capcvSpecialAAPCVariants[v]);
            break;
          default:
            break;
        }
        // Lists just the methods whose result is in work. Writing the others here would overwrite
        // rows already filled by an earlier case: method 6, for example, is stored during case 5.
        if (m <= 5 || m == 7 || m == 13 || m == 14 || m == 15) putRow(mSpecialAAPC, rowOf(m, j), start, end, work);
      }
    }
    // 3.
    resamples._release_AllocatedStorage();
  });
}
