/*
 * Runs the confidence-interval pass over the models of a results record, for one cohort or for a
 * comparison of two groups. Both passes fill an IntervalRequest per model and hand it to the
 * calculator's dispatch, or to a default that picks the matching table operation. The one-cohort
 * pass first adds and computes an AAPC entry per requested range, then asks for the segment APCs;
 * the comparison makes a single call per model. The calls for one model share a resample store,
 * and progress moves after each model computed.
 */
#include "engine/calculator/knCalculatorIntervals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "core/knResultsDump.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "results/knCalcData.h"
#include "results/knTable.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";

// The results model's interval operations compute every interval of this
// pass: entry iAAPC's AAPC, or (iAAPC = -1) the APC of every segment, of an
// ordinary model or of a comparison model.
void ResultsModelIntervals(knTable& model, const knCalculator::IntervalRequest& r) {
  if (r.pSession == nullptr) KnException::Generate("The interval pass has no session.", kClass);
  KnDump local;
  // A request without a dump still needs somewhere to write its rows; they go to this local one
  // and are dropped on return.
  KnDump& dump = r.pDump != nullptr ? *r.pDump : local;
  const double* L = r.dLevels;
  // The groups are tested before iAAPC because a comparison request also carries iAAPC = -1 and
  // would otherwise be taken for an ordinary APC request.
  if (r.pGroup1 != nullptr && r.pGroup2 != nullptr)
    model.CalculateAPC_CIs_TwoGroupComp(L[0], L[1], L[2], L[3], L[4], r.pSession, 0, r.iModel, r.iMethod,
                                        r.pResamples, *r.pGroup1, *r.pGroup2, dump);
  else if (r.iAAPC >= 0)
    model.CalculateAAPC(r.iAAPC, L[0], L[1], L[2], L[3], L[4], r.pSession, r.lCohortNumber, r.iModel, r.iMethod,
                        r.pResamples, dump);
  else
    model.CalculateAPC_CIs(L[0], L[1], L[2], L[3], L[4], r.pSession, r.lCohortNumber, r.iModel, r.iMethod,
                           r.pResamples, dump);
}

// The five levels handed unchanged to every table call.
void ReadLevels(const knFitSettings& fs, double* L) {
  // Position alone tells the levels apart: ResultsModelIntervals passes L[0] to L[4] straight on,
  // so a change of order here must be made there too.
  L[0] = fs.dAAPCSigLevel;
  L[1] = fs.dAlpha;
  L[2] = fs.dKnotSigLevel;
  L[3] = fs.dAPCSigLevel;
  L[4] = fs.dJumpCRSigLevel;
}

// Position after model i: min(100, trunc(100 (i + 1 + b) / T)).
int32_t PositionAfter(int32_t i, double b, double T) {
  // With T = 4 and b = 1, model 0 gives 100 * 2 / 4 = 50 and model 2 gives 100; model 3 would give
  // 125 and is held at 100.
  const double v = std::trunc(100.0 * (static_cast<double>(i) + 1.0 + b) / T);
  return v > 100.0 ? 100 : static_cast<int32_t>(v);
}

}  // namespace

std::vector<double> knCalculatorIntervals::AAPCXList(int32_t lXRescale) const {
  const int32_t n = c_.gwNObs;
  std::vector<double> obs(static_cast<size_t>(n));
  // The matrix counts from 1 and the vector from 0. Adding lXRescale puts x on the scale on which
  // the excluded points are compared below.
  for (int32_t i = 1; i <= n; ++i) obs[static_cast<size_t>(i - 1)] = (*c_.gpmX)(i, 2) + lXRescale;
  const knSession& s = c_.Session();
  // The test for n == 0 also protects front() and back() further down.
  if (!c_.Settings().bHasExcludedPoints || n == 0) return obs;
  // Excluded observations between the first and the last observation count
  // as observations of a last-N range, whatever order the session lists
  // them in; a value equal to an observation's x adds nothing.
  std::vector<double> ex;
  for (int32_t j = 0; j < s.GetExcludedDataPointsVectorSize(); ++j) {
    const double e = std::strtod(s.GetExcludedDataPoint(j).GetCString(), nullptr);
    // The binary search needs the observations in ascending order. With observations 2000, 2001,
    // 2003 and excluded points 2002, 2003, 2005, only 2002 is kept.
    if (e > obs.front() && e < obs.back() && !std::binary_search(obs.begin(), obs.end(), e)) ex.push_back(e);
  }
  std::sort(ex.begin(), ex.end());
  // unique removes only neighbouring repeats, hence the sort first. A point listed twice would
  // otherwise count twice in a last-N range.
  ex.erase(std::unique(ex.begin(), ex.end()), ex.end());
  std::vector<double> all;
  all.reserve(obs.size() + ex.size());
  // Both inputs are sorted, so the result is too. In the example above it is 2000, 2001, 2002,
  // 2003, and a last-3 range starts at 2001 rather than 2000.
  std::merge(obs.begin(), obs.end(), ex.begin(), ex.end(), std::back_inserter(all));
  return all;
}

void knCalculatorIntervals::Compute_APC_AAPC_CIs(knCalcData& data, knBackgroundProgressTrackerWithBar* pTracker,
                                                 int32_t lCohortNumber, bool bFinalModelOnly,
                                                 double dProgressTotal) const {
  knCalculatorGuard("Compute_APC_AAPC_CIs()", "knCalculator::Compute_APC_AAPC_CIs()", [&] {
    const knSession& s = c_.Session();
    const knFitSettings& fs = c_.Settings();
    int32_t m = fs.iCIMethod;
    // A pass over the final model alone uses the empirical quantile method, whatever the settings
    // say.
    if (bFinalModelOnly) m = knSession::CI_EMPIRICAL_QUANTILE;
    const double T = dProgressTotal > 0.0 ? dProgressTotal : 1.0;
    // Turns the tracker's current percentage into model units, so the bar continues from where it
    // stands: position 25 with T = 8 gives b = 2. A total of zero or less was replaced by 1 above,
    // which keeps the later division valid.
    const double b = pTracker != nullptr ? pTracker->GetPosition() / 100.0 * T : 0.0;
    const knAAPCRanges ranges = s.GetAAPCRanges();
    const KnVector<int32_t> lastN = ranges.GetLastObsVector();
    const KnVector<double> starts = ranges.GetStartRangeVector();
    const KnVector<double> ends = ranges.GetEndRangeVector();
    // Leaves before the dump is started, so a record without models writes no results file.
    if (data.GetNumModels() == 0) return;
    const std::vector<double> x = AAPCXList(c_.GetXRescale());
    const int32_t L = static_cast<int32_t>(x.size());
    const knCalculator::IntervalDispatch& dispatch =
        c_.GetIntervalDispatch() ? c_.GetIntervalDispatch() : knCalculator::IntervalDispatch(ResultsModelIntervals);
    KnDump dump;
    if (c_.GetUnitTestOutput()) {
      UnitTest_AddLine_FileType(dump, "APC_AAPC_CI");
      UnitTest_AddLine_SectionType(dump, "Parameters");
      UnitTest_AddLine_LongVariable(dump, "lCohortNumber", lCohortNumber);
      UnitTest_AddLine_LongVariable(dump, "iAAPC_CI_Method", m);
      UnitTest_AddLine_DoubleVariable(dump, "dAAPCSigLevel", fs.dAAPCSigLevel);
      UnitTest_AddLine_DoubleVariable(dump, "dAlphaSigLevel", fs.dAlpha);
      UnitTest_AddLine_DoubleVariable(dump, "dKNSigLevel", fs.dKnotSigLevel);
      UnitTest_AddLine_DoubleVariable(dump, "dAPCSigLevel", fs.dAPCSigLevel);
      UnitTest_AddLine_DoubleVariable(dump, "dClstSigLevel", fs.dJumpCRSigLevel);
    }
    const int32_t best = data.GetBestFitModelIndex();
    for (int32_t i = 0; i < data.GetNumModels(); ++i) {
      // Cancelling stops between models: those already done keep their intervals, and the dump
      // below is still written.
      if (pTracker != nullptr && pTracker->IsCancelRequested()) break;
      if (bFinalModelOnly && i != best) continue;
      knTable& model = data.GetModel(i);
      if (c_.GetUnitTestOutput()) {
        UnitTest_AddLine_LongVariable(dump, "Model Number", i);
        UnitTest_AddLine_SectionType(dump, "AAPC CI's");
      }
      model.SetDumpFlag(c_.GetUnitTestOutput());
      model.GetDumpText(0) = c_.GetUnitTestDir();
      model.GetDumpText(1) = c_.GetUnitTestSuffix();
      // The model's resample store: filled by its first empirical call,
      // shared by the others, released after the model.
      OneDimensionArray<BaseKNRegModel_ModelOutput> store;
      knCalculator::IntervalRequest req;
      req.iMethod = m;
      req.lCohortNumber = lCohortNumber;
      req.iModel = i;
      ReadLevels(fs, req.dLevels);
      req.pSession = &s;
      req.pResamples = &store;
      req.pDump = &dump;
      // Restarts at 0 for each model and serves as the entry's index in the table, so the pass
      // relies on models that arrive without AAPC entries.
      int32_t k = 0;
      auto entry = [&](double start, double end) {
        if (c_.GetUnitTestOutput()) UnitTest_AddLine_LongVariable(dump, "AAPC Index", k);
        // The entry goes in with its range and zero placeholders before the dispatch, which finds
        // it by index.
        model.AddAAPC(start, end, 0.0, 0.0, 0.0, false, 0.0, 0.0);
        req.iAAPC = k;
        dispatch(model, req);
        ++k;
      };
      if (ranges.GetFullRange() && L > 0) entry(x.front(), x.back());
      for (uint32_t j = 0; j < lastN.GetNumElements(); ++j) {
        const int32_t N = lastN.GetElement(j);
        // With L = 10 and N = 5 the range runs from x[5] to x[9], five points. An N below 1 or
        // above L is skipped and uses up no index.
        if (N >= 1 && N <= L) entry(x[static_cast<size_t>(L - N)], x.back());
      }
      for (uint32_t j = 0; j < starts.GetNumElements(); ++j) {
        // Starts and ends pair up by position. A missing end raises the error only when its turn
        // comes, after the earlier ranges of this model were computed; surplus ends are ignored.
        if (j >= ends.GetNumElements())
          KnException::Generatef("Custom AAPC range %d has a start but no end.", kClass, static_cast<int>(j + 1));
        entry(starts.GetElement(j), ends.GetElement(j));
      }
      if (c_.GetUnitTestOutput()) UnitTest_AddLine_SectionType(dump, "APC CI's");
      // The same request is reused, so the index left by the last AAPC entry must be reset to
      // select the segment APCs.
      req.iAAPC = -1;
      dispatch(model, req);
      if (pTracker != nullptr) pTracker->SetPosition(PositionAfter(i, b, T));
    }
    if (c_.GetUnitTestOutput()) {
      KnString name("UnitTest_APC_AAPC_CI");
      name << c_.GetUnitTestSuffix().GetCString();
      UnitTest_WriteResultsFile(c_.GetUnitTestDir(), name, dump);
    }
  });
}

void knCalculatorIntervals::Compute_APC_AAPC_CIs_TwoGroup(knCalcData& data, KnProgressInterface* pProgress,
                                                          int32_t /*iUnused*/, bool bFinalModelOnly,
                                                          knCalcData& group1, knCalcData& group2,
                                                          double dProgressTotal) const {
  knCalculatorGuard("Compute_APC_AAPC_CIs_TwoGroup()", "knCalculator::Compute_APC_AAPC_CIs_TwoGroup()", [&] {
    // Here progress is required, unlike the tracker of the one-cohort pass, and it is checked
    // before its position is read below.
    if (pProgress == nullptr) KnException::Generate("The comparison has no progress interface.", kClass);
    const knSession& s = c_.Session();
    const knFitSettings& fs = c_.Settings();
    int32_t m = fs.iCIMethod;
    if (bFinalModelOnly) m = knSession::CI_EMPIRICAL_QUANTILE;
    const double T = dProgressTotal > 0.0 ? dProgressTotal : 1.0;
    const double b = pProgress->GetPosition() / 100.0 * T;
    const knCalculator::IntervalDispatch& dispatch =
        c_.GetIntervalDispatch() ? c_.GetIntervalDispatch() : knCalculator::IntervalDispatch(ResultsModelIntervals);
    const int32_t best = data.GetBestFitModelIndex();
    for (int32_t i = 0; i < data.GetNumModels(); ++i) {
      if (pProgress->GetIsCancelled()) break;
      if (bFinalModelOnly && i != best) continue;
      knTable& model = data.GetModel(i);
      model.SetDumpFlag(c_.GetUnitTestOutput());
      model.GetDumpText(0) = c_.GetUnitTestDir();
      model.GetDumpText(1) = c_.GetUnitTestSuffix();
      // Each group's fitted values of model i (a group without model i or
      // without fitted values raises the index error).
      const kn::ColumnVector g1 = group1.GetModel(i).GetContextArray(0)[0];
      // Both fitted vectors are local copies that outlive the dispatch, since the request holds
      // only their addresses.
      const kn::ColumnVector g2 = group2.GetModel(i).GetContextArray(0)[0];
      OneDimensionArray<BaseKNRegModel_ModelOutput> store;
      KnDump dump;
      knCalculator::IntervalRequest req;
      req.iAAPC = -1;
      req.iMethod = m;
      req.lCohortNumber = 0;
      req.iModel = i;
      ReadLevels(fs, req.dLevels);
      req.pSession = &s;
      req.pResamples = &store;
      req.pDump = &dump;
      // Setting both group pointers is what makes the default dispatch choose the comparison
      // operation.
      req.pGroup1 = &g1;
      req.pGroup2 = &g2;
      dispatch(model, req);
      pProgress->SetPosition(PositionAfter(i, b, T));
    }
  });
}
