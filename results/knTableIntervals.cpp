// knTable's APC intervals and AAPCs: the model's estimates and its interval
// context are gathered into a knTableIntervalRequest, the registered interval
// engine computes the rows, and the rows are written back into the model.

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/KnException.h"
#include "results/knRange.h"
#include "results/knTable.h"
#include "results/knTableIntervalEngine.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "stats/KNRegModelPreparation.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr const char* kClass = "knTable";
constexpr double kNotComputed = -1e30;

std::atomic<knTableIntervalEngine*> gpEngine{nullptr};

knTableIntervalEngine& Engine() {
  knTableIntervalEngine* p = gpEngine.load();
  if (p == nullptr)
    KnException::Generate("No interval engine is registered: APC and AAPC intervals cannot be computed.", kClass);
  return *p;
}

// Runs f; a matrix error gets the source "knTable::<routine>()", every
// KnException the call-path entry (entry, "knTable").
template <class F>
void Guard(const char* entry, const char* routine, F&& f) {
  try {
    f();
  } catch (KnException& e) {
    if (e.GetSource() != nullptr && std::strcmp(e.GetSource(), "KnMatrix") == 0)
      e.SetSource((std::string(kClass) + "::" + routine + "()").c_str());
    e.AddCallpath(entry, kClass);
    throw;
  }
}

bool IsEmpirical(const std::string& w) { return w == "EmpCDFT" || w == "EmpCDFZ" || w == "EmpCDFQuantile"; }

// A fresh store from the engine, deleted on every way out.
class ResampleStore {
 public:
  ResampleStore() : engine_(Engine()), p_(engine_.NewResamples()) {}
  ~ResampleStore() { engine_.DeleteResamples(p_); }
  ResampleStore(const ResampleStore&) = delete;
  ResampleStore& operator=(const ResampleStore&) = delete;
  OneDimensionArray<BaseKNRegModel_ModelOutput>* get() const { return p_; }

 private:
  knTableIntervalEngine& engine_;
  OneDimensionArray<BaseKNRegModel_ModelOutput>* p_;
};

}  // namespace

void knSetTableIntervalEngine(knTableIntervalEngine* pEngine) { gpEngine.store(pEngine); }

const char* knTable::CIMethodWord(int32_t iCIMethod) {
  // The one table of the session's NV_CI_METHOD codes and the engine's
  // method words.
  struct Row {
    knSession::AAPC_CI_Calc_Method code;
    const char* word;
  };
  static const Row kTable[] = {
      {knSession::CI_PARAMETRIC, "UncorrelatedVariance"}, {knSession::CI_FIRST_LAST_T, "FirstLastT"},
      {knSession::CI_RESAMPLE_T, "EmpCDFT"},             {knSession::CI_EMPIRICAL_QUANTILE, "EmpCDFQuantile"},
      {knSession::CI_RESAMPLE_Z, "EmpCDFZ"},
  };
  for (const Row& r : kTable)
    if (r.code == iCIMethod) return r.word;
  return nullptr;
}

knTableIntervalEngine* knGetTableIntervalEngine() { return gpEngine.load(); }

namespace {

// The working objects shared by the APC and AAPC calls (n segments, K = n - 1):
// knot vector T = (Start_1, End_1, ..., End_n), cvTau = T[2..n], cvMaxMinX,
// cvAPCInterval, the 2n x 4 segment coefficients, cvBetaChPTParam and
// cvBetaDelta; SSE, DF and UDF; the generator in the state of NV_PERM_SEED
// and the cohort's empirical-quantile seed.
void FillModelPart(knTableIntervalRequest& r, const knTable& t, const knSession& session, int iCohortNumber) {
  const uint32_t n = t.GetNumLineSegments();
  const int32_t K = static_cast<int32_t>(n) - 1;
  kn::ColumnVector T(static_cast<int32_t>(n) + 1);
  T(1) = t.GetLineSegment(0).GetRange().GetStart();
  for (uint32_t i = 0; i < n; ++i) T(static_cast<int32_t>(i) + 2) = t.GetLineSegment(i).GetRange().GetEnd();
  r.cvTau.ReSize(K);
  for (int32_t k = 1; k <= K; ++k) r.cvTau(k) = T(k + 1);
  r.cvMaxMinX.ReSize(2);
  r.cvMaxMinX(1) = T.Minimum();
  r.cvMaxMinX(2) = T.Maximum();
  const knRange& first = t.GetLineSegment(0).GetRange();
  r.cvAPCInterval = kn::ColumnVector::FromList({1.0, first.GetEnd() - first.GetStart() + 1.0});
  kn::Matrix P(2 * static_cast<int32_t>(n), 4);
  r.cvBetaChPTParam.ReSize(2 * static_cast<int32_t>(n));
  for (uint32_t i = 0; i < n; ++i) {
    const knLineSegment& s = t.GetLineSegment(i);
    const int32_t row = 2 * static_cast<int32_t>(i) + 1;
    P(row, 1) = s.GetIntercept().GetBHat();
    P(row, 2) = s.GetIntercept().GetSE();
    P(row + 1, 1) = s.GetSlope().GetBHat();
    P(row + 1, 2) = s.GetSlope().GetSE();
    r.cvBetaChPTParam(row + 1) = s.GetSlope().GetBHat();
  }
  r.capmBetaChPTParam.initialize(1, nullptr);
  r.capmBetaChPTParam[0] = P;
  r.cvBetaDelta.ReSize(static_cast<int32_t>(n) + 1);
  r.cvBetaDelta(1) = t.GetLineSegment(0).GetIntercept().GetBHat();
  r.cvBetaDelta(2) = t.GetLineSegment(0).GetSlope().GetBHat();
  // The change of slope at trendknot k; a model stored without its slope
  // differences gives it as the difference of the adjacent segments' slopes.
  for (int32_t k = 1; k <= K; ++k) {
    const uint32_t i = static_cast<uint32_t>(k - 1);
    r.cvBetaDelta(k + 2) = i < t.GetNumSlopeDiffs()
                               ? t.GetSlopeDiff(i).GetBHat()
                               : t.GetLineSegment(i + 1).GetSlope().GetBHat() - t.GetLineSegment(i).GetSlope().GetBHat();
  }
  r.lKNNum = K;
  r.dRSS = t.GetSSE();
  r.dDegreeFreedom = static_cast<double>(t.GetDF());
  r.dDF = t.GetUDF();
  r.dSeed = static_cast<double>(static_cast<uint32_t>(session.GetEmpiricalQuantileSeedUsed(iCohortNumber)));
  r.mHatSigma = t.GetIntervalCovariance();
  r.cData = t.GetFitData();
  r.strModelType = t.GetModelWord(0).GetCString();
  r.strLogModel = t.GetModelWord(1).GetCString();
  r.strSearchMethod = t.GetModelWord(2).GetCString();
  r.lNEnd = t.GetGridCount(0);
  r.lNBetwn = t.GetGridCount(1);
  r.lNMidpt = t.GetGridCount(2);
  r.capcvPredY = t.GetContextArray(0);
  r.capcvErrors = t.GetContextArray(1);
  r.bDumpFlag = t.GetDumpFlag();
  r.strDumpText1 = t.GetDumpText(0).GetCString();
  r.strDumpText2 = t.GetDumpText(1).GetCString();
}

// The four observation-weight matrices from the fitting data's covariance;
// a model read from a file has none (0 x 0), which gives four empty ones.
void FillWeights(knTableIntervalRequest& r, const knTable& t) {
  KNRegModelPreparation::getSqrtWSqrtVW_fromCovariance(r.mSqrtW, r.mSqrtV, r.mW, r.mV, t.GetFitData().smV,
                                                       t.GetAutocorrValue(), t.GetAutocorrType());
}

// The generator of a request, as seeding with NV_PERM_SEED leaves it. Only
// the empirical methods draw from it (and reseed it from dSeed); the others
// never read it, so it is made and seeded only for those: a display or an
// export computes thousands of AAPCs with the other methods.
class RequestGenerator {
 public:
  // Call once r.strMethod is final.
  void Attach(knTableIntervalRequest& r, const knSession& session) {
    r.pRandom = nullptr;
    if (!IsEmpirical(r.strMethod)) return;
    gen_.emplace();
    gen_->setSeed(static_cast<uint32_t>(session.GetInt(knSession::NV_PERM_SEED)));
    r.pRandom = &*gen_;
  }

 private:
  std::optional<ClassesRandomFuns::RandomZeroToOne> gen_;
};

}  // namespace

void knTable::CalculateAPC_CIs(double dAAPCSigLevel, double dAlpha, double dKNSigLevel, double dAPCSigLevel,
                               double dClstSigLevel, const knSession* pSession, int iCohortNumber, int iModelIndex,
                               int iCIMethodOverride, OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                               KnDump& dump) {
  Guard("CalculateAPC_CIs(int iIndex)", "CalculateAPC_CIs", [&] {
    CalculateAPC_CIsImpl(false, dAAPCSigLevel, dAlpha, dKNSigLevel, dAPCSigLevel, dClstSigLevel, pSession,
                         iCohortNumber, iModelIndex, iCIMethodOverride, pResamples, nullptr, nullptr, dump);
  });
}

void knTable::CalculateAPC_CIs_TwoGroupComp(double dAAPCSigLevel, double dAlpha, double dKNSigLevel,
                                            double dAPCSigLevel, double dClstSigLevel, const knSession* pSession,
                                            int /*iCohortNumber*/, int iModelIndex, int iCIMethodOverride,
                                            OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                                            const kn::ColumnVector& cvGroup1, const kn::ColumnVector& cvGroup2,
                                            KnDump& dump) {
  Guard("CalculateAPC_CIs_TwoGroupComp(int iIndex)", "CalculateAPC_CIs_TwoGroupComp", [&] {
    CalculateAPC_CIsImpl(true, dAAPCSigLevel, dAlpha, dKNSigLevel, dAPCSigLevel, dClstSigLevel, pSession, 0,
                         iModelIndex, iCIMethodOverride, pResamples, &cvGroup1, &cvGroup2, dump);
  });
}

void knTable::CalculateAPC_CIsImpl(bool bTwoGroup, double dAAPCSigLevel, double dAlpha, double dKNSigLevel,
                                   double dAPCSigLevel, double dClstSigLevel, const knSession* pSession,
                                   int iCohortNumber, int iModelIndex, int iCIMethodOverride,
                                   OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                                   const kn::ColumnVector* pGroup1, const kn::ColumnVector* pGroup2,
                                   KnDump& dump) {
  if (pSession == nullptr) KnException::Generate("No session was given for the APC intervals.", kClass);
  knTableIntervalEngine& engine = Engine();
  const knSession& session = *pSession;
  const int32_t m = iCIMethodOverride >= 0 ? iCIMethodOverride : session.GetInt(knSession::NV_CI_METHOD);
  const int32_t iEmpQ = session.GetInt(knSession::NV_EMPQ_METHOD);
  const int32_t lEmpQ = iEmpQ == 1 ? 2 : 1;
  const uint32_t n = GetNumLineSegments();
  if (n == 0) return;  // no segment, no APC

  knTableIntervalRequest r;
  FillModelPart(r, *this, session, iCohortNumber);
  if (bTwoGroup) {
    r.mSqrtW = m_mEmpQ[0];
    r.mSqrtV = m_mEmpQ[1];
    r.mW = m_mEmpQ[2];
    r.mV = m_mEmpQ[3];
    r.lNumDiffCurve = static_cast<int32_t>(n);
    r.bTwoGroup = true;
    r.cvGroup1 = *pGroup1;
    r.cvGroup2 = *pGroup2;
  } else {
    FillWeights(r, *this);
    r.lNumDiffCurve = 1;
  }
  const char* word = CIMethodWord(m);
  r.strMethod = word != nullptr ? word : "";
  // The first-to-last line over one segment is the segment's own t
  // interval; the APC method set has no "FirstLastT" of its own.
  if (r.strMethod == "FirstLastT") r.strMethod = "UncorrelatedVariance";
  RequestGenerator gen;
  gen.Attach(r, session);
  m_iNumResamples = session.GetInt(knSession::NV_NUM_RESAMPLES);
  r.dAAPCSigLevel = dAAPCSigLevel;
  r.dAlpha = dAlpha;
  r.dKNSigLevel = dKNSigLevel;
  r.dAPCSigLevel = dAPCSigLevel;
  r.dClstSigLevel = dClstSigLevel;
  r.lNumPerm = m_iNumResamples;
  r.lEmpiricalQuantileMethod = lEmpQ;
  r.lCohortNumber = bTwoGroup ? 0 : iCohortNumber;
  r.iModel = iModelIndex;

  // The store: the caller's, unless this model filled it with other settings.
  // The session's setting is compared, not the variant drawn: under 3 the
  // AAPCs fill the store by variant 3 and this pass reads their resamples
  // (it draws by variant 1 only when it fills the store itself).
  ResampleStore own;
  OneDimensionArray<BaseKNRegModel_ModelOutput>* store = pResamples != nullptr ? pResamples : own.get();
  if (IsEmpirical(r.strMethod) && store == m_pFilledResamples && engine.HasResamples(*store) &&
      (m_iFilledEmpQMethod != iEmpQ || m_dFilledSeed != r.dSeed || m_iFilledNumResamples != r.lNumPerm))
    store = own.get();
  const bool bWasEmpty = !engine.HasResamples(*store);

  OneDimensionArray<kn::ColumnVector> tauRows;
  bool bValid = true;
  const OneDimensionArray<kn::ColumnVector> rows = engine.CalculateAPC(r, tauRows, *store, dump, bValid);
  if (bWasEmpty && store != own.get() && engine.HasResamples(*store)) {
    m_pFilledResamples = store;
    m_iFilledEmpQMethod = iEmpQ;
    m_dFilledSeed = r.dSeed;
    m_iFilledNumResamples = r.lNumPerm;
  }

  // A linear model has no APCs: its segments keep their defaults.
  const bool logModel = session.GetBool(knSession::NV_LOG_MODEL);
  for (uint32_t i = 0; i < n && logModel; ++i) {
    const kn::ColumnVector& v = rows[static_cast<int32_t>(i)];
    if (bValid)
      GetLineSegment(i).SetAPC(v(5), v(6), v(7), true, v(9), v(10));
    else  // no interval: the estimate without limits, nothing computed
      GetLineSegment(i).SetAPC(v(5), 0.0, 0.0, false, kNotComputed, kNotComputed);
  }
  if (m == 3 && n > 1 && bValid) {
    for (int32_t k = 0; k < static_cast<int32_t>(n) - 1; ++k) {
      knEstValue& tk = GetTrendknotToChange(static_cast<uint32_t>(k));
      tk.SetCI(tauRows[k](3), tauRows[k](4), true);
    }
  }
  if (m_bDumpFlag) {
    UnitTest_AddLine_SectionType(dump, "VcvAPCResults");
    for (int32_t i = 0; i < rows.Size.Dimension1; ++i) UnitTest_AddLine_ColumnVector(dump, "VcvAPCResults", rows[i]);
    UnitTest_AddLine_SectionType(dump, "VcvTauResults");
    for (int32_t k = 0; k < tauRows.Size.Dimension1; ++k)
      UnitTest_AddLine_ColumnVector(dump, "VcvTauResults", tauRows[k]);
  }
}

void knTable::CalculateAAPC(int iIndex, double dAAPCSigLevel, double /*dAlpha*/, double dKNSigLevel,
                            double dAPCSigLevel, double dClstSigLevel, const knSession* pSession, int iCohortNumber,
                            int iModelIndex, int iCIMethodOverride,
                            OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples, KnDump& dump) {
  Guard("CalculateAAPC(int iIndex)", "CalculateAAPC", [&] {
    CalculateAAPCImpl(iIndex, dAAPCSigLevel, dKNSigLevel, dAPCSigLevel, dClstSigLevel, pSession, iCohortNumber,
                      iModelIndex, iCIMethodOverride, pResamples, dump);
  });
}

void knTable::CalculateAAPCImpl(int iIndex, double dAAPCSigLevel, double dKNSigLevel, double dAPCSigLevel,
                                double dClstSigLevel, const knSession* pSession, int iCohortNumber, int iModelIndex,
                                int iCIMethodOverride, OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                                KnDump& dump) {
  knAAPCValue& slot = GetAAPC(iIndex);
  if (pSession == nullptr) KnException::Generate("No session was given for the AAPC.", kClass);
  const knSession& session = *pSession;
  // A linear model has no AAPCs: the range keeps its defaults.
  if (!session.GetBool(knSession::NV_LOG_MODEL)) return;
  const int32_t m = iCIMethodOverride >= 0 ? iCIMethodOverride : session.GetInt(knSession::NV_CI_METHOD);
  slot.SetSigLevel(dAAPCSigLevel);
  if (!slot.IsRangeSet())
    KnException::Generate("The AAPC range must be set before an AAPC calculation can be performed", "Error");
  const int32_t iEmpQ = session.GetInt(knSession::NV_EMPQ_METHOD);
  const int32_t lEmpQ = iEmpQ == 0 ? 1 : iEmpQ == 1 ? 2 : iEmpQ == 3 ? 3 : 1;

  // The range must lie within the segments.
  const uint32_t n = GetNumLineSegments();
  const double dStart = slot.GetRangeStart();
  const double dEnd = slot.GetRangeEnd();
  if (n == 0 || dStart < GetLineSegment(0).GetRange().GetStart() ||
      dEnd > GetLineSegment(n - 1).GetRange().GetEnd()) {
    slot.SetHasValidRange(false);
    return;
  }
  slot.SetHasValidRange(true);

  // First segments holding the start and the end (an end on a trendknot
  // belongs to the earlier segment).
  uint32_t s = 0, e = 0;
  bool bS = false, bE = false;
  for (uint32_t j = 0; j < n && !(bS && bE); ++j) {
    const knRange& rg = GetLineSegment(j).GetRange();
    if (!bS && rg.GetStart() <= dStart && dStart <= rg.GetEnd()) {
      s = j;
      bS = true;
    }
    if (!bE && rg.GetStart() <= dEnd && dEnd <= rg.GetEnd()) {
      e = j;
      bE = true;
    }
  }
  const double width = dEnd - dStart;
  if (width == 0.0) {
    slot.SetHasValidRange(false);
    return;
  }
  // sum = sum_j w_j b_j, w_j = (b_j - a_j) / width over the covered parts.
  double sum = 0.0;
  bool bAllValid = true;
  for (uint32_t j = s; j <= e; ++j) {
    const knLineSegment& seg = GetLineSegment(j);
    const double a = j == s ? dStart : seg.GetRange().GetStart();
    const double b = j == e ? dEnd : seg.GetRange().GetEnd();
    sum += (b - a) / width * seg.GetSlope().GetBHat();
    bAllValid = bAllValid && seg.GetSlope().HasValidSE();
  }
  const double dPoint = 100.0 * (std::exp(sum) - 1.0);
  if (!bAllValid) {
    // Without a valid SE no test exists: the p-value is not computed
    // (a p-value of 0 would claim significance).
    slot.SetAAPC(dPoint, 0.0, 0.0, false, 0.0, kNotComputed);
    return;
  }

  knTableIntervalEngine& engine = Engine();
  knTableIntervalRequest r;
  FillModelPart(r, *this, session, iCohortNumber);
  r.cvAAPCInterval = kn::ColumnVector::FromList({dStart, dEnd});
  FillWeights(r, *this);
  if (const char* word = CIMethodWord(m)) m_strAAPCMethodName = word;
  // "FirstLastT" reads the covariance of the segment parameters.
  if (m == 1 && m_mIntervalCovariance.Nrows() == 0) {
    m_mIntervalCovariance.ReSize(m_mCovarMatrix.Nrows(), m_mCovarMatrix.Ncols());
    if (m_mCovarMatrix.Nrows() > 0) m_mIntervalCovariance = m_mCovarMatrix;
    r.mHatSigma = m_mIntervalCovariance;
  }
  m_iNumResamples = session.GetInt(knSession::NV_NUM_RESAMPLES);
  r.strMethod = m_strAAPCMethodName.GetCString();
  RequestGenerator gen;
  gen.Attach(r, session);
  r.lNumDiffCurve = 1;
  r.dAAPCSigLevel = dAAPCSigLevel;
  r.dAlpha = dAAPCSigLevel;
  r.dKNSigLevel = dKNSigLevel;
  r.dAPCSigLevel = dAPCSigLevel;
  r.dClstSigLevel = dClstSigLevel;
  r.lNumPerm = m_iNumResamples;
  r.lEmpiricalQuantileMethod = lEmpQ;
  r.lCohortNumber = iCohortNumber;
  r.iModel = iModelIndex;
  r.iAAPCIndex = iIndex;
  r.bNewModel = true;

  ResampleStore own;
  OneDimensionArray<BaseKNRegModel_ModelOutput>* store = pResamples != nullptr ? pResamples : own.get();
  if (IsEmpirical(r.strMethod) && store == m_pFilledResamples && engine.HasResamples(*store) &&
      (m_iFilledEmpQMethod != iEmpQ || m_dFilledSeed != r.dSeed || m_iFilledNumResamples != r.lNumPerm))
    store = own.get();
  const bool bWasEmpty = !engine.HasResamples(*store);
  bool bValid = true;
  const kn::ColumnVector v = engine.CalculateAAPC(r, *store, dump, bValid);
  if (bWasEmpty && store != own.get() && engine.HasResamples(*store)) {
    m_pFilledResamples = store;
    m_iFilledEmpQMethod = iEmpQ;
    m_dFilledSeed = r.dSeed;
    m_iFilledNumResamples = r.lNumPerm;
  }
  if (bValid)
    slot.SetAAPC(v(5), v(6), v(7), true, v(9), v(10));
  else
    slot.SetAAPC(v(5), 0.0, 0.0, false, kNotComputed, kNotComputed);
  if (m_bDumpFlag) {
    UnitTest_AddLine_SectionType(dump, "CalculateAAPC");
    UnitTest_AddLine_LongVariable(dump, "iIndex", iIndex);
    UnitTest_AddLine_ColumnVector(dump, "cvAAPCInterval", r.cvAAPCInterval);
    UnitTest_AddLine_ColumnVector(dump, "cvAAPCResults", v);
  }
}

void knTable::RunAAPCCalc(int iIndex, const knRange& range, double dAAPCSigLevel, double dAlpha, double dKNSigLevel,
                          double dAPCSigLevel, double dClstSigLevel, int iCIMethodOverride,
                          const knSession* pSession) {
  Guard("RunAAPCCalc()", "RunAAPCCalc", [&] {
    const int c = static_cast<int>(GetNumAAPCs());
    if (c < iIndex + 1) {
      if (c == iIndex)
        AddAAPC(range.GetStart(), range.GetEnd(), 0.0, 0.0, 0.0, true, 0.0, 0.0);
      else
        KnException::Generate("Requested AAPC Index greater than the number of AAPC ranges plus 1",
                              "knTable::RunAAPCCalc()");
    }
    knAAPCValue& slot = GetAAPC(iIndex);
    slot.SetRange(range.GetStart(), range.GetEnd());
    slot.SetSigLevel(dAAPCSigLevel);
    KnDump dump;
    CalculateAAPC(iIndex, dAAPCSigLevel, dAlpha, dKNSigLevel, dAPCSigLevel, dClstSigLevel, pSession, 0, 0,
                  iCIMethodOverride, nullptr, dump);
  });
}

void knTable::RunAAPCCalc(const knSession* pSession, int iCIMethodOverride, bool bJump) {
  Guard("RunAAPCCalc()", "RunAAPCCalc", [&] {
    if (pSession == nullptr) KnException::Generate("No session was given for the AAPCs.", kClass);
    const knSession& session = *pSession;
    const double dAAPC = session.GetDouble(knSession::NV_AAPC_SIG_LEVEL);
    const double dAlpha = session.GetDouble(knSession::NV_PERM_OVERALL_ALPHA);
    const double dKnot = session.GetDouble(knSession::NV_KNOT_SIG_LEVEL);
    const double dAPC = session.GetDouble(knSession::NV_APC_SIG_LEVEL);
    const double dFifth = session.GetDouble(knSession::NV_JUMP_CR_SIG_LEVEL);
    const int iOverride = iCIMethodOverride < 0 ? -1 : iCIMethodOverride;
    const knAAPCRanges ranges = session.GetAAPCRanges();

    // The included x values of the graph matrix (1-based rows). An index
    // that was never set (-9999: a session made outside the session window,
    // which sets both when the independent variable is chosen) stands for
    // the first or the last row, as the session window would set it; taken
    // as a row it would fall outside the matrix.
    const int32_t iFirst = session.GetInt(knSession::NV_FIRST_INCLUDED_INDEX);
    const int32_t iLast = session.GetInt(knSession::NV_LAST_INCLUDED_INDEX);
    const int32_t rFirst = iFirst < 0 ? 1 : iFirst + 1;
    int32_t rLast = m_mGraphMatrix.Nrows();
    if (session.GetBool(knSession::NV_HAS_EXCLUDED_POINTS) && iLast >= 0) rLast = iLast + 1 + (bJump ? 2 : 0);
    const int32_t c = rLast >= rFirst ? rLast - rFirst + 1 : 0;
    kn::ColumnVector x(c);
    for (int32_t i = 1; i <= c; ++i) x(i) = m_mGraphMatrix(rFirst + i - 1, 1);

    // One resample store for every range: they resample alike.
    ResampleStore store;
    KnDump dump;
    int k = 0;
    auto add = [&](double dStart, double dEnd) {
      AddAAPC(dStart, dEnd, 0.0, 0.0, 0.0, false, 0.0, 0.0);
      CalculateAAPC(k, dAAPC, dAlpha, dKnot, dAPC, dFifth, pSession, 0, 0, iOverride, store.get(), dump);
      ++k;
    };
    if (ranges.GetFullRange() && c > 0) add(x(1), x(c));
    const KnVector<int32_t> lastObs = ranges.GetLastObsVector();
    for (uint32_t i = 0; i < lastObs.GetNumElements(); ++i) {
      const int32_t N = lastObs.GetElement(i);
      if (N > 0 && N <= c) add(x(c - N + 1), x(c));
    }
    const KnVector<double> starts = ranges.GetStartRangeVector();
    const KnVector<double> ends = ranges.GetEndRangeVector();
    for (uint32_t j = 0; j < starts.GetNumElements() && j < ends.GetNumElements(); ++j)
      add(starts.GetElement(j), ends.GetElement(j));
  });
}
