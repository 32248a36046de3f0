#include "engine/calculator/knCalculator.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "core/KnException.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "results/knTableIntervalEngine.h"
#include "session/knSession.h"
#include "stats/MTRandomState.h"
#include "stats/StatClass.h"

namespace {

constexpr const char* kClass = "knCalculator";

// A count that the design keeps in 16 bits; a larger value raises instead of
// wrapping.
int16_t To16Bit(int64_t value, const char* what) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    KnException::Generatef("%s is %lld, outside the 16-bit range of the fitter (-32768 to 32767).", kClass, what,
                           static_cast<long long>(value));
  return static_cast<int16_t>(value);
}

// The results model computes intervals through the model engine, which
// registers itself once here, before any calculator can need it (an engine
// registered earlier, e.g. by a test, is kept).
void EnsureIntervalEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (knGetTableIntervalEngine() == nullptr) registerTableIntervalEngine();
  });
}

}  // namespace

knCalculator::knCalculator(const void* /*pOwner*/, knCalcHandler* pHandler) {
  knCalculatorGuard("knCalculator()", "knCalculator::knCalculator()", [&] {
    EnsureIntervalEngine();
    Init();
    gpCalcHandler = pHandler;
    session_ = pHandler != nullptr ? pHandler->GetSession() : nullptr;
  });
}

knCalculator::knCalculator(const knSession* pSession) {
  knCalculatorGuard("knCalculator()", "knCalculator::knCalculator()", [&] {
    EnsureIntervalEngine();
    Init();
    SetSession(pSession);
  });
}

// Every owned member is a unique_ptr or a value: nothing to free by hand, and
// a constructor that fails releases what it had built.
knCalculator::~knCalculator() = default;

void knCalculator::Init() {
  knCalculatorGuard("Init", "knCalculator::Init()", [&] {
    gpStatClass = std::make_unique<StatClass>();
    gpCalcHandler = nullptr;
    session_ = nullptr;
    gpMTState = std::make_unique<MTRandomState>();  // unseeded: the first draw seeds 4357
    gpmX.reset();
    gpmY.reset();
    gpcvWgt.reset();
    gpmSE.reset();
    gpmX0.reset();
    gpmWgt.reset();
    gpcvGrid.reset();
    gpcvNextGrid.reset();
    gpsmXWX0.reset();
    gpmVarCovar = nullptr;
    gpmClusterData.reset();
    pair_.gpcvComp1.reset();
    pair_.gpcvComp2.reset();
    pair_.gpmComp1.reset();
    pair_.gpmComp2.reset();
    pair_.gpmComp3.reset();
    pair_.gpmComp4.reset();
    pair_.gppmGroupX.clear();
    pair_.gppmGroupY.clear();
    pair_.gppcvGroupWgt.clear();
    pair_.gppmGroupSE.clear();
    gwNObs = 0;
    pair_.glCompPermState = 1;
    gbUnitTest = false;
  });
}

void knCalculator::SetSession(const knSession* pSession) {
  knCalculatorGuard("SetSession()", "knCalculator::SetSession()", [&] {
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
    ownedHandler_ = std::make_unique<knCalcHandler>(pSession);
    gpCalcHandler = ownedHandler_.get();
    session_ = ownedHandler_->GetSession();
  });
}

const knSession& knCalculator::Session() const {
  if (session_ == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
  return *session_;
}

const knFitSettings& knCalculator::Settings() const {
  const knSession& s = Session();
  const uint64_t revision = s.NumericOptionsRevision();
  if (settingsRevision_.load(std::memory_order_acquire) != revision) {
    const std::lock_guard<std::mutex> lock(settingsMutex_);
    if (settingsRevision_.load(std::memory_order_relaxed) != revision) {
      settings_ = knFitSettings::FromSession(s);
      settingsRevision_.store(revision, std::memory_order_release);
    }
  }
  return settings_;
}

int32_t knCalculator::ErrorModel() const { return Settings().iErrorModel; }

void knCalculator::SetMatrices(int16_t n) {
  knCalculatorGuard("SetMatrices()", "knCalculator::SetMatrices()", [&] {
    int64_t count = n;
    if (Settings().bHasExcludedPoints) count -= Session().GetExcludedDataPointsVectorSize();
    gwNObs = To16Bit(count, "The number of observations");
  });
}

void knCalculator::SetClusterMatrix(int16_t n, const kn::Matrix& m, std::vector<KnString> vPoints) {
  knCalculatorGuard("SetClusterMatrix()", "knCalculator::SetClusterMatrix()", [&] {
    gwNObs = n;
    gpmClusterData = std::make_unique<kn::Matrix>(m);
    gvClusterPoints = std::move(vPoints);
  });
}

void knCalculator::SetJumpResults(const kn::ColumnVector& cvJump, const kn::ColumnVector& cvCompRatio) {
  gcvJumpInfo = cvJump;
  gcvCompRatioInfo = cvCompRatio;
}

void knCalculator::SetAdjGroups(std::vector<knAdjustVarFormat> vGroups) { gvAdjGroups = std::move(vGroups); }

void knCalculator::SetUnitTestOutput(bool bOn, const KnString& sDir, const KnString& sSuffix) {
  gbUnitTest = bOn;
  gsUnitTestDir = sDir;
  gsUnitTestSuffix = sSuffix;
}

int16_t knCalculator::GetNumObsForAnalysis(const knSession* pSession, int32_t a) {
  return knCalculatorGuard("GetNumObsForAnalysis()", "knCalculator::GetNumObsForAnalysis()", [&] {
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
    const int32_t c = knFitSettings::FromSession(*pSession).CohortOfAnalysis(a);
    return To16Bit(pSession->GetNumObservationsThisCohort(c), "The number of observations of the cohort");
  });
}

int16_t knCalculator::GridMaxSize(int32_t nMid, int32_t n) {
  // nMid points in each of the n - 1 gaps plus the observed x values.
  const int64_t g = (static_cast<int64_t>(nMid) + 1) * (static_cast<int64_t>(n) - 1) + 1;
  if (g > std::numeric_limits<int16_t>::max())
    KnException::Generatef(
        "A grid with %d points between observations for %d observations would hold %lld grid points, more than "
        "the 32767 the grid search can hold.",
        kClass, static_cast<int>(nMid), static_cast<int>(n), static_cast<long long>(g));
  return static_cast<int16_t>(g < 0 ? 0 : g);
}

void knCalculator::LoadCalcMembers(const knSession* pSession, int32_t a) {
  knCalculatorGuard("LoadCalcMembers", "knCalculator::LoadCalcMembers()", [&] {
    const knSession* s = pSession != nullptr ? pSession : &Session();
    const knFitSettings f = pSession != nullptr ? knFitSettings::FromSession(*pSession) : Settings();
    const int32_t nMid = f.wGridPointsBetween;
    const int16_t n = GetNumObsForAnalysis(s, a);
    const int16_t gMax = GridMaxSize(nMid, n);
    gpmX0 = std::make_unique<kn::Matrix>();
    gpsmXWX0 = std::make_unique<kn::SymmetricMatrix>();
    gpmWgt = std::make_unique<kn::Matrix>(n, n);
    gpcvGrid = std::make_unique<kn::ColumnVector>(gMax);
    gpcvNextGrid = std::make_unique<kn::ColumnVector>(gMax);
    pair_.gpcvComp1 = std::make_unique<kn::ColumnVector>();
    pair_.gpcvComp2 = std::make_unique<kn::ColumnVector>();
    pair_.gpmComp1 = std::make_unique<kn::Matrix>();
    pair_.gpmComp2 = std::make_unique<kn::Matrix>();
    pair_.gpmComp3 = std::make_unique<kn::Matrix>();
    pair_.gpmComp4 = std::make_unique<kn::Matrix>();
  });
}

void knCalculator::RescaleX() {
  knCalculatorGuard("RescaleX()", "knCalculator::RescaleX()", [&] {
    kn::Matrix& x = *gpmX;
    if (x.Nrows() == 0) return;
    double mn = x(1, 2);
    for (int32_t i = 2; i <= x.Nrows(); ++i)
      if (x(i, 2) < mn) mn = x(i, 2);
    const double shift = std::trunc(mn);
    for (int32_t i = 1; i <= x.Nrows(); ++i) x(i, 2) = x(i, 2) - shift;
  });
}

void knCalculator::AddBadCohort(knCalcData* pData, knCalcDataHandler* pHolder) {
  knCalculatorGuard("AddBadCohort()", "knCalculator::AddBadCohort()", [&] {
    if (pData == nullptr) KnException::Generate("No results record for the cohort.", kClass);
    knTable t;
    t.SetNObs(gwNObs);
    const int32_t n = gwNObs;
    kn::Matrix g(n, 4);
    for (int32_t i = 1; i <= n; ++i) {
      g(i, 1) = (*gpmX)(i, 2);
      g(i, 2) = (*gpmY)(i, 1);
      g(i, 3) = kNotAvailable;  // no fitted value
      g(i, 4) = (*gpmSE)(i, 1);
    }
    t.SetGraphMatrix(g);
    pData->AddModel(t);
    if (pHolder != nullptr) pHolder->AddCalcData(pData);
  });
}
