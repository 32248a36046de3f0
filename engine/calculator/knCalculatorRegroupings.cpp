// knCalculator: custom age regroupings. Every regrouping of the base
// cohort's adjustment groups is fitted as a cohort of its own (its
// age-adjusted rates and their standard errors as the response), filed in
// the task's holder in regrouping order, and the records are labelled with
// their groups.

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/knAgeGroupValidator.h"
#include "engine/calculator/knCalculator.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";

// The run's combinations are shared by every worker of a run: one lock
// around each append of a regrouping's label parts.
std::mutex& CombosMutex() {
  static std::mutex m;
  return m;
}

bool CancelPending(knBackgroundProgressTrackerWithBar* p) {
  return p != nullptr && (p->IsCancelRequested() || p->GetIsCancelled());
}

}  // namespace

void knCalculator::ProcessAgeRegroupings(knCalcData* pTemplate, knBackgroundProgressTrackerWithBar* pTracker,
                                         knCalcDataHandler* pHolder, int32_t iAnalysis, int32_t iBase,
                                         KnVector<KnVector<KnVector<double>>> vData,
                                         knAgeGroupValidator& validator) {
  try {
    if (pTemplate == nullptr || pHolder == nullptr)
      KnException::Generate("No results record or holder for the age regroupings.", kClass);
    if (!gpmX || gwNObs < 1) KnException::Generate("The cohort's data have not been handed to the calculator.", kClass);
    if (pTracker != nullptr) pTracker->SetStarted(true);
    const knSession& s = Session();
    const knFitSettings& fs = Settings();
    const int32_t h = fs.iHeteroscedasticity;
    const bool logModel = fs.bLogModel;
    const KnVector<knAdjustVarFormat> groups = s.GetAllAdjFormats();
    const int32_t G = static_cast<int32_t>(groups.GetNumElements());
    const int32_t R = static_cast<int32_t>(vData.GetNumElements());
    const int32_t n = gwNObs;
    int32_t running = G * iBase;

    if (!CancelPending(pTracker)) {
      kn::Matrix& X = *gpmX;
      double xmin = X(1, 2);
      for (int32_t i = 2; i <= n; ++i)
        if (X(i, 2) < xmin) xmin = X(i, 2);
      // SelMod shifts x down by this; it is added back before the next
      // regrouping, fitted or filed, so each one starts from the data's x.
      const double shift = std::trunc(xmin);
      bool shifted = false;
      auto restoreX = [&] {
        if (!shifted) return;
        for (int32_t i = 1; i <= n; ++i) X(i, 2) = X(i, 2) + shift;
        shifted = false;
      };
      // Regrouping g's values (rate r, standard error s) of observation i.
      auto value = [&](int32_t g, int32_t i, int32_t v) -> double {
        const KnVector<double>& obs = vData[static_cast<uint32_t>(g)][static_cast<uint32_t>(i - 1)];
        if (obs.GetNumElements() < 2 || vData[static_cast<uint32_t>(g)].GetNumElements() < static_cast<uint32_t>(n))
          KnException::Generatef("Regrouping %d holds no rate and standard error for observation %d of %d.", kClass,
                                 static_cast<int>(g + 1), static_cast<int>(i), static_cast<int>(n));
        return obs[static_cast<uint32_t>(v)];
      };

      for (int32_t g = 0; g < R; ++g) {
        if (pTracker != nullptr) pTracker->SetPosition(1);
        auto record = std::make_unique<knCalcData>(*pTemplate);
        validator.Reset();
        const bool valid = validator.ValidateIndivAgeGroup(vData, static_cast<uint32_t>(g));
        restoreX();
        auto y = std::make_unique<kn::Matrix>(n, 1);
        auto se = std::make_unique<kn::Matrix>(n, 1);
        auto w = std::make_unique<kn::ColumnVector>(n);
        for (int32_t i = 1; i <= n; ++i) {
          const double r = value(g, i, 0), sd = value(g, i, 1);
          (*se)(i, 1) = sd;
          if (logModel) {
            // A rate the log cannot take is shown as missing.
            (*y)(i, 1) = r > 0.0 ? std::log(r) : kNotAvailable;
          } else {
            (*y)(i, 1) = r;
          }
          if (!valid) continue;
          // Variance by the heteroscedasticity option; the regrouped data
          // carry no counts or populations, so the Poisson variance (4) is
          // the squared standard error of the rate, which is what it
          // estimates.
          double v = 1.0;
          if (h == 1) v = r;
          else if (h == 2 || h == 4) v = sd * sd;
          if (logModel) v = v / (r * r);
          // Constant variance (0): weight 1, as for a cohort of the data file.
          (*w)(i) = h != 0 ? 1.0 / v : 1.0;
        }
        gpmY = std::move(y);
        gpmSE = std::move(se);
        if (!valid) {
          record->SetCohortBadDescription(validator.GetMessage());
          record->SetIsThisAGoodCohort(false);
          AddBadCohort(record.release(), pHolder);
          continue;
        }
        gpcvWgt = std::move(w);
        knCalcData* p = record.get();
        try {
          SelMod(p, pTracker, iAnalysis, running, pHolder);
        } catch (...) {
          // The holder owns the record once SelMod has filed it.
          const int32_t m = pHolder->GetNumCalcData();
          if (m > 0 && pHolder->GetCalcData(m - 1) == p) record.release();
          gpmVarCovar = nullptr;
          throw;
        }
        record.release();
        gpmVarCovar = nullptr;  // borrowed from this record only
        shifted = true;
        ++running;
      }
    }

    // Labels: the base cohort's parts followed by the group's label.
    KnVector<KnVector<KnString>> lists;
    pHolder->SetAllClusterAgeGroupLabels(lists);
    const KnVector<KnString> base = pTemplate->GetCohortLabel();
    for (int32_t k = 0; k < G; ++k) {
      if (CancelPending(pTracker)) break;
      const KnString& label = groups[static_cast<uint32_t>(k)].label;
      KnVector<KnString> parts = base;
      parts.AddElement(label);
      // A group without a record (fewer regroupings than groups) keeps its
      // label lists; there is no record to name.
      if (knCalcData* rec = pHolder->GetCalcData(k)) {
        rec->SetCohortLabel(parts);
        rec->SetClusterLabel(label);
      }
      KnVector<KnString> one;
      one.AddElement(label);
      lists.AddElement(one);
      if (gpCalcHandler != nullptr) {
        std::lock_guard<std::mutex> lock(CombosMutex());
        gpCalcHandler->GetCombosToUpdate().AddClusterCohortLabel(parts);
      }
    }
    pHolder->SetAllClusterAgeGroupLabels(lists);
  } catch (const KnException&) {
    throw;
  } catch (const std::exception& e) {
    KnGenerateException(e.what(), "knCalculator::ProcessAgeRegroupings()");
  }
}
