// knCalculator: the comparison phase of a pairwise-comparison run: the data
// of every cohort, the walk over the listed pairs, and the placeholder of a
// pair that is not compared.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/KnProgressInterface.h"
#include "core/KnVector.h"
#include "core/knMultiProgressTracker.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace {

// Class name handed to the KnException calls; for Generatef it stands between the format text and
// the values that fill it.
constexpr const char* kClass = "knCalculator";

// The group calculator of one cohort fit: a calculator on the same output
// handler with its own work storage and a copy of the pair's design. With
// bShifted the x column is already shifted as the pair's first fit leaves it.
std::unique_ptr<knCalculator> MakeGroupCalculator(const knCalculator& c, bool bShifted) {
  auto g = std::make_unique<knCalculator>(nullptr, c.GetCalcHandler());
  const int32_t n = c.gpmX->Nrows();
  const int32_t nMid = c.Settings().wGridPointsBetween;
  const int16_t nGrid = knCalculator::GridMaxSize(nMid, n);
  g->gwNObs = static_cast<int16_t>(n);
  // These two start empty because their size depends on the grid: SelModTwoGroup replaces gpmX0
  // once the grid points are found. The two grid vectors below are sized up front, to the limit
  // GridMaxSize gives for this row count.
  g->gpmX0 = std::make_unique<kn::Matrix>();
  g->gpsmXWX0 = std::make_unique<kn::SymmetricMatrix>();
  g->gpmWgt = std::make_unique<kn::Matrix>(n, n);
  g->gpcvGrid = std::make_unique<kn::ColumnVector>(nGrid);
  g->gpcvNextGrid = std::make_unique<kn::ColumnVector>(nGrid);
  g->gpmX = std::make_unique<kn::Matrix>(*c.gpmX);
  if (bShifted && n > 0) {
    kn::Matrix& X = *g->gpmX;
    double xmin = X(1, 2);
    for (int32_t i = 2; i <= n; ++i)
      if (X(i, 2) < xmin) xmin = X(i, 2);
    // The whole part is cut toward zero, as in SelModTwoGroup: a smallest x of 1975.5 gives a
    // shift of 1975 and becomes 0.5. SelModTwoGroup then finds a whole part of 0 and leaves x
    // alone. The two rules must stay equal, or a cached second fit would differ from an uncached
    // one.
    const double shift = static_cast<double>(static_cast<int32_t>(std::trunc(xmin)));
    for (int32_t i = 1; i <= n; ++i) X(i, 2) = X(i, 2) - shift;
  }
  return g;
}

// Hands one cohort of the pair to the group calculator.
void LoadGroupCohort(knCalculator& g, const kn::Matrix& y, const kn::ColumnVector& w, const kn::Matrix& se) {
  // Replaces the y values, weights and SE but leaves gpmX as it is, so a second cohort loaded into
  // the same calculator meets the x column that the first fit has shifted.
  g.gpmY = std::make_unique<kn::Matrix>(y);
  g.gpcvWgt = std::make_unique<kn::ColumnVector>(w);
  g.gpmSE = std::make_unique<kn::Matrix>(se);
}

// A new group record fitted by the group calculator; the holder owns it.
knCalcData* FitGroup(knCalculator& g, int32_t cohort, knCalcDataHandler& holder) {
  // The unique_ptr frees the record if the fit throws. SelModTwoGroup hands the record to the
  // holder as its last step, so the release below gives up a second claim that would otherwise
  // delete it twice.
  auto record = std::make_unique<knCalcData>();
  knCalculatorTwoGroup(g).SelModTwoGroup(record.get(), 0, cohort, &holder);
  return record.release();
}

}  // namespace

// Keeps references to the calculator and its pair state, no copies. A temporary object, as in
// FitGroup, therefore works on the calculator it is given, and the calculator must outlive it.
knCalculatorTwoGroup::knCalculatorTwoGroup(knCalculator& calculator) : c_(calculator), p_(calculator.Pair()) {}

// Stores copies of the cohort data that TwoGroupComp compares, so it has to run first. The vectors
// may be longer than lNGroups; entries beyond that count are ignored.
void knCalculatorTwoGroup::SetTwoGroupMatrices(int32_t lNGroups, int16_t wNObs, const std::vector<kn::Matrix>& vX,
                                               const std::vector<kn::Matrix>& vY,
                                               const std::vector<kn::ColumnVector>& vWgt,
                                               const std::vector<kn::Matrix>& vSE) {
  knCalculatorGuard("SetTwoGroupMatrices()", "knCalculator::SetTwoGroupMatrices()", [&] {
    // A negative count is taken as 0 here, since a direct cast of -1 to size_t would give a huge
    // number. The sizes are checked before anything is stored, so a refused call leaves the
    // earlier data in place.
    const size_t need = lNGroups < 0 ? 0 : static_cast<size_t>(lNGroups);
    if (vX.size() < need || vY.size() < need || vWgt.size() < need || vSE.size() < need)
      KnException::Generatef("Data of %d cohorts were announced for the comparisons; fewer were handed over.", kClass,
                             static_cast<int>(lNGroups));
    p_.glNGroups = lNGroups;
    p_.gwGroupNObs = wNObs;
    // The four lists are cleared and refilled together: index c must mean the same cohort in all
    // of them.
    p_.gppmGroupX.clear();
    p_.gppmGroupY.clear();
    p_.gppcvGroupWgt.clear();
    p_.gppmGroupSE.clear();
    for (size_t c = 0; c < need; ++c) {
      p_.gppmGroupX.push_back(std::make_unique<kn::Matrix>(vX[c]));
      p_.gppmGroupY.push_back(std::make_unique<kn::Matrix>(vY[c]));
      p_.gppcvGroupWgt.push_back(std::make_unique<kn::ColumnVector>(vWgt[c]));
      p_.gppmGroupSE.push_back(std::make_unique<kn::Matrix>(vSE[c]));
    }
  });
}

// Gives a pair that is not compared a table with its observed data and no fit. It reads gwNObs,
// gpmX and the four gpmComp matrices, so loadPair must have run for this pair.
void knCalculatorTwoGroup::AddBadComparison(knCalcData& data) {
  knCalculatorGuard("AddBadComparison()", "knCalculator::AddBadComparison()", [&] {
    const int32_t n = c_.gwNObs;
    knTable t;
    t.SetNObs(c_.gwNObs);
    // An invalid cohort may hold fewer rows than the pair: its missing
    // values are shown as "no value" (-9999).
    auto at = [](const kn::Matrix& m, int32_t i) { return i <= m.Nrows() && m.Ncols() >= 1 ? m(i, 1) : -9999.0; };
    // The cohorts are stacked: rows 1 to n hold the first, rows n + 1 to 2n the second. With n =
    // 3, row 4 is the first observation of the second cohort. The columns are x, y, fitted value
    // and SE, and both halves share the same x.
    kn::Matrix g(2 * n, 4);
    for (int32_t i = 1; i <= n; ++i) {
      const double x = (*c_.gpmX)(i, 2);
      g(i, 1) = x;
      g(i, 2) = at(*p_.gpmComp1, i);
      g(i, 3) = knCalculator::kNotAvailable;  // no fitted value
      g(i, 4) = at(*p_.gpmComp3, i);
      g(n + i, 1) = x;
      g(n + i, 2) = at(*p_.gpmComp2, i);
      g(n + i, 3) = knCalculator::kNotAvailable;
      g(n + i, 4) = at(*p_.gpmComp4, i);
    }
    t.SetGraphMatrix(g);
    data.AddModel(t);
  });
}

// Walks the listed pairs in order and writes one record for each, either a comparison from CompMod
// or a placeholder. Cohort numbers are zero-based here, while the elements of cvSelectedK count
// from 1. The body returns false whenever it runs to its end.
bool knCalculatorTwoGroup::TwoGroupComp(const KnString& /*sUnused*/, KnProgressInterface* pProgress,
                                        const kn::ColumnVector& cvSelectedK, const KnVector<bool>& vbValid) {
  return knCalculatorGuard("TwoGroupComp()", "knCalculator::TwoGroupComp()", [&]() -> bool {
    KnNullProgress noProgress;
    KnProgressInterface* progress = pProgress != nullptr ? pProgress : noProgress.GetInterface();
    KnProgressInterface* sub = progress->AcquireSubProgressInterface();
    if (auto* multi = dynamic_cast<knMultiProgressTracker*>(progress)) multi->SetShowSubProgress(true);
    if (p_.glNGroups < 2) KnGenerateException("Not enough byGroups to compare.", "TwoGroupComp()");

    const knSession& s = c_.Session();
    const knFitSettings& fs = c_.Settings();
    if (fs.iErrorModel == 3)
      KnException::Generate(
          "Pairwise comparisons cannot use a variance-covariance input (autocorrelation option 3): there is no weight "
          "matrix for the stacked data of two cohorts.",
          kClass);
    // A weight matrix left by a cohort fit belongs to a record that is gone.
    c_.gpmVarCovar = nullptr;
    knCombos& combos = c_.GetCalcHandler()->GetCombosToUpdate();
    p_.glNComparisons = combos.GetNumComparisons();
    int32_t C = combos.GetNumCombinations();
    // At least 1, because C sets the starting offset of the progress positions at the end of the
    // loop.
    if (C < 1) C = 1;
    const bool empQ = fs.iCIMethod == knSession::CI_EMPIRICAL_QUANTILE;
    // One record of the output handler serves all pairs. It is reset, filled and written within a
    // single pass, so nothing may rely on its contents after the next pass begins.
    knCalcData& data = c_.GetCalcHandler()->GetCurrentCalcData();
    sub->SetPosition(0);

    // Makes a and b the current pair. gpcvComp1 and gpcvComp2 receive the weights, gpmComp1 and
    // gpmComp2 the y values, gpmComp3 and gpmComp4 the SE. bStrict is false for a pair with an
    // invalid cohort, which may hold fewer rows and gets a placeholder.
    auto loadPair = [&](int32_t a, int32_t b, bool bStrict) {
      if (a < 0 || b < 0 || a >= p_.glNGroups || b >= p_.glNGroups)
        KnException::Generatef("Comparison of cohorts %d and %d: the comparison phase holds %d cohorts.", kClass,
                               static_cast<int>(a), static_cast<int>(b), static_cast<int>(p_.glNGroups));
      // The counts come from the cohorts' own data, not from the last fit.
      const int32_t n = p_.gwGroupNObs;
      const auto checkRows = [&](int32_t c) {
        if (p_.gppmGroupX[c]->Nrows() != n || p_.gppmGroupY[c]->Nrows() != n || p_.gppcvGroupWgt[c]->Nrows() != n ||
            p_.gppmGroupSE[c]->Nrows() != n)
          KnException::Generatef("Cohort %d does not hold the %d observations of every compared cohort.", kClass,
                                 static_cast<int>(c), static_cast<int>(n));
      };
      // Cohort 0 supplies the x design of every pair, even one it does not belong to, so its rows
      // must be complete whatever bStrict says.
      checkRows(0);
      if (bStrict) {
        checkRows(a);
        checkRows(b);
      }
      c_.gwNObs = p_.gwGroupNObs;
      p_.gpcvComp1 = std::make_unique<kn::ColumnVector>(*p_.gppcvGroupWgt[a]);
      p_.gpmComp1 = std::make_unique<kn::Matrix>(*p_.gppmGroupY[a]);
      p_.gpmComp3 = std::make_unique<kn::Matrix>(*p_.gppmGroupSE[a]);
      p_.gpcvComp2 = std::make_unique<kn::ColumnVector>(*p_.gppcvGroupWgt[b]);
      p_.gpmComp2 = std::make_unique<kn::Matrix>(*p_.gppmGroupY[b]);
      p_.gpmComp4 = std::make_unique<kn::Matrix>(*p_.gppmGroupSE[b]);
      // Copied afresh for each pair, so a shift of x in gpmX during one pair reaches neither the
      // stored cohort nor the next pair.
      c_.gpmX = std::make_unique<kn::Matrix>(*p_.gppmGroupX[0]);
    };
    auto placeholder = [&](int32_t a, int32_t b, const char* why) {
      data.Reset();
      AddBadComparison(data);
      data.SetIsThisAGoodCohort(false);
      data.SetCohortBadDescription(why);
      data.SetCohortLabel(combos.GetCohortLabelEachLevel(a, b, &s));
      data.SetIsCohortComparison(true);
    };

    // Group fits of one phase: (cohort, place in the pair) -> its holder. A
    // cohort's fit depends only on its data and on whether the pair's first
    // fit has shifted x, so a reused record equals a refit.
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<knCalcDataHandler>> cache;
    // Reads the data of the pair now loaded, so the cohort must stand at the given place in it.
    // With pairs (0,1) and (1,2), cohort 1 is fitted twice, under the keys (1,1) and (1,0). The
    // returned record belongs to the cache and stays valid until TwoGroupComp ends.
    auto cachedFit = [&](int32_t cohort, int32_t place) -> knCalcData* {
      auto key = std::make_pair(cohort, place);
      auto it = cache.find(key);
      if (it == cache.end()) {
        std::unique_ptr<knCalculator> g = MakeGroupCalculator(c_, place == 1);
        LoadGroupCohort(*g, place == 0 ? *p_.gpmComp1 : *p_.gpmComp2, place == 0 ? *p_.gpcvComp1 : *p_.gpcvComp2,
                        place == 0 ? *p_.gpmComp3 : *p_.gpmComp4);
        auto holder = std::make_unique<knCalcDataHandler>(cohort);
        // The holder enters the cache after the fit has succeeded, so a fit that throws leaves no
        // entry behind.
        FitGroup(*g, cohort, *holder);
        it = cache.emplace(key, std::move(holder)).first;
      }
      return it->second->GetCalcData(0);
    };

    for (int32_t i = 0; i < p_.glNComparisons; ++i) {
      const KnVector<int32_t> pair = combos.GetComparison(i);
      const int32_t a = pair.GetElement(0);
      const int32_t b = pair.GetElement(1);
      // Validity is tested before the cancel, so an invalid pair keeps its own reason even when
      // the run was cancelled.
      if (!vbValid.GetElement(static_cast<uint32_t>(a)) || !vbValid.GetElement(static_cast<uint32_t>(b))) {
        loadPair(a, b, false);
        placeholder(a, b, "One or more of the comparison cohorts is invalid.");
      } else if (progress->GetIsCancelled()) {
        // After a cancel no pair is computed; each keeps its own placeholder
        // instead of a copy of the last comparison.
        loadPair(a, b, true);
        placeholder(a, b, "The comparison was not computed because the run was cancelled.");
      } else {
        KnString text("Processing comparison between By-group ");
        text << a << " and " << b << " : " << (i + 1) << " of " << p_.glNComparisons;
        progress->SetProcessText(text.GetCString());
        loadPair(a, b, true);
        // The larger of the two selected knot counts: for cohorts 0 and 2 with 1 and 3 knots,
        // elements 1 and 3 are read and K is 3.
        const int32_t K = std::max(static_cast<int32_t>(cvSelectedK(a + 1)), static_cast<int32_t>(cvSelectedK(b + 1)));
        knCalcData* g1 = nullptr;
        knCalcData* g2 = nullptr;
        // These own the uncached group records and must live until CompMod has used g1 and g2.
        // Without empirical quantiles both pointers stay null.
        std::unique_ptr<knCalcDataHandler> h1, h2;
        if (empQ) {
          if (p_.gbCacheGroupFits) {
            g1 = cachedFit(a, 0);
            g2 = cachedFit(b, 1);
          } else {
            // One calculator fits both cohorts, one after the other. The first fit shifts its x
            // column, and the second starts from that shifted column; MakeGroupCalculator
            // reproduces this state for the cache with bShifted.
            std::unique_ptr<knCalculator> g = MakeGroupCalculator(c_, false);
            LoadGroupCohort(*g, *p_.gpmComp1, *p_.gpcvComp1, *p_.gpmComp3);
            h1 = std::make_unique<knCalcDataHandler>(a);
            g1 = FitGroup(*g, a, *h1);
            LoadGroupCohort(*g, *p_.gpmComp2, *p_.gpcvComp2, *p_.gpmComp4);
            h2 = std::make_unique<knCalcDataHandler>(b);
            g2 = FitGroup(*g, b, *h2);
          }
        }
        if (g1 != nullptr && g2 != nullptr && p_.gfnGroupFits) p_.gfnGroupFits(a, b, *g1, *g2);
        data.Reset();
        data.SetCohortLabel(combos.GetCohortLabelEachLevel(a, b, &s));
        data.SetIsCohortComparison(true);
        CompMod(&data, sub, K, 0, g1, g2, a, b);
        // A cancel during CompMod does not drop this pair: its record is still written below, and
        // the valid pairs that follow get the cancel placeholder.
        if (progress->GetIsCancelled()) progress->SetProcessText("Canceling...");
      }
      if (p_.gfnWriteComparison)
        p_.gfnWriteComparison(data);
      else
        c_.GetCalcHandler()->WriteComparisonCalcData();
      // Positions continue after the combinations, 1000 per pair: with C = 3 the first pair ends
      // at 4000 and the second at 5000.
      progress->SetPosition((C + 1 + i) * 1000);
    }
    return false;
  });
}
