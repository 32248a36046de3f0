/*
 * Runs a permutation F test of one segmented trend model for all groups against a separate model
 * per group. The entry method first lets MultipleGroupKNResults fit the slots and choose the
 * common knot number, then hands the combined fit's predictions and errors to do_HypoOnSameModel.
 * That method permutes the data, refits every slot at this knot number, gathers the SSEs in mSSE
 * and turns each column into an F value. Some intermediate results stay in members of the object,
 * so a second run overwrites those of the first. A cancel request is checked between the two
 * steps.
 */
#include "engine/actions/MultipleGroupComparabilityTest.h"

#include <cstdio>
#include <string>

#include "core/KnDebugSink.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"
#include "stats/MatrixHelpers.h"
#include "stats/RandomZeroToOne.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "MultipleGroupComparabilityTest";
// Every test permutes from this seed, whatever the earlier fits drew.
constexpr uint32_t kPermutationSeed = 7160;

bool Cancelled(const knBackgroundProgressTrackerWithBar* p) { return p != nullptr && p->IsCancelRequested(); }

// Sets this thread's bKeepXUnshifted for a scope and restores the previous
// value on every way out.
class KeepXUnshiftedScope {
 public:
  // bKeepXUnshifted is saved before it is overwritten, which lets scopes nest. Copying is deleted
  // because a second object would restore the value a second time, possibly after other code had
  // changed it.
  explicit KeepXUnshiftedScope(bool b) : previous_(bKeepXUnshifted) { bKeepXUnshifted = b; }
  ~KeepXUnshiftedScope() { bKeepXUnshifted = previous_; }
  KeepXUnshiftedScope(const KeepXUnshiftedScope&) = delete;
  KeepXUnshiftedScope& operator=(const KeepXUnshiftedScope&) = delete;

 private:
  bool previous_;
};

void Narrate(const char* format, int a, int b, int c) {
  // The check comes first so that nothing is formatted when the sink is off. The format may use up
  // to three int conversions, and snprintf cuts text that exceeds the buffer.
  if (!KnDebugSinkEnabled()) return;
  char buffer[500];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  KnDebugSinkWrite(buffer);
}

}  // namespace

MultipleGroupComparabilityTest::MultipleGroupComparabilityTest() { _initToDefault(); }

MultipleGroupComparabilityTest::MultipleGroupComparabilityTest(const MultipleGroupComparabilityTest& other) {
  _initToDefault();
  *this = other;
}

MultipleGroupComparabilityTest::~MultipleGroupComparabilityTest() { _release_AllocatedStorage(); }

MultipleGroupComparabilityTest& MultipleGroupComparabilityTest::operator=(const MultipleGroupComparabilityTest&) {
  // The target keeps its own matrices and flag, so a copy-constructed object, which ends in this
  // assignment, holds just the defaults.
  return *this;
}

void MultipleGroupComparabilityTest::_initToDefault() { bTestOnPermutationOperation = false; }

void MultipleGroupComparabilityTest::_delete_Pointer() {}

void MultipleGroupComparabilityTest::_release_AllocatedStorage() { _delete_Pointer(); }

void MultipleGroupComparabilityTest::fit_MultipleGroupComparabilityTest(
    MultipleGroupComparabilityTest_ModelOutput& out, const MultipleGroupComparabilityTest_ModelInfo& info,
    int32_t* plNumFits, void* /*pUnused*/, knBackgroundProgressTrackerWithBar* pProgress) {
  RunEngineMember(kClass, "fit_MultipleGroupComparabilityTest", [&] {
    MultipleGroupKNResults R;
    ComparabilityTestResults T;
    // M starts from the stored best-model settings, but the data, the stacked matrices and the
    // level come from the test's own input and replace whatever the settings held.
    BestKNRegModel_ModelInfo M = info.cBestKNRegModel_ModelInfo;
    M.cTrendKNActionData = info.cTrendKNActionData;
    M.mW = info.mW;
    M.mV = info.mV;
    M.mSqrtW = info.mSqrtW;
    M.mSqrtV = info.mSqrtV;
    // The best-model selections use the test's level too.
    M.dAlpha = info.dAlpha;
    M.cBaseKNRegModel_ModelInfo.dAlpha = info.dAlpha;

    // Fits already in out are handed over as a cache; find_CommonNKN_MultipleGroupKNResults reuses
    // the finished ones if the array has one element per slot.
    R.capBestKNRegModel_ModelOutput = out.cMultipleGroupKNResults.capBestKNRegModel_ModelOutput;
    ClassesRandomFuns::RandomZeroToOne G = M.cRandomZeroToOne;
    const int32_t kPlus = R.find_CommonNKN_MultipleGroupKNResults(info.capmW, info.capmV, info.capmSqrtW,
                                                                  info.capmSqrtV, M, pProgress, plNumFits);
    G = R.cRandomZeroToOne;
    Narrate("Multiple-group comparability test: %d groups, k+ = %d, %d permutations\n",
            static_cast<int>(info.cTrendKNActionData.capcvX.Size.Dimension1), static_cast<int>(kPlus),
            static_cast<int>(M.lNumPerm));

    // A true result implies a non-null pProgress, so it can be used in this branch. T then keeps
    // its defaults, while the fits made so far still reach out.
    if (Cancelled(pProgress)) {
      pProgress->SetProcessText("Job Cancelled.");
    } else {
      const BestKNRegModel_ModelOutput& combined = R.capBestKNRegModel_ModelOutput[0];
      // The stored fits start at lKMin knots, so with lKMin = 1 and kPlus = 3 the fit wanted is
      // element 2.
      const BaseKNRegModel_ModelOutput& fit = combined.capcBaseKNRegModel_ModelOutput[kPlus - R.lKMin];
      kn::ColumnVector cvPredicted, cvErrors;
      BaseKNRegModel::cat_columnvectors(cvPredicted, fit.capcvPredY);
      BaseKNRegModel::cat_columnvectors(cvErrors, fit.capcvErrors);
      cvPreditY = cvPredicted;
      // Reseeding here discards the state left by the fits, which varies with the number of slots
      // taken from the cache.
      G.setSeed(kPermutationSeed);
      M.cRandomZeroToOne = G;
      do_HypoOnSameModel(T, M, kPlus, info.capmW, info.capmV, info.capmSqrtW, info.capmSqrtV, cvPredicted,
                         cvErrors, R.cvRSSY0lKM, pProgress);
      G = T.cRandomZeroToOne;
    }
    out.cMultipleGroupKNResults = R;
    out.cComparabilityTestResults = T;
    out.cRandomZeroToOne = G;
    // The fits in out are slimmed at the very end; the test above worked on the full ones in R.
    out.release_StorageDataInfo();
  });
}

void MultipleGroupComparabilityTest::do_HypoOnSameModel(
    ComparabilityTestResults& result, const BestKNRegModel_ModelInfo& mi, int32_t lKPlus,
    const OneDimensionArray<kn::Matrix>& capmW, const OneDimensionArray<kn::Matrix>& capmV,
    const OneDimensionArray<kn::Matrix>& capmSqrtW, const OneDimensionArray<kn::Matrix>& capmSqrtV,
    const kn::ColumnVector& cvPredicted, const kn::ColumnVector& cvErrors, const kn::ColumnVector& cvObservedSSE,
    knBackgroundProgressTrackerWithBar* /*pProgress*/) {
  RunEngineMember(kClass, "do_HypoOnSameModel", [&] {
    const int32_t NP = mi.lNumPerm;
    const TrendKNActionData& data = mi.cTrendKNActionData;
    const int32_t q = data.capcvX.Size.Dimension1;
    result.lK = lKPlus;
    result.lNumAllPerm = NP;
    result.dAlpha = mi.dAlpha;
    // These values are set before any early return, so each such return reports a test that is not
    // computable and counts as rejected.
    result.bComputable = false;
    result.bRejected = true;
    ClassesRandomFuns::RandomZeroToOne G2 = mi.cRandomZeroToOne;
    result.cRandomZeroToOne = G2;

    // Without a permuted data set, or with exact separate fits of the
    // observed data (D = 0), no statistic can be formed: not computable.
    double D1 = 0.0;
    // Element 1 is the combined slot, so the groups' SSEs start at element 2. The negated
    // comparison below also stops on a NaN sum.
    for (int32_t s = 1; s <= q; ++s) D1 += cvObservedSSE(s + 1);
    if (NP < 2 || !(D1 > 0.0)) return;

    mSSE.ReSize(q + 1, NP);
    OneDimensionArray<OneDimensionArray<int32_t> > groups;
    BestKNRegModel::get_orderedIndices(groups, data.capcvX);
    kn::Matrix Ystar;
    // NP counts the observed data as well, so NP - 1 sets are generated: NP = 1000 means 999
    // permutations. G2 is stored again afterwards because the draws have moved it on.
    BestKNRegModel::generate_Permuteddata(G2, Ystar, cvPredicted, cvErrors, capmSqrtW[0], capmSqrtV[0], NP - 1,
                                          groups);
    result.cRandomZeroToOne = G2;
    OneDimensionArray<kn::ColumnVector> permuted(NP - 1);
    for (int32_t j = 1; j <= NP - 1; ++j) permuted[j - 1] = Ystar.Column(j);
    cvSqrtWErrors = capmSqrtW[0] * cvErrors;
    prepare_capcapcvPermutedY(capcapcvPermutedY, permuted, mi, NP);

    // Fits of the permuted data: every slot, every data set, one search each.
    BaseKNRegModel_ModelInfo B = mi.cBaseKNRegModel_ModelInfo;
    B.cTrendKNActionData = data;
    // The multi-group fit takes response 0 from the groups' own y vectors and responses 1 onward
    // from B.capcvY. The first permuted set must therefore be split into the groups, or the
    // observed y would be fitted in its place.
    splitVectorBySizes(B.cTrendKNActionData.capcvY, data.capcvY, permuted[0]);
    B.capcvY = permuted;
    B.mW = mi.mW;
    B.mV = mi.mV;
    B.mSqrtW = mi.mSqrtW;
    B.mSqrtV = mi.mSqrtV;
    B.lKNNum = lKPlus;
    B.dShiftX = 0.0;
    B.dAlpha = mi.dAlpha;
    OneDimensionArray<BaseKNRegModel_ModelOutput> fits;
    {
      const KeepXUnshiftedScope keep(bTestOnPermutationOperation);
      MultipleGroupKNResults::fit_MultipleGroupKNResults_BaseKNReg(fits, capmW, capmV, capmSqrtW, capmSqrtV, B);
    }

    int32_t N = 0;
    for (int32_t g = 0; g < q; ++g) N += data.capcvX[g].Nrows();
    const int32_t k = lKPlus;
    const int32_t c = fits[0].lMBETA;
    // With q = 3, k = 1, c = 2 and N = 60 this gives 12 - 2 - 2 = 8 and 60 - 12 = 48. A nonzero
    // lJumpModel changes them to 10 and 45.
    result.lNumeratorDF = q * (2 * k + 2) - c - 2 * k;
    result.lDenominatorDF = N - q * (2 * k + 2);
    if (mi.cBaseKNRegModel_ModelInfo.lJumpModel != 0) {
      result.lNumeratorDF += q - 1;
      result.lDenominatorDF -= q;
    }
    for (int32_t s = 0; s <= q; ++s) {
      mSSE(s + 1, 1) = cvObservedSSE(s + 1);
      // Column 1 belongs to the observed data, so the SSE of permuted set j moves to column j + 1.
      for (int32_t j = 1; j <= NP - 1; ++j) mSSE(s + 1, j + 1) = fits[s].cvSumSqErrors(j);
    }
    Narrate("Multiple-group comparability test: df %d and %d, %d data sets\n",
            static_cast<int>(result.lNumeratorDF), static_cast<int>(result.lDenominatorDF), static_cast<int>(NP));
    // Degrees of freedom <= 0 flip the sign of F or make it infinite.
    if (result.lNumeratorDF <= 0 || result.lDenominatorDF <= 0) return;

    OneDimensionArray<double> F(NP);
    const double df1 = static_cast<double>(result.lNumeratorDF);
    const double df2 = static_cast<double>(result.lDenominatorDF);
    for (int32_t j = 1; j <= NP; ++j) {
      double D = 0.0;
      for (int32_t s = 1; s <= q; ++s) D += mSSE(s + 1, j);
      // S0 = 30, D = 20, df1 = 8 and df2 = 48 give (10 / 8) / (20 / 48) = 3. A permuted set with D
      // = 0 gets 0, which avoids a division by zero and cannot exceed a positive observed F.
      F[j - 1] = D > 0.0 ? ((mSSE(1, j) - D) / df1) / (D / df2) : 0.0;
    }
    result.dF = F[0];
    result.dPFromDistrib = getFUpperTailProb(F[0], result.lNumeratorDF, result.lDenominatorDF);
    bool bNotSignificant = true;
    // The decision rests on this permutation p-value; dPFromDistrib is reported beside it and does
    // not influence bRejected.
    getEmpiricalPValue(result.dPValue, bNotSignificant, F, result.dAlpha);
    result.bRejected = !bNotSignificant;
    result.bComputable = true;
  });
}

void MultipleGroupComparabilityTest::prepare_capcapcvPermutedY(
    OneDimensionArray<OneDimensionArray<kn::ColumnVector> >& out, const OneDimensionArray<kn::ColumnVector>& permuted,
    const BestKNRegModel_ModelInfo& mi, int32_t lNumPerm) {
  RunEngineMember(kClass, "prepare_capcapcvPermutedY", [&] {
    const TrendKNActionData& data = mi.cTrendKNActionData;
    const int32_t q = data.capcvX.Size.Dimension1;
    out.initialize(q + 1, nullptr);
    int32_t offset = 0;
    for (int32_t r = 0; r <= q; ++r) {
      out[r].initialize(lNumPerm, nullptr);
      const TrendKNActionData slot = MultipleGroupKNResults::slotData(data, r);
      BaseKNRegModel::cat_columnvectors(out[r][0], slot.capcvY);
      const int32_t nr = out[r][0].Nrows();
      for (int32_t j = 1; j < lNumPerm; ++j) {
        if (r == 0) {
          out[r][j] = permuted[j - 1];
        } else {
          kn::ColumnVector v(nr);
          // Slot 0 takes the stacked vector whole, the others cut out their rows. With groups of 5
          // and 4 rows, slot 1 reads rows 1 to 5 and slot 2 rows 6 to 9.
          for (int32_t i = 1; i <= nr; ++i) v(i) = permuted[j - 1](offset + i);
          out[r][j] = v;
        }
      }
      // Slot 0 covers all rows and must not move the offset, or group 1 would start past the end.
      if (r >= 1) offset += nr;
    }
  });
}
