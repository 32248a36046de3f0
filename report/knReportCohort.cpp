/*
 * Collects all that a printed cohort report shows as typed rows in m_pSources and as named report
 * parameters. Build runs once: ProcessData chooses the cohorts or pairs, PrintCohort turns each
 * into Entry records with keys and labels, and AddEntry passes every entry through the section
 * fillers. A filler asks the display manager to refresh a tab and then copies that tab's grid
 * cells into rows keyed by the entry. The display manager is shared state that holds the last
 * refresh, so grids and labels have to be read before another entry replaces them.
 * WorkOutParameters comes last because it reads what the final entry left there.
 */
#include "report/knReportCohort.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnString.h"
#include "core/KnText.h"
#include "core/KnVersion.h"
#include "display/knChart.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "display/knOutputDisplayManager.h"
#include "display/knOutputGraphManager.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knPrintOptions.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"

namespace {

using M = knOutputDisplayManager;
using OO = OutputDisplayOptions;
using ReportFeeds::Text;
using S = knSession;

const char* const kClass = "knReportCohort";
const char* const kFinal = " (Final Selected Model)";
const char* const kBestFitMark = "^";

const char* TF(bool b) { return b ? "true" : "false"; }

// Goes through FieldText so that numbers placed inside longer texts look the same as number
// fields: 0.05 gives "0.05" and 3.0 gives "3".
std::string NumberText(double d) { return ReportFeeds::FieldText(ReportFeeds::FieldValue(d)); }

// The part after the last "/" (trimmed); the whole text without one.
std::string AfterLastSlash(const std::string& s) {
  // Splits at the last slash only: "A/ B/ C" gives "C", the blank after the slash being trimmed.
  const size_t p = s.rfind('/');
  return KnTrim(p == std::string::npos ? s : s.substr(p + 1), kKnSpaceTab);
}

// The part before the last "/" when it is after the first character.
std::string BeforeLastSlash(const std::string& s) {
  const size_t p = s.rfind('/');
  return KnTrim(p != std::string::npos && p > 0 ? s.substr(0, p) : s, kKnSpaceTab);
}

// Zero takes the plural too, as in "0 Trendknots".
std::string Plural(int n) { return n == 1 ? "" : "s"; }

}  // namespace

// One printed header entry: its five keys, the models per sub-model slot
// and the comparison's partner.
struct knReportCohort::Entry {
  // Zero-based cohort index. The record layout turns it, with a sub-model number, into the
  // handler's record index.
  int cohort = 0;
  int model = -1;            // trendknots; -1 a whole jump or delay cohort
  int comparison = -1;       // comparison entry (>= 1) in a pairwise run
  int comparisonModel = -1;  // trendknots of the partner / the non-delay model
  int relationship = -1;
  // Trendknots per sub-model in jump and delay runs; -1 marks a sub-model that is invalid or not
  // printed.
  int slots[6] = {-1, -1, -1, -1, -1, -1};
  std::string label, modelLabel, footnote;
  // Becomes the header row's IsAGoodCohort. In runs with several records it is true only if all
  // the records looked at are good.
  bool good = true;
};

// The arguments that the display and graph managers take for one entry. ManagerCalls derives them
// from an Entry so that all the section fillers ask for the same view.
struct knReportCohort::Calls {
  int cohortCount = 0;
  // Stays -1 in jump and delay runs, where the slots carry the models instead.
  int trendknots = -1;
  // Here 0 means no comparison, whereas an Entry uses -1 for that.
  int comparison = 0;
  int relationship = -1;
  // In a pairwise run slot 0 holds the partner's trendknots; otherwise the slots follow the
  // sub-models.
  int slots[6] = {-1, -1, -1, -1, -1, -1};
  std::string names[6];
  // name0 is the partner's short name and is empty outside a pairwise run.
  std::string cohortName, name0;
};

// Reads the run type from the session once and sets up the two managers. The options and the
// handler are kept for later use, so both must outlive this object. The image callback may be
// empty; SetGraphImages then stores an image without bytes.
knReportCohort::knReportCohort(const knPrintOptions& options, knCalcHandler& handler, GraphImage image)
    : m_rOptions(options), m_rHandler(handler), m_fImage(std::move(image)) {
  KnWithCallpath("contstrutor", kClass, [&] {
    const S& s = Session();
    // True when delay and non-delay results are reported side by side. Many methods test it
    // together with m_bJCR, because in both kinds of run one entry covers several records.
    m_bDelayBoth = s.GetInt(S::NV_DELAY_DATA) == 1 && s.GetInt(S::NV_DELAY_MODE) == 2;
    m_bJCR = s.GetInt(S::NV_JUMP_CR_MODEL) != 0;
    m_bPairwise = s.GetInt(S::NV_ADVANCED_ANALYSIS) == 1;
    m_pSources = std::make_unique<ReportFeeds::ReportDataSources>();
    m_pDisplay = std::make_unique<M>();
    m_pDisplay->SetCalcHandler(&m_rHandler);
    m_pChart = std::make_unique<knChart>();
    const bool high = options.UseHighResolutionGraphs();
    // The chart gets its size before the graph manager receives it and builds the base graph.
    m_pChart->width = high ? options.GetHighResolutionGraphWidth() : kGraphWidth;
    m_pChart->height = high ? options.GetHighResolutionGraphHeight() : kGraphHeight;
    m_pGraph = std::make_unique<knOutputGraphManager>();
    // The graph manager gets a raw pointer to a chart that this object owns, so the chart must not
    // be replaced while the manager is in use.
    m_pGraph->SetGraph(m_pChart.get());
    m_pGraph->SetCalcHandler(&m_rHandler);
    m_pGraph->CreateBaseGraph();
  });
}

// Defaulted here because std::unique_ptr needs the complete types of the objects it destroys, and
// this is where their headers are included.
knReportCohort::~knReportCohort() = default;

const knSession& knReportCohort::Session() const { return *m_rHandler.GetSession(); }

void knReportCohort::SetCurrentJCRKN(int iSlot, int iModelIndex) {
  // The value is an index counted from the session's minimum number of trendknots, not the number
  // itself. A negative index leaves the sub-model out when the viewed model is printed. Slots
  // outside 0 to 5 are ignored.
  if (iSlot >= 0 && iSlot < 6) m_aiJCRModels[iSlot] = iModelIndex;
}

std::string knReportCohort::Grid(int iGrid, int iCol, int iRow) const {
  return m_pDisplay->GetGridText(iGrid, iCol, iRow);
}

std::string knReportCohort::Label(int iLabel) const { return m_pDisplay->GetLabelText(iLabel); }

int knReportCohort::NumCohortsToPrint() const {
  // Base cohorts count records, and a jump or delay run keeps several records per printed cohort:
  // 12 records at 2 per cohort give 6 cohorts.
  const knCohortRecordLayout layout(Session());
  return m_rHandler.GetNumBaseCohorts() / layout.GetRecordsPerCohort();
}

// Gives for example "<name>: 1 Trendknot" or "<name>: 0 Trendknots". The count is not used when
// bHasTrendknots is false, so callers may pass -1 then.
std::string knReportCohort::GetJCRReportName(int iSlot, bool bHasTrendknots, int iCount) const {
  const std::string name = knGraphTexts::GetJCRName(Session(), iSlot);
  if (!bHasTrendknots) return name + ": Invalid Data";
  return name + ": " + std::to_string(iCount) + " Trendknot" + Plural(iCount);
}

// Same form as GetJCRReportName, with the sub-model names of a jump run that also has delay data.
std::string knReportCohort::GetJCRDelayReportName(int iSlot, bool bHasTrendknots, int iCount) const {
  const std::string name = knGraphTexts::GetJCRDelayNonDelayName(Session(), iSlot);
  if (!bHasTrendknots) return name + ": Invalid Data";
  return name + ": " + std::to_string(iCount) + " Trendknot" + Plural(iCount);
}

// Under data-dependent selection each record has its own chosen test, so the answer can differ
// between cohorts. For the other methods it is the session's setting. SetPermutationTabInfo uses
// the result to decide which test grid to copy.
int knReportCohort::GetModelSelected(const knCalcData& record) const {
  const int method = Session().GetInt(S::NV_MODEL_SELECTION);
  return method == S::SEL_DATA_DEPENDENT ? record.GetSelectedModelSelTest() : method;
}

// Gives one space, not an empty text, for a role that has no variable or whose variable has no
// name.
std::string knReportCohort::GetVariableName(int iRole) const {
  const S& s = Session();
  if (s.GetKNVarPosition(iRole) <= 0) return " ";
  const std::string name = s.GetKNVar(iRole).GetName();
  return name.empty() ? " " : name;
}

std::string knReportCohort::JobSubmittedText(double dStartSeconds) {
  // The cast drops fractions of a second, and localtime_r converts to the local time zone using
  // the caller's buffer rather than a shared static one.
  const std::time_t t = static_cast<std::time_t>(dStartSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
  return std::string("Job Submitted:  ") + text;
}

// The file version test applies to both heteroscedasticity codes: an output file older than
// OUTPUT_SE_INTRODUCED reports no standard errors even if the session used them.
bool knReportCohort::StandardErrorsPresent(const knCalcHandler& handler) {
  const int heter = handler.GetSession()->GetInt(S::NV_HETEROSCEDASTICITY);
  return (heter == S::HETER_STANDARD_ERROR || heter == 3) &&
         handler.GetNumericData(knCalcHandler::ND_FILE_VERSION) >= OUTPUT_SE_INTRODUCED;
}

knReportLayout::Parameters knReportCohort::ParameterMap() const {
  knReportLayout::Parameters map;
  // Should a name occur twice in the list, the later value wins.
  for (const auto& [name, value] : m_vParameters) map[name] = value;
  return map;
}

void knReportCohort::Build() {
  KnWithCallpath("frmReportCohort_Load", kClass, [&] {
    // The flag is set before the work starts, so a second call returns at once and cannot append
    // the rows again, even if the first call ended in an exception.
    if (m_bBuilt) return;
    m_bBuilt = true;
    KnString version;
    m_sVersion = Session().GetProgramVersion(version);
    // Outputs written without a version name get this program's.
    if (m_sVersion.empty()) m_sVersion = PROGRAM_VERSION;
    // A session print has no job line, so it gets a single space in place of the start time.
    m_sJob = m_bSessionPrint ? " " : JobSubmittedText(m_rHandler.GetNumericData(knCalcHandler::ND_START_TIME));
    // A refresh error stops the report (the caller shows it).
    m_pDisplay->SetErrorDisplay([](const KnException& e) { throw e; });
    // The order matters: WorkOutParameters reads grid sizes, headings and footnotes that exist
    // only after the entries have refreshed the tabs.
    ProcessData();
    WorkOutParameters();
  });
}

// ---- which cohorts ---------------------------------------------------------

void knReportCohort::ProcessData() {
  KnWithCallpath("ProcessData()", kClass, [&] {
    // The current cohort, or a session print, needs a single pass with the cohort and comparison
    // set on this object.
    if (m_rOptions.GetCohortSelection() == knPrintOptions::CurrentCohort || m_bSessionPrint) {
      PrintCohort(m_iCohort, m_iComparison);
      return;
    }
    const int n = NumCohortsToPrint();
    for (int c = 0; c < n; ++c) {
      // Jump and delay runs use the comparison machinery for their own sub-models, so they are
      // printed cohort by cohort like an ordinary run, with no comparison entry.
      if (!m_bPairwise || m_bJCR || m_bDelayBoth) {
        PrintCohort(c, -1);
        continue;
      }
      // Every pair A before B, from A's comparison entries.
      for (int e = 1; e < m_rHandler.GetNumCohortIndexEntries(c); ++e) {
        const KnVector<int32_t>& list = m_rHandler.GetComparisonCohortList(c, e);
        // Element 1 is the partner's cohort index. The pair of cohorts 0 and 1 is listed under
        // both; it is taken under 0, where 1 > 0, and skipped under 1, where 0 <= 1. A list with
        // fewer than two elements has no partner.
        if (list.GetNumElements() < 2 || list[1] <= c) continue;
        PrintCohort(c, e);
      }
    }
  });
}

// Builds the header entries of one cohort and hands each to AddEntry. The run types are tested in
// a fixed order, jump or ratio first, then delay with non-delay, then pairwise, and each branch
// returns, so the code at the end handles an ordinary run only. With nothing but session
// parameters to print, it stops before reading any record.
void knReportCohort::PrintCohort(int iCohort, int iComparison) {
  KnWithCallpath("PrintCohort(int, int)", kClass, [&] {
    const knPrintOptions& o = m_rOptions;
    if (o.PrintSessionParams()) PrintSessionInfo();
    if (!o.PrintGraph() && !o.PrintData() && !o.PrintModelEstimates() && !o.PrintTrends() && !o.PrintPermTests() &&
        !o.PrintComparisons())
      return;
    const S& s = Session();
    const knCohortRecordLayout layout(s);
    const int minKnots = s.GetInt(S::NV_MIN_KNOTS);
    const int choice = o.GetModelSelection();
    // A copy: the handler reads every record into one buffer.
    const knCalcData first = m_rHandler.GetCalcData(layout.GetRecordIndex(iCohort, 0));
    const bool firstGood = first.GetIsThisAGoodCohort();
    const std::string badMark = "** ";

    if (m_bJCR) {
      // One entry here combines several sub-models, each with its own number of trendknots, so
      // there is no single model to step through and "all models" adds no entry.
      if (choice == knPrintOptions::AllModels) return;
      Entry e;
      e.cohort = iCohort;
      // Entry and the index array have six slots, so a layout with more records must not run past
      // them.
      const int slots = std::min(layout.GetRecordsPerCohort(), 6);
      std::vector<std::string> names;
      for (int j = 0; j < slots; ++j) {
        // Copied for the same reason as the first record: the next read would overwrite it.
        const knCalcData r = m_rHandler.GetCalcData(layout.GetRecordIndex(iCohort, j));
        const bool good = r.GetIsThisAGoodCohort() && r.GetNumModels() > 0;
        // Done before the skip below, so a bad sub-model marks the whole entry as bad even when it
        // is not among the printed ones.
        e.good = e.good && r.GetIsThisAGoodCohort();
        // The viewed model: only the sub-models given (checked) are printed.
        const bool best = choice == knPrintOptions::BestFitModel;
        if (!best && m_aiJCRModels[j] < 0) continue;
        // An invalid sub-model gets -1. The best fit is raised to at least 0, because a negative
        // number would read as invalid. A viewed model is an index, so with a minimum of 1
        // trendknot, index 2 means 3 trendknots.
        const int model = !good ? -1 : best ? std::max<int>(r.GetBestFit(), 0) : m_aiJCRModels[j] + minKnots;
        // The slot keeps the sub-model's own position, while names holds only the printed ones, in
        // order, for the joined label.
        e.slots[j] = model;
        names.push_back(KnTrim(layout.IsDelay() ? GetJCRDelayReportName(j, good, model)
                                              : GetJCRReportName(j, good, model), kKnSpaceTab));
      }
      // The cohort without the sub-model's own by-variable.
      const std::string label = first.GetCohortLabelAllButLastByVar();
      // With delay data one more level of the label is cut off: "A/ B" becomes "A". The label then
      // names what all the sub-models have in common.
      e.label = layout.IsDelay() ? BeforeLastSlash(label) : label;
      for (size_t j = 0; j < names.size(); ++j) e.modelLabel += (j > 0 ? ", " : "") + names[j];
      e.relationship = 1;
      AddEntry(std::move(e));
      return;
    }

    // One entry holds both models: record 0 has the delay data and record 1 the non-delay data.
    if (m_bDelayBoth) {
      if (choice == knPrintOptions::AllModels) return;
      const knCalcData nonDelay = m_rHandler.GetCalcData(layout.GetRecordIndex(iCohort, 1));
      Entry e;
      e.cohort = iCohort;
      const bool best = choice == knPrintOptions::BestFitModel;
      // As in the jump branch, the best fit is a number of trendknots, while the viewed model is
      // an index that needs the minimum added.
      const int delayModel = best ? std::max<int>(first.GetBestFit(), 0) : m_iModel + minKnots;
      const int nonDelayModel = best ? std::max<int>(nonDelay.GetBestFit(), 0) : m_iNonDelayModel + minKnots;
      e.good = firstGood && nonDelay.GetIsThisAGoodCohort();
      // A slot becomes -1 either because the data is invalid or because that curve is switched
      // off. The labels below depend on validity alone, so a curve that is switched off still has
      // its trendknots named.
      e.slots[0] = firstGood && m_bShowDelay ? delayModel : -1;
      e.slots[1] = nonDelay.GetIsThisAGoodCohort() && m_bShowNonDelay ? nonDelayModel : -1;
      e.comparisonModel = nonDelayModel;
      // A good cohort reads "<label>  Trendknot:  2" and a bad one "** <label>  Trendknot:  NA".
      e.label = (firstGood ? "" : badMark) + std::string(first.GetCohortLabelAllButLastByVar()) + "  Trendknot:  " +
                (firstGood ? std::to_string(delayModel) : "NA");
      e.modelLabel = "Non-Delay" + std::string(nonDelay.GetIsThisAGoodCohort() ? "" : badMark) + "  Trendknot:  " +
                     (nonDelay.GetIsThisAGoodCohort() ? std::to_string(nonDelayModel) : "NA");
      e.relationship = 1;
      AddEntry(std::move(e));
      return;
    }

    if (m_bPairwise && iComparison >= 1) {
      if (choice == knPrintOptions::AllModels) return;
      // The vector holds the first cohort, its partner and the combined record of the pair, in
      // that order. Without all three there is nothing to compare and no entry is added.
      const KnVector<knCalcData*>& records = m_rHandler.GetCalcDataVector(iCohort, iComparison);
      if (records.GetNumElements() < 3) return;
      const knCalcData& a = *records.GetElement(0);
      const knCalcData& b = *records.GetElement(1);
      const knCalcData& pair = *records.GetElement(2);
      const bool aGood = a.GetIsThisAGoodCohort(), bGood = b.GetIsThisAGoodCohort();
      const bool parallel = pair.IsComparisonParallel();
      const bool perms = s.GetInt(S::NV_NUM_PERMUTATIONS) > 1;
      Entry e;
      e.cohort = iCohort;
      e.comparison = iComparison;
      // Validity by the pair's own first cohort.
      if (choice == knPrintOptions::BestFitModel) {
        // Relationship 0 stands for parallel and 1 for not parallel, here and in the keys of the
        // rows.
        e.relationship = parallel ? 0 : 1;
        // A parallel pair shares the model of the combined record, and otherwise each cohort keeps
        // its own. With best fits of 2 for the pair, 1 for the first and 3 for the second, a
        // parallel result prints 2 and 2, a non-parallel one 1 and 3. Without permutations both
        // get 0, and an invalid cohort gets -1.
        e.model = !aGood ? -1 : perms ? (parallel ? pair.GetBestFit() : a.GetBestFit()) : 0;
        e.comparisonModel = !bGood ? -1 : perms ? (parallel ? pair.GetBestFit() : b.GetBestFit()) : 0;
      } else {
        // A negative setting means that no relationship was chosen, so the test's own result is
        // used. The viewed relationship may therefore differ from what the test found.
        e.relationship = m_iRelationship < 0 ? (parallel ? 0 : 1) : m_iRelationship;
        e.model = m_iModel + minKnots;
        // A negative partner index stays -1 instead of having the minimum added. AddEntry then
        // leaves out the comparison table, which needs a partner model.
        e.comparisonModel = m_iComparisonModel < 0 ? -1 : m_iComparisonModel + minKnots;
      }
      const bool viewedParallel = e.relationship == 0;
      // In a parallel view both cohorts get the mark. Otherwise a cohort gets it only if the shown
      // model is its own best fit.
      auto mark = [&](const knCalcData& r, int model) {
        return viewedParallel || model == r.GetBestFit() ? kBestFitMark : "";
      };
      e.label = (aGood ? "" : badMark) + std::string(a.GetCohortLabelFull()) + "  Trendknot:  " +
                (aGood ? std::to_string(e.model) + mark(a, e.model) : "NA");
      std::string second = (bGood ? "" : badMark) + std::string(b.GetCohortLabelFull()) + "  Trendknot:  " +
                           (bGood ? std::to_string(e.comparisonModel) + mark(b, e.comparisonModel) : "NA");
      std::string relation;
      // One invalid cohort is enough to make the pair not comparable. The footnote gives the first
      // cohort's own reason if that one is bad, and the fixed text if only the partner is.
      if (!aGood || !bGood) {
        relation = "      Comparison:  NA";
        e.good = false;
        e.footnote = !aGood ? a.GetCohortBadDescription() : "** Trendknot cannot analyze cohorts with invalid data.";
      } else {
        const bool coincident = s.GetInt(S::NV_COMPARISON_TYPE) == 1;
        const std::string word = coincident ? "Coincident" : "Parallel";
        // The star says that the viewed relationship is the one the test found. If the test found
        // the pair parallel and "Not Parallel" is viewed, there is no star. A best-fit entry
        // always follows the test, so it gets none.
        const bool selected = parallel == viewedParallel && choice == knPrintOptions::CurrentModel;
        relation = std::string("      ") + (selected ? "*" : "") + (viewedParallel ? "" : "Not ") + word;
      }
      e.modelLabel = second + relation;
      AddEntry(std::move(e));
      return;
    }

    // An ordinary run.
    auto modelLabel = [&](int model, bool good) {
      // Captures the first record by reference. That is sound because it is a local copy which
      // later reads from the handler cannot change.
      if (!good) return std::string("Number of Trendknots:  NA");
      return "Number of Trendknots:  " + std::to_string(model) + (model == first.GetBestFit() ? kFinal : "");
    };
    const std::string label = (firstGood ? "" : badMark) + std::string(first.GetCohortLabelFull());
    if (choice == knPrintOptions::AllModels) {
      // An invalid cohort has no models to list, so it gets a single "NA" entry that carries the
      // reason as a footnote.
      if (!m_rHandler.GetIsCohortOk(iCohort) || !firstGood) {
        Entry e;
        e.cohort = iCohort;
        e.model = -1;
        e.good = false;
        e.label = label;
        e.modelLabel = modelLabel(-1, false);
        e.footnote = first.GetCohortBadDescription();
        AddEntry(std::move(e));
        return;
      }
      // The upper limit belongs to the cohort and may differ from the session's maximum. Both ends
      // are included: a minimum of 0 and a limit of 3 give four entries.
      for (int k = minKnots; k <= s.GetMaxNumberOfTrendknotsForCohort(iCohort); ++k) {
        Entry e;
        e.cohort = iCohort;
        e.model = k;
        e.label = label;
        e.modelLabel = modelLabel(k, true);
        AddEntry(std::move(e));
      }
      return;
    }
    Entry e;
    e.cohort = iCohort;
    if (choice == knPrintOptions::BestFitModel) {
      // An invalid cohort is keyed with 0 trendknots here, but its label still reads "NA".
      e.model = firstGood ? std::max<int>(first.GetBestFit(), 0) : 0;
      e.modelLabel = firstGood ? "Number of Trendknots:  " + std::to_string(e.model) + kFinal : modelLabel(0, false);
    } else {
      // The viewed model is kept as an index, so the minimum is added before it serves as a key or
      // in a label.
      e.model = m_iModel + minKnots;
      e.modelLabel = modelLabel(e.model, firstGood);
    }
    e.good = firstGood;
    e.label = label;
    // Only a bad cohort gets its footnote here. For a good one it stays empty, which lets AddEntry
    // put in the exclusion note.
    if (!firstGood) e.footnote = first.GetCohortBadDescription();
    AddEntry(std::move(e));
  });
}

// Translates an entry into manager arguments. It gives the same result for the entry itself and
// for the key copy made in AddEntry, because in jump and delay runs it reads only the cohort and
// the slots, which that copy leaves alone.
knReportCohort::Calls knReportCohort::ManagerCalls(const Entry& e) const {
  const knCohortRecordLayout layout(Session());
  Calls c;
  c.cohortCount = NumCohortsToPrint();
  // A reference is enough here because the label is copied into cohortName before another record
  // is read into the handler's buffer.
  const knCalcData& first = m_rHandler.GetCalcData(layout.GetRecordIndex(e.cohort, 0));
  // Where the last by-variable only tells sub-models apart, it is cut off so that the name fits
  // all of them.
  c.cohortName = layout.HasSubModelByVariable() ? first.GetCohortLabelAllButLastByVar() : first.GetCohortLabelFull();
  if (m_bJCR) {
    if (layout.IsDelay()) c.cohortName = BeforeLastSlash(c.cohortName);
    // All six slots are copied, but a name is looked up only for records that the layout really
    // has; the others stay empty.
    for (int j = 0; j < 6; ++j) {
      c.slots[j] = e.slots[j];
      if (j < layout.GetRecordsPerCohort())
        c.names[j] = layout.IsDelay() ? knGraphTexts::GetJCRDelayNonDelayName(Session(), j)
                                      : knGraphTexts::GetJCRName(Session(), j);
    }
    return c;
  }
  if (m_bDelayBoth) {
    c.slots[0] = e.slots[0];
    c.slots[1] = e.slots[1];
    // The names state the number of trendknots, for example "Delay: 1 Trendknot" or "Non-Delay: 0
    // Trendknots".
    c.names[0] = c.slots[0] < 0 ? "Delay: Invalid Data"
                                : "Delay: " + std::to_string(c.slots[0]) + " Trendknot" + Plural(c.slots[0]);
    c.names[1] = c.slots[1] < 0 ? "Non-Delay: Invalid Data"
                                : "Non-Delay: " + std::to_string(c.slots[1]) + " Trendknot" + Plural(c.slots[1]);
    return c;
  }
  c.trendknots = e.model;
  if (e.comparison >= 1) {
    c.comparison = e.comparison;
    c.relationship = e.relationship;
    // The managers have no separate argument for the partner's model, so it travels in slot 0.
    c.slots[0] = e.comparisonModel;
    // Both cohorts are cut to the last part of their label. "A/ B" compared with "A/ C" is thus
    // shown as "B" and "C".
    c.cohortName = AfterLastSlash(c.cohortName);
    const KnVector<knCalcData*>& records = m_rHandler.GetCalcDataVector(e.cohort, e.comparison);
    if (records.GetNumElements() >= 2) {
      const std::string last = records.GetElement(1)->GetCohortLabelFull();
      const size_t p = last.rfind("/ ");
      c.name0 = p == std::string::npos ? last : last.substr(p + 2);
      c.names[0] = c.name0;
    }
  }
  return c;
}

// Runs one entry through all the sections and appends its header row last. The entry is taken by
// value because its footnote may be filled in here. The order of steps is fixed by the shared
// display manager: each group of parameters is read straight after the refresh that fills its grid
// or labels.
void knReportCohort::AddEntry(Entry e) {
  KnWithCallpath("AddEntry(Entry)", kClass, [&] {
    const S& s = Session();
    // The data tab fills the labels of the entry (warning, footnotes) and
    // its column headings, printed or not.
    SetDataPoints(e);
    const std::string warning = Label(M::lblCohortWarningFootnote);
    // The exclusion note never replaces a footnote that is already set, and a bad cohort does not
    // get it.
    if (e.good && e.footnote.empty() && s.GetBool(S::NV_HAS_EXCLUDED_POINTS) && !m_bJCR)
      e.footnote = Label(M::lblCovidExclusionFootnote);
    // In jump and delay runs the entry stands for several models at once, so the model keys are
    // neutral: -1, -1, -1 and relationship 1. SetDataPoints works out the same values for itself.
    // The two must agree, or the data rows would not match their header entry.
    const int model = m_bJCR || m_bDelayBoth ? -1 : e.model;
    const int comparison = m_bJCR || m_bDelayBoth ? -1 : e.comparison;
    const int comparisonModel = m_bJCR || m_bDelayBoth ? -1 : e.comparisonModel;
    const int relationship = m_bJCR || m_bDelayBoth ? 1 : e.relationship;
    // Has to come before the other fillers, while the data grid still shows this entry.
    ReportFeeds::EntryParameters parameters = EntryParameters(e);
    Entry keys = e;
    keys.model = model;
    keys.comparison = comparison;
    keys.comparisonModel = comparisonModel;
    keys.relationship = relationship;
    SetModelEstimates(keys);
    if (m_rOptions.PrintModelEstimates()) {
      // The grid has two leading columns followed by as many intercepts as slopes, so 8 columns
      // give (8 - 2) / 2 = 3 of each.
      const std::string k = std::to_string((m_pDisplay->GetNumGridColumns(M::dgvMECovarGrid) - 2) / 2);
      parameters["iNumInterceptCols"] = k;
      parameters["iNumSlopeCols"] = k;
    }
    SetGraphImages(keys);
    SetTrendEstimates(keys);
    // The trend and matrix values of this entry's own grids.
    if (m_rOptions.PrintTrends()) {
      for (const char* name : {"bTrendsEstKNs", "bTrendsAPC", "bTrendsAAPC", "sAPC_Footnote", "sAAPC_Footnote"})
        parameters.erase(name);
      // These three are true when the grid is empty. They are passed on as they are because "true"
      // hides the table, despite parameter names that suggest the opposite.
      const bool knots = m_pDisplay->GetNumGridRows(M::dgvTrdEstimatedTrendknotsGrid) <= 0;
      const bool apc = m_pDisplay->GetNumGridRows(M::dgvTrdAPCGrid) <= 0;
      const bool aapc = m_pDisplay->GetNumGridRows(M::dgvTrdAAPCGrid) <= 0;
      parameters["bTrendsEstKNs"] = TF(knots);
      parameters["bTrendsAPC"] = TF(apc);
      parameters["bTrendsAAPC"] = TF(aapc);
      parameters["sAPC_Footnote"] = apc ? "" : Label(M::lblTrdAPCFootnote);
      parameters["sAAPC_Footnote"] = aapc ? "" : Label(M::lblTrdAAPCFootnote);
      // The titles and headings the Trends tab shows (the interval's name).
      if (!apc) {
        // Read only when the grid has rows, so an entry with an empty table carries no title or
        // heading for it.
        parameters["sAPC_Title"] = Label(M::lblTrdAPCTitle);
        parameters["sAPC_Heading"] = m_pDisplay->GetGridColumnHeaderText(M::dgvTrdAPCGrid, 4);
      }
      if (!aapc) {
        parameters["sAAPC_Title"] = Label(M::lblTrdAAPCTitle);
        parameters["sAAPC_Heading"] = m_pDisplay->GetGridColumnHeaderText(M::dgvTrdAAPCGrid, 4);
      }
    }
    SetPermutationTabInfo(keys);
    // The data-driven selection's thresholds are the record's.
    if (m_rOptions.PrintPermTests() && m_pDisplay->GetNumGridRows(M::dgvSelectionResultsGrid) > 0) {
      // The column headings contain the thresholds, which can differ between records, so they are
      // stored with the entry rather than once for the report.
      parameters["sMaxDeltaHeading"] = m_pDisplay->GetGridColumnHeaderText(M::dgvSelectionResultsGrid, 5);
      parameters["sDiffDeltaHeading"] = m_pDisplay->GetGridColumnHeaderText(M::dgvSelectionResultsGrid, 6);
    }
    // A partner model of -1 means that the partner is invalid or none was chosen, and then there
    // is no test to show.
    if (m_bPairwise && keys.comparisonModel >= 0) SetComparisonTabInfo(keys);
    // Uses the same keys as the rows added above; the report matches rows to entries by them. The
    // parameters are moved into the row and must not be used afterwards.
    m_pSources->cohort_entries.AddCohortID(keys.cohort, model, Text(e.label), Text(e.modelLabel), Text(e.footnote),
                                           e.good, comparison, comparisonModel, relationship, Text(warning),
                                           std::move(parameters));
  });
}

// The entry argument is unnamed because all values come from the display manager, which must still
// hold that entry's data tab.
ReportFeeds::EntryParameters knReportCohort::EntryParameters(const Entry&) {
  // Read right after the entry's data tab (and, for the matrix width, its
  // model tab): the values of this entry alone.
  ReportFeeds::EntryParameters p;
  const M& d = *m_pDisplay;
  // Column 16 holds the row label, and columns 6 and 11 are the first of the second and third
  // group. Unlike the hide flags, these are "true" when the column is visible.
  p["bShowCohortRowLabel"] = TF(d.IsGridColumnVisible(M::dgvDataGrid, 16));
  p["bShowColumn2"] = TF(d.IsGridColumnVisible(M::dgvDataGrid, 6));
  p["bShowColumn3"] = TF(d.IsGridColumnVisible(M::dgvDataGrid, 11));
  static const char* kHeadings[] = {"sCohort1ObservedYValue", "sCohort1ModeledYValue", "sCohort2ObservedYValue",
                                    "sCohort2ModeledYValue",  "sCohort3ObservedYValue", "sCohort3ModeledYValue"};
  // Each group takes five columns, with the observed value first and the modeled value third: 1
  // and 3, 6 and 8, 11 and 13.
  static const int kColumns[] = {1, 3, 6, 8, 11, 13};
  for (int i = 0; i < 6; ++i) p[kHeadings[i]] = d.GetGridColumnHeaderText(M::dgvDataGrid, kColumns[i]);
  return p;
}

// ---- section fillers -------------------------------------------------------

void knReportCohort::SetDataPoints(const Entry& e) {
  KnWithCallpath("SetDataPoints()", kClass, [&] {
    const Calls c = ManagerCalls(e);
    m_pDisplay->ClearMultiViewCohorts();
    m_pDisplay->RefreshDataTab(false, e.cohort, c.trendknots, c.comparison, c.relationship, c.slots, c.cohortName,
                               c.name0);
    if (!m_rOptions.PrintData()) return;
    const knCohortRecordLayout layout(Session());
    const int offset = layout.GetRecordsPerCohort();
    // The second group is used for a pair, for delay with non-delay, and for jump runs with at
    // least two records. The third is used only for jump runs with three or more.
    const bool two = e.comparison > 0 || m_bDelayBoth || (m_bJCR && offset >= 2);
    const bool three = m_bJCR && offset >= 3;
    const int model = m_bJCR || m_bDelayBoth ? -1 : e.model;
    const int comparison = m_bJCR || m_bDelayBoth ? -1 : e.comparison;
    const int comparisonModel = m_bJCR || m_bDelayBoth ? -1 : e.comparisonModel;
    const int relationship = m_bJCR || m_bDelayBoth ? 1 : e.relationship;
    // A group that is not used gets a fixed filler instead of the grid's text: a space for the
    // second group and an empty text for the third. Neither is a null text.
    auto pick = [&](bool shown, int col, int row, const char* otherwise) {
      return Text(shown ? Grid(M::dgvDataGrid, col, row) : std::string(otherwise));
    };
    // The manager fills the group labels in the order of the shown groups;
    // a group's columns stay in place (a jump run's invalid CR model leaves
    // columns 6 to 10 hidden and the standard model in 11 to 15).
    std::string labels[3];
    const int firstColumns[3] = {1, 6, 11};
    const int labelIds[3] = {M::lblGroup1Label, M::lblGroup2Label, M::lblGroup3Label};
    // The label counter moves on only for visible groups. If group 2 is hidden, labels[0] takes
    // the first label, labels[1] stays empty and labels[2] takes the second label.
    for (int g = 0, next = 0; g < 3; ++g)
      if (m_pDisplay->IsGridColumnVisible(M::dgvDataGrid, firstColumns[g])) labels[g] = Label(labelIds[next++]);
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvDataGrid); ++r) {
      m_pSources->data_point_texts.AddDataPoint(
          e.cohort, model, comparison, comparisonModel, relationship, Text(two ? labels[0] : " "),
          Text(two ? labels[1] : " "), Text(three ? labels[2] : ""), pick(two, 16, r, " "), pick(true, 0, r, ""),
          pick(true, 1, r, ""), pick(true, 2, r, ""), pick(true, 3, r, ""), pick(true, 4, r, ""), pick(true, 5, r, ""),
          pick(two, 6, r, " "), pick(two, 7, r, " "), pick(two, 8, r, " "), pick(two, 9, r, " "),
          pick(two, 10, r, " "), pick(three, 11, r, ""), pick(three, 12, r, ""), pick(three, 13, r, ""),
          pick(three, 14, r, ""), pick(three, 15, r, ""));
    }
  });
}

// Copies the model tab's grids into one list per table. It also runs when only the jump model is
// printed, because the jump rows take their names from the statistics grid filled here.
void knReportCohort::SetModelEstimates(const Entry& e) {
  KnWithCallpath("SetModelEstimates()", kClass, [&] {
    if (!m_rOptions.PrintModelEstimates() && !m_rOptions.PrintJumpModel()) return;
    const Calls c = ManagerCalls(e);
    m_pDisplay->ClearMultiViewCohorts();
    m_pDisplay->RefreshModelTab(false, e.cohort, c.trendknots, c.comparison, c.relationship, c.slots, c.cohortName,
                                c.name0, 0);
    ReportFeeds::ReportDataSources& f = *m_pSources;
    // The five keys are the same for each row of the entry and tie the rows to its header entry.
    const int k0 = e.cohort, k1 = e.model, k2 = e.comparison, k3 = e.comparisonModel, k4 = e.relationship;
    auto g = [&](int grid, int col, int row) { return Text(Grid(grid, col, row)); };
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMEModelStatGrid); ++r) {
      const int G = M::dgvMEModelStatGrid;
      f.model_statistics.AddModelStatisticItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r),
                                               g(G, 4, r), g(G, 5, r), g(G, 6, r), g(G, 7, r));
    }
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMEEstimatedTrendknotsGrid); ++r) {
      const int G = M::dgvMEEstimatedTrendknotsGrid;
      f.model_est_trendknots.AddEstKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r),
                                          g(G, 4, r));
    }
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMECoeffsStdParamsGrid); ++r) {
      const int G = M::dgvMECoeffsStdParamsGrid;
      f.standard_parameterization.AddStndParamItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r),
                                                   g(G, 3, r), g(G, 4, r), g(G, 5, r));
    }
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMECoeffsGenParamsGrid); ++r) {
      const int G = M::dgvMECoeffsGenParamsGrid;
      f.general_parameterization.AddGenParamItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r),
                                                 g(G, 3, r), g(G, 4, r), g(G, 5, r));
    }
    // Matrix rows: columns 0 and 1, k intercepts, k slopes (k <= 10).
    auto matrix = [&](int G, auto add) {
      const int k = std::min((m_pDisplay->GetNumGridColumns(G) - 2) / 2, 10);
      for (int r = 0; r < m_pDisplay->GetNumGridRows(G); ++r) {
        // Starts as null texts, so unused places are null rather than empty and the report can
        // tell them apart.
        Text v[20];
        for (int i = 0; i < k; ++i) {
          v[i] = g(G, 2 + i, r);
          v[10 + i] = g(G, 2 + k + i, r);
        }
        add(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), v[0], v[1], v[2], v[3], v[4], v[5],
            v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19]);
      }
    };
    matrix(M::dgvMECorrGrid, [&](auto&&... v) { f.correlation_matrix.AddCorrMatrixBetaItem(v...); });
    matrix(M::dgvMECovarGrid, [&](auto&&... v) { f.covariance_matrix.AddCovarMatrixBetaItem(v...); });
    // The jump and comparability-ratio grids have a refresh of their own;
    // each row is named by the model statistics' cohort text of its row.
    if (m_bJCR && m_rOptions.PrintJumpModel()) {
      // The names are collected before RefreshJumpTab runs, so they do not depend on what that
      // call leaves in the statistics grid.
      std::vector<Text> names;
      for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMEModelStatGrid); ++r)
        names.push_back(g(M::dgvMEModelStatGrid, 0, r));
      m_pDisplay->RefreshJumpTab(false, e.cohort, c.trendknots, c.comparison, c.relationship, c.slots, c.cohortName,
                                 c.name0, 0);
      // A jump row beyond the last statistics row gets an empty name instead of reading past the
      // end of the list.
      auto name = [&](int r) { return r < static_cast<int>(names.size()) ? names[static_cast<size_t>(r)] : Text(""); };
      for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMEJumpGrid); ++r) {
        const int G = M::dgvMEJumpGrid;
        // The columns are deliberately not in number order. The grid has the confidence limits in
        // 4 and 5 ahead of the test statistic and probability in 6 and 7, but the row type takes
        // the limits last.
        f.jump_model.AddJumpModelItem(k0, k1, k2, k3, k4, name(r), g(G, 1, r), g(G, 2, r), g(G, 3, r), g(G, 6, r),
                                      g(G, 7, r), g(G, 4, r), g(G, 5, r));
      }
      for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvMECompRatioGrid); ++r) {
        const int G = M::dgvMECompRatioGrid;
        // Has the same change of column order as the jump rows, but takes the name from the grid's
        // own column 0.
        f.comparability_ratio.AddCompRatioItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r),
                                               g(G, 6, r), g(G, 7, r), g(G, 4, r), g(G, 5, r));
      }
    }
  });
}

// Draws the entry on the one shared chart and turns it into image bytes at once, because the next
// entry draws over it.
void knReportCohort::SetGraphImages(const Entry& e) {
  KnWithCallpath("SetGraphImages()", kClass, [&] {
    if (!m_rOptions.PrintGraph()) return;
    const Calls c = ManagerCalls(e);
    m_pGraph->ClearMultiViewCohorts();
    // Without a comparison the graph manager is given entry 0 and relationship -1, whatever the
    // entry's relationship key says.
    m_pGraph->GenerateGraph(false, e.cohort, c.cohortCount, c.comparison >= 1 ? c.comparison : 0,
                            c.comparison >= 1 ? c.relationship : -1, c.trendknots, c.slots, c.names, c.cohortName,
                            m_rOptions.UseHighResolutionGraphs());
    // Without an image callback the row is still added, with an empty image, so each printed entry
    // has its graph row.
    ReportFeeds::Bytes png = m_fImage ? m_fImage(*m_pChart) : ReportFeeds::Bytes();
    m_pSources->graph_images.AddImage(e.cohort, e.model, e.comparison, e.comparisonModel, e.relationship,
                                      std::move(png), Text(""), Text(" "));
  });
}

// Copies the trend tab's grids. AddEntry looks at the same grids right afterwards to set the
// entry's hide flags and footnotes, so nothing may refresh this tab between the two.
void knReportCohort::SetTrendEstimates(const Entry& e) {
  KnWithCallpath("SetTrendEstimates()", kClass, [&] {
    if (!m_rOptions.PrintTrends()) return;
    const S& s = Session();
    const Calls c = ManagerCalls(e);
    m_pDisplay->ClearMultiViewCohorts();
    // Both flags are needed only for the call. Whether a table is empty is judged later by its
    // number of rows.
    bool apcMissing = false, aapcMissing = false;
    m_pDisplay->RefreshTrendsTab(false, e.cohort, c.trendknots, c.comparison, c.relationship, c.slots, c.cohortName,
                                 c.name0, 0, m_iActualComparison, apcMissing, aapcMissing);
    // Test statistic headings of this entry's model.
    std::string apcStat = "Test Statistic (t)", apcP = "Prob > |t|";
    std::string aapcStat = "Test Statistic ~", aapcP = "P-Value ~";
    // Empirical quantile intervals use headings without "(t)" and "~". If they were limited to the
    // final model, other models keep the parametric headings: with a best fit of 2, the entry for
    // 2 shows "P-Value" and the entry for 1 shows "Prob > |t|". Jump and delay entries always
    // count as final.
    if (s.GetInt(S::NV_CI_METHOD) == S::CI_EMPIRICAL_QUANTILE) {
      bool final = true;
      if (s.GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY) && !m_bJCR && !m_bDelayBoth) {
        const knCohortRecordLayout layout(s);
        final = e.model == m_rHandler.GetCalcData(layout.GetRecordIndex(e.cohort, 0)).GetBestFit();
      }
      // The comma operator keeps both pairs of assignments under the one condition.
      if (final) apcStat = aapcStat = "Test Statistic", apcP = aapcP = "P-Value";
    }
    ReportFeeds::ReportDataSources& f = *m_pSources;
    const int k0 = e.cohort, k1 = e.model, k2 = e.comparison, k3 = e.comparisonModel, k4 = e.relationship;
    auto g = [&](int grid, int col, int row) { return Text(Grid(grid, col, row)); };
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvTrdEstimatedTrendknotsGrid); ++r) {
      const int G = M::dgvTrdEstimatedTrendknotsGrid;
      f.trend_trendknots.AddEstKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r), g(G, 4, r));
    }
    // Read after the refresh, since the footnotes belong to this entry, and then repeated on each
    // of its rows.
    const Text apcNote(Label(M::lblTrdAPCFootnote)), aapcNote(Label(M::lblTrdAAPCFootnote));
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvTrdAPCGrid); ++r) {
      const int G = M::dgvTrdAPCGrid;
      f.apc.AddTrendAPCItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r), g(G, 4, r),
                            g(G, 5, r), g(G, 6, r), g(G, 7, r), g(G, 8, r), apcNote, Text(apcStat), Text(apcP));
    }
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvTrdAAPCGrid); ++r) {
      const int G = M::dgvTrdAAPCGrid;
      f.aapc.AddTrendAAPCItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r), g(G, 4, r),
                              g(G, 5, r), g(G, 6, r), g(G, 7, r), g(G, 8, r), aapcNote, Text(aapcStat), Text(aapcP));
    }
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvTrdAAPCCompGrid); ++r) {
      const int G = M::dgvTrdAAPCCompGrid;
      f.aapc_comparison.AddTrendAAPCCompItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r),
                                             g(G, 4, r), g(G, 5, r), g(G, 6, r), g(G, 7, r), g(G, 8, r));
    }
  });
}

// Copies the tables that explain how the model was chosen: either the permutation tests or the
// information criteria, and in addition the MADWD table if the session used it. In a pairwise run
// the rows go into a second set of lists for the comparison part as well.
void knReportCohort::SetPermutationTabInfo(const Entry& e) {
  KnWithCallpath("SetPermutationTabInfo()", kClass, [&] {
    if (!m_rOptions.PrintPermTests()) return;
    const S& s = Session();
    const Calls c = ManagerCalls(e);
    m_pDisplay->ClearMultiViewCohorts();
    m_pDisplay->RefreshBestFitTab(false, e.cohort, c.trendknots, c.comparison, c.relationship, c.slots,
                                  c.cohortName, c.name0, 0);
    // These two flags control the permutation test lists only. In a delay and non-delay run they
    // follow the curves that are switched on.
    bool primary = true, secondary = true;
    if (m_bJCR && s.GetInt(S::NV_DELAY_DATA) == 1 && s.GetInt(S::NV_DELAY_MODE) == 2) secondary = false;
    else if (m_bDelayBoth) primary = m_bShowDelay, secondary = m_bShowNonDelay;
    ReportFeeds::ReportDataSources& f = *m_pSources;
    const int k0 = e.cohort, k1 = e.model, k2 = e.comparison, k3 = e.comparisonModel, k4 = e.relationship;
    auto g = [&](int grid, int col, int row) { return Text(Grid(grid, col, row)); };
    const Text none("");
    for (int r = 0; r < m_pDisplay->GetNumGridRows(M::dgvModelSelectedGrid); ++r) {
      const int G = M::dgvModelSelectedGrid;
      // The row type takes ten texts, but this grid supplies only the cohort and the model. The
      // other eight are passed as empty texts, not null ones.
      f.model_selection_methods.AddModelSelectionMethodItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), none, none,
                                                            none, none, none, none, none, none);
      if (m_bPairwise)
        f.model_selection_methods_comparison.AddModelSelectionMethodItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r),
                                                                         none, none, none, none, none, none, none,
                                                                         none);
    }
    const knCohortRecordLayout layout(s);
    const int method = s.GetInt(S::NV_MODEL_SELECTION);
    // The branch depends on the test that applies to this record, whereas the footnotes and
    // headings below depend on the session's method. Under data-dependent selection the two
    // differ.
    if (GetModelSelected(m_rHandler.GetCalcData(layout.GetRecordIndex(e.cohort, 0))) == S::SEL_PERMUTATION) {
      const int G = M::dgvPermTestGrid;
      const Text note(Label(M::lblPermTabFinalSelectedModel));
      for (int r = 0; r < m_pDisplay->GetNumGridRows(G); ++r) {
        if (primary)
          f.permutation_tests.AddPermTestNumKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r),
                                                   g(G, 3, r), g(G, 4, r), g(G, 5, r), g(G, 6, r), g(G, 7, r),
                                                   g(G, 8, r), note);
        if (secondary && (m_bPairwise || m_bDelayBoth))
          f.permutation_tests_comparison.AddPermTestNumKNCompItem(
              k0, k1, k2, k3, m_bDelayBoth ? 1 : k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r), g(G, 4, r),
              g(G, 5, r), g(G, 6, r), g(G, 7, r), g(G, 8, r), note);
      }
    } else {
      const int G = M::dgvBICGrid;
      std::string note = Label(M::lblBestFitFootnote1);
      // Weighted BIC is the only method that has a second footnote, which goes on a line of its
      // own.
      if (method == S::SEL_WBIC) note += "\r\n" + Label(M::lblBestFitFootnote2);
      const std::string name = method == S::SEL_BIC3 ? "BIC3" : method == S::SEL_MBIC ? "Modified BIC" : "BIC";
      for (int r = 0; r < m_pDisplay->GetNumGridRows(G); ++r) {
        // Columns 9 and 10 belong to weighted BIC only; for other methods the fields are left
        // empty and the grid is not read.
        const Text w = method == S::SEL_WBIC ? g(G, 9, r) : none;
        const Text t = method == S::SEL_WBIC ? g(G, 10, r) : none;
        f.bic_tests.AddBICTestNumKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r),
                                        g(G, 4, r), g(G, 5, r), g(G, 6, r), g(G, 7, r), g(G, 8, r), w, t, none,
                                        Text(note), Text(name));
        if (m_bPairwise)
          f.bic_tests_comparison.AddBICTestNumKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r),
                                                     g(G, 3, r), g(G, 4, r), g(G, 5, r), g(G, 6, r), g(G, 7, r),
                                                     g(G, 8, r), w, t, none, Text(note), Text("BIC"));
      }
      // The results table shows how the data-dependent choice was reached, so it is added next to
      // the criteria rows and not in their place.
      if (method == S::SEL_DATA_DEPENDENT) {
        const int D = M::dgvSelectionResultsGrid;
        for (int r = 0; r < m_pDisplay->GetNumGridRows(D); ++r) {
          f.dds_results.AddDDSSelResultsItem(k0, k1, k2, k3, k4, g(D, 0, r), g(D, 1, r), g(D, 2, r), g(D, 3, r),
                                             g(D, 4, r), g(D, 5, r), g(D, 6, r), g(D, 7, r), g(D, 8, r), none, none);
          if (m_bPairwise)
            f.dds_results_comparison.AddDDSSelResultsItem(k0, k1, k2, k3, k4, g(D, 0, r), g(D, 1, r), g(D, 2, r),
                                                          g(D, 3, r), g(D, 4, r), g(D, 5, r), g(D, 6, r),
                                                          g(D, 7, r), g(D, 8, r), none, none);
        }
      }
    }
    // Stands outside the branch above because this table does not depend on which test chose the
    // model.
    if (s.GetBool(S::NV_MADWD)) {
      const int G = M::dgvMADWDGrid;
      for (int r = 0; r < m_pDisplay->GetNumGridRows(G); ++r) {
        f.madwd_tests.AddMADWDTestNumKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r), g(G, 3, r),
                                            g(G, 4, r), g(G, 5, r), g(G, 6, r), g(G, 7, r), none, none);
        if (m_bPairwise)
          f.madwd_tests_comparison.AddMADWDTestNumKNItem(k0, k1, k2, k3, k4, g(G, 0, r), g(G, 1, r), g(G, 2, r),
                                                         g(G, 3, r), g(G, 4, r), g(G, 5, r), g(G, 6, r),
                                                         g(G, 7, r), none, none);
      }
    }
  });
}

// Called only for a pairwise entry with a partner model, so the comparison arguments are always
// set here.
void knReportCohort::SetComparisonTabInfo(const Entry& e) {
  KnWithCallpath("SetComparisonTabInfo()", kClass, [&] {
    if (!m_rOptions.PrintComparisons()) return;
    const Calls c = ManagerCalls(e);
    m_pDisplay->ClearMultiViewCohorts();
    m_pDisplay->RefreshComparisonTab(false, e.cohort, c.trendknots, c.comparison, c.relationship, c.slots,
                                     c.cohortName, c.name0, 0);
    const int G = M::dgvComparisonTestGrid;
    auto g = [&](int col, int row) { return Text(Grid(G, col, row)); };
    const Text note(Label(M::lblComparisonTestGridFootnote));
    // The grid has six columns and none for the cohort, so the cohort field and the second
    // footnote get a space.
    for (int r = 0; r < m_pDisplay->GetNumGridRows(G); ++r)
      m_pSources->comparison_tests.AddComparisonTestItem(e.cohort, e.model, e.comparison, e.comparisonModel,
                                                         e.relationship, Text(" "), g(0, r), g(1, r), g(2, r),
                                                         g(3, r), g(4, r), g(5, r), note, Text(" "));
  });
}

// ---- session information ---------------------------------------------------

void knReportCohort::PrintSessionInfo() {
  KnWithCallpath("PrintSessionInfo()", kClass, [&] {
    const S& s = Session();
    KnString buffer;
    auto str = [&](int id) { return std::string(s.GetString(id, buffer)); };
    // Reads an option of any type as a number. The type decides which getter is used: 1 is a flag
    // that becomes 0 or 1, 2 is a double, and the rest are integers.
    auto num = [&](int id) {
      switch (S::GetOptionType(id)) {
        case 1: return s.GetBool(id) ? 1.0 : 0.0;
        case 2: return s.GetDouble(id);
        default: return static_cast<double>(s.GetInt(id));
      }
    };
    auto numText = [&](int id) { return NumberText(num(id)); };
    // Truncates, so it is meant for options that hold whole numbers, such as codes and counts.
    auto i = [&](int id) { return static_cast<int>(num(id)); };

    ReportFeeds::TextList byVars;
    // With delay data the last by-variable is left out of the list: of three by-variables, the
    // first two are printed.
    const int numBy = s.GetNumByVars() - (s.GetInt(S::NV_DELAY_DATA) == 1 ? 1 : 0);
    for (int b = 0; b < numBy; ++b) {
      const std::string name = s.GetByVar(static_cast<int16_t>(b)).GetName();
      m_pSources->session_by_vars.AddSessionByVar(Text(name));
      byVars.push_back(name);
    }
    const bool calculated = s.GetBool(S::NV_DEPVAR_CALCULATED);
    const int heter = i(S::NV_HETEROSCEDASTICITY);
    std::string heterText = "Unknown";
    // The codes are grouped: 1 and 4 both mean Poisson variance, and 2 and 3 both mean standard
    // errors.
    if (heter == 0) heterText = "Constant Variance (Homoscedasticity)";
    else if (heter == 1 || heter == 4) heterText = "Poisson Variance";
    else if (heter == 2 || heter == 3)
      heterText = calculated ? "Standard Error (Calculated)" : "Standard Error (Provided)";
    const bool delay = i(S::NV_DELAY_DATA) == 1;
    const int delayMode = i(S::NV_DELAY_MODE);
    std::string rate = "Provided in Data File";
    // A calculated rate takes precedence over the delay setting. With delay data in any mode other
    // than 1 or 2 the text stays "Provided in Data File".
    if (calculated) rate = "Calculated From Data File";
    else if (delay) rate = delayMode == 2 ? "Delay & Non-Delay Data" : delayMode == 1 ? "Delay Adjusted Data" : rate;
    static const char* kTypes[] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
    const int type = i(S::NV_DEPVAR_TYPE);
    // The range check protects the table lookup; a code outside 0 to 5 reads "Unknown".
    const std::string typeText = type >= 0 && type <= 5 ? kTypes[type] : "Unknown";

    std::string dependent = GetVariableName(S::KV_DEPENDENT), count = GetVariableName(S::KV_COUNT),
                pop = GetVariableName(S::KV_POPULATION), rateVar = GetVariableName(S::KV_RATE),
                se = GetVariableName(S::KV_STANDARD_ERROR), group = GetVariableName(S::KV_ADJUSTMENT),
                stdPop = GetVariableName(S::KV_STANDARD_POPULATION);
    // These lines blank the variables that have no part in the run. Types 4 and 5 are
    // "Age-Adjusted Rate" and "Other" in the table above, and they are blanked only when the
    // values come from the file and are not calculated from counts.
    if (delay && delayMode == 1) dependent = rateVar = "";
    if (!calculated && type == 4) count = pop = stdPop = " ";
    if (!calculated && type == 5) pop = rateVar = group = stdPop = " ";
    if (heter == 0) se = " ";

    std::string excluded = "No";
    if (s.GetExcludedDataPointsVectorSize() > 0) {
      // Gives a list such as "Yes (3,7)".
      excluded = "Yes (";
      for (int k = 0; k < s.GetExcludedDataPointsVectorSize(); ++k)
        excluded += (k > 0 ? "," : "") + std::string(s.GetExcludedDataPoint(k).GetCString());
      excluded += ")";
    }
    const bool hudson = i(S::NV_FIT_METHOD) != 0;
    const int ac = i(S::NV_AUTOCORRELATION);
    const std::string autocorr = ac == 0   ? "Fit an uncorrelated errors model"
                                 : ac == 1 ? "Fit an autocorrelated errors model based on the data."
                                           : "Fit an autocorrelated errors model with parameter = " +
                                                 numText(S::NV_AUTOCORR_PHI);
    const int sel = i(S::NV_MODEL_SELECTION);
    const std::string selText = sel == 4   ? "Data Dependent Selection"
                                : sel == 1 ? "BIC"
                                : sel == 3 ? "BIC3"
                                : sel == 2 ? "Modified BIC"
                                : sel == 5 ? "Weighted BIC-Alternative"
                                : sel == 6 ? "Weighted BIC"
                                           : "Permutation Test";
    std::string early = "Not Applicable";
    // Early stopping applies only to permutation tests (method 0) with the Hudson fit, so for
    // other runs the option is not even read.
    if (hudson && sel == 0) {
      const int m = i(S::NV_PERM_PVALUE_METHOD);
      early = m == 0 ? "B-Value" : m == 1 ? "Curtailed" : m == 2 ? "Fixed" : "Not applicable";
    }
    const int advanced = i(S::NV_ADVANCED_ANALYSIS);
    const bool comparison = advanced != 0;
    std::string compType = "None", pairwise = "Not Applicable", pairAlpha = "Not Applicable",
                pairPerms = "Not Applicable";
    if (advanced == 1) {
      compType = "Pairwise Comparison";
      // The pairwise level and number of permutations are read only for a pairwise run; otherwise
      // the three fields stay "Not Applicable".
      pairwise = i(S::NV_COMPARISON_TYPE) == 0 ? "Parallel" : "Coincident";
      pairAlpha = numText(S::NV_PAIRWISE_ALPHA);
      pairPerms = numText(S::NV_PAIRWISE_PERMUTATIONS);
    } else if (s.GetAdvancedAnalysisType() == S::AA_JUMP_CR) {
      // (Not clustering, as every other value once read.)
      compType = "Jump Model/Comparability Ratio Model";
    } else if (advanced != 0) {
      compType = "Multi-Group Clustering";
    }
    // Without delay data the mode is ignored. Modes other than 0, 1 and 2 read "Non-Delay Only".
    const std::string delayType = !delay ? "None"
                                  : delayMode == 0 ? "None"
                                  : delayMode == 1 ? "Delay Only"
                                  : delayMode == 2 ? "Both"
                                                   : "Non-Delay Only";
    const int ci = i(S::NV_CI_METHOD);
    std::string aapcType = "Unknown", resamples = "Not Applicable";
    if (ci == 0) aapcType = "Parametric";
    // Resamples are used by the empirical quantile method only, so the number is shown for no
    // other.
    if (ci == 3) {
      aapcType = "Empirical Quantile";
      if (s.GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY)) aapcType += ": Final Selected Model Only (Parametric Otherwise)";
      resamples = numText(S::NV_NUM_RESAMPLES);
    }
    std::string ratesPerN;
    // Only calculated crude and age-adjusted rates (types 1 and 4) have a multiplier; for the
    // others the text stays empty.
    if (calculated && (type == 1 || type == 4)) {
      const std::string digits = std::to_string(static_cast<long long>(num(S::NV_RATES_PER_N)));
      for (size_t k = 0; k < digits.size(); ++k) {
        // Puts a comma where the number of digits left is a multiple of three: in "100000" that is
        // at k = 3, giving "100,000". The sign test prevents a comma directly after a minus.
        if (k > 0 && (digits.size() - k) % 3 == 0 && digits[k - 1] != '-') ratesPerN += ',';
        ratesPerN += digits[k];
      }
    }
    static const char* kDelims[] = {"Tab", "Space", "Comma", "Semicolon"};
    const int delim = i(S::NV_FIELD_DELIMITER);
    const std::string delimText = delim >= 0 && delim <= 3 ? kDelims[delim] : "";
    KnString missingBuffer;
    const std::string missing = s.GetMissingString(missingBuffer);
    // Only a space, a period and "NA" are named; any other missing-value text gives an empty
    // field.
    const std::string missingText = missing == " " ? "Space" : missing == "." ? "Period" : missing == "NA" ? "NA" : "";

    const knAAPCRanges& ranges = s.GetAAPCRanges();
    const KnVector<int32_t> last = ranges.GetLastObsVector();
    // Joins the full range and up to two trailing ranges, for example "Full Range, The Last 5, The
    // Last 10".
    std::string rangeOne = ranges.GetFullRange() ? "Full Range" : "";
    for (uint32_t k = 0; k < last.GetNumElements() && k < 2; ++k)
      rangeOne += (rangeOne.empty() ? "" : ", ") + std::string("The Last ") + std::to_string(last[k]);
    // Holds the bare number of the second trailing range. With fewer than two it is a null text,
    // which hides the parts of the report that test for it.
    const Text rangeTwo = last.GetNumElements() >= 2 ? Text(std::to_string(last[1])) : Text();
    const KnVector<double> starts = ranges.GetStartRangeVector(), ends = ranges.GetEndRangeVector();
    std::string custom;
    // Stops at the shorter of the two vectors, so a start without an end is left out. The ranges 1
    // to 5 and 8 to 12 give "1-5, 8-12".
    for (uint32_t k = 0; k < starts.GetNumElements() && k < ends.GetNumElements(); ++k)
      custom += (k > 0 ? ", " : "") + NumberText(starts[k]) + "-" + NumberText(ends[k]);
    static const char* kJump[] = {"None",
                                  "Jump Model",
                                  "Comparability Ratio",
                                  "Jump Model, Comparability Ratio",
                                  "Jump Model, Standard Analysis",
                                  "Comparability Ratio, Standard Analysis",
                                  "Jump Model, Comparability Ratio, Standard Analysis"};
    const int jump = i(S::NV_JUMP_CR_MODEL);
    // The jump location where the run has a jump or ratio model, the ratio
    // and its variance where it has a ratio model; an unset value (-1) or
    // one the run does not use reads "Not Applicable".
    const bool ratioRun = jump == S::JC_CR || jump == S::JC_JUMP_CR || jump == S::JC_CR_STANDARD ||
                          jump == S::JC_JUMP_CR_STANDARD;
    // Each value has its own test for being set: a location of -1 is unset, a ratio must be above
    // 0, and a variance of 0 is a real value.
    auto applicable = [&](bool used, int id, bool set) { return Text(used && set ? numText(id) : "Not Applicable"); };
    const Text jumpLocation = applicable(jump >= 1 && jump <= 6, S::NV_JUMP_LOCATION, num(S::NV_JUMP_LOCATION) != -1.0);
    const Text ratio = applicable(ratioRun, S::NV_COMPARABILITY_RATIO, num(S::NV_COMPARABILITY_RATIO) > 0.0);
    const Text ratioVariance = applicable(ratioRun, S::NV_CR_VARIANCE, num(S::NV_CR_VARIANCE) >= 0.0);
    auto separator = [](char c) { return c == '.' ? "Period" : c == ',' ? "Comma" : "Unknown"; };
    const int interval = i(S::NV_INTERVAL_INDEX);
    const std::string intervalText = interval == 0   ? "Annual"
                                     : interval == 1 ? "Monthly"
                                     : interval == 2 ? "Daily"
                                                     : "Other: " + str(S::SV_INTERVAL_NAME);
    // The values are matched by position: first the texts up to the pairwise comparison, then the
    // by-variables, then the rest in the row type's order. Nearly all are texts, so two swapped
    // arguments would still compile and show under the wrong heading. The custom ranges all go
    // into the first of the three additional range fields, and the other two are null.
    m_pSources->session_info.AddSessionInfo(
        Text(m_sVersion), Text(str(S::SV_FILE_VERSION)), Text(str(S::SV_INPUT_FILE)),
        Text(heterText), Text(rate), Text(typeText), Text(dependent), Text(count), Text(pop), Text(rateVar), Text(se),
        Text(group), Text(stdPop), Text(GetVariableName(S::KV_INDEPENDENT)), Text(excluded),
        Text(numText(S::NV_SHIFT_DATA_POINTS)), Text(s.GetBool(S::NV_LOG_MODEL) ? "Yes {ln(y) = xb}" : "No {y = xb}"),
        i(S::NV_MIN_KNOTS), i(S::NV_MAX_KNOTS), Text(hudson ? "Hudson's" : "Grid Search"), Text(autocorr),
        Text(numText(S::NV_MIN_OBS_END)), Text(numText(S::NV_MIN_OBS_BETWEEN)),
        Text(numText(S::NV_GRID_POINTS_BETWEEN)), Text(selText), Text(numText(S::NV_PERM_OVERALL_ALPHA)),
        Text(numText(S::NV_NUM_PERMUTATIONS)), Text(early), comparison, Text(compType), Text(pairwise), byVars, delay,
        Text(delayType), Text(aapcType), Text(resamples), Text(ratesPerN), Text(delimText), Text(missingText),
        Text(s.GetBool(S::NV_HAS_COLUMN_HEADERS) ? "Y" : "N"), ranges.GetFullRange(), Text(rangeOne), rangeTwo,
        Text(GetVariableName(S::KV_DELAY)), Text(GetVariableName(S::KV_DELAY_SE)), Text(custom), Text(), Text(),
        Text(jump >= 0 && jump <= 6 ? kJump[jump] : ""), jumpLocation, ratio, ratioVariance, Text(pairAlpha),
        Text(pairPerms),
        Text(s.GetBool(S::NV_MADWD) ? "Min. PPD Allowed = " + numText(S::NV_MADWD_MIN_PPD) : "Not Used"),
        Text(separator(s.GetThousandSeparatorChar())), Text(separator(s.GetDecimalSeparatorChar())),
        Text(intervalText));
  });
}

// ---- report parameters -----------------------------------------------------

void knReportCohort::WorkOutParameters() {
  // Sets the parameters for the report as a whole. Many of the bShow and bModEst values are
  // inverted, with "true" leaving the part out, which is what the hide and modEst helpers produce.
  KnWithCallpath("WorkOutParameters()", kClass, [&] {
    const S& s = Session();
    const knPrintOptions& o = m_rOptions;
    const M& d = *m_pDisplay;
    const OutputDisplayOptions& oo = m_rHandler.GetOutputDisplayOptions();
    auto on = [&](int id) { return oo.GetBool(id); };
    auto hide = [](bool printed) { return TF(!printed); };
    // If model estimates are not printed, all their tables are hidden whatever the display options
    // say.
    auto modEst = [&](int id) { return o.PrintModelEstimates() ? TF(!on(id)) : "true"; };
    const bool log = s.GetBool(S::NV_LOG_MODEL);
    const int sel = s.GetInt(S::NV_MODEL_SELECTION);
    const bool empirical = s.GetInt(S::NV_CI_METHOD) == S::CI_EMPIRICAL_QUANTILE;
    // The values below from the grids are those after the last printed entry;
    // every entry carries its own (Entry_Parameters), which the report uses.
    const bool knots = !o.PrintTrends() || d.GetNumGridRows(M::dgvTrdEstimatedTrendknotsGrid) <= 0;
    // If trends are not printed the test stops before the grid is read, because SetTrendEstimates
    // did not refresh it for this report.
    const bool apc = !o.PrintTrends() || d.GetNumGridRows(M::dgvTrdAPCGrid) <= 0;
    const bool aapc = !o.PrintTrends() || d.GetNumGridRows(M::dgvTrdAAPCGrid) <= 0;
    // A grid without columns would give (0 - 2) / 2 = -1, which the lower limit turns into 0.
    const std::string k = std::to_string(std::max((d.GetNumGridColumns(M::dgvMECovarGrid) - 2) / 2, 0));
    auto header = [&](int col) { return d.GetGridColumnHeaderText(M::dgvDataGrid, col); };
    // The report prints the "~" footnote of the jump grid itself.
    std::string jumpFootnote = Label(M::lblMEJumpModelFootnote1);
    const std::string tilde = std::string("\n") + M::kJumpValueFootnote;
    // The length is compared first because the subtraction is unsigned and would wrap around for a
    // shorter text. The footnote is cut only from the very end, together with its line break.
    if (jumpFootnote.size() >= tilde.size() && jumpFootnote.compare(jumpFootnote.size() - tilde.size(), tilde.size(), tilde) == 0)
      jumpFootnote.resize(jumpFootnote.size() - tilde.size());
    // The inversion is not uniform. bShowSE is "false" only if standard errors are present and
    // their option is on, while bShowCohortRowLabel, bShowColumn2 and bShowColumn3 are "true" when
    // the grid column is visible. Check how a value is formed before adding or changing one.
    m_vParameters = {
        {"Report_Title", m_sTitle},
        {"Report_Title2", "Dummy Title 2"},
        {"bComparisonRun", "true"},
        {"bShowAAPC", TF(!on(OO::OO_DATA_SHOW_APCS))},
        {"bShowSessionInfo", hide(o.PrintSessionParams())},
        {"bShowGraph", hide(o.PrintGraph())},
        {"bShowDataTab", hide(o.PrintData())},
        {"bShowModelEstTabInfo", hide(o.PrintModelEstimates())},
        {"bShowTrendTabInfo", hide(o.PrintTrends())},
        {"bShowPermutations", hide(o.PrintPermTests())},
        {"bShowComparison", hide(o.PrintComparisons())},
        {"bModEstModelStats", modEst(OO::OO_MODEL_SHOW_INFO)},
        {"bModEstJumpModel", TF(!o.PrintJumpModel())},
        {"bModEstCompRatio", TF(!o.PrintJumpModel())},
        {"bModEstEstimateKNs", modEst(OO::OO_MODEL_SHOW_KNOTS)},
        {"bModEstRegCoeff", modEst(OO::OO_MODEL_SHOW_COEFFICIENTS)},
        {"bModEstCovMatrix", modEst(OO::OO_MODEL_SHOW_COVARIANCE)},
        {"bModEstCorrMatrix", modEst(OO::OO_MODEL_SHOW_CORRELATION)},
        {"bTrendsEstKNs", TF(knots)},
        {"bTrendsAPC", TF(apc)},
        {"bTrendsAAPC", TF(aapc)},
        {"sAPC_Footnote", apc ? "" : Label(M::lblTrdAPCFootnote)},
        {"sAAPC_Footnote", aapc ? "" : Label(M::lblTrdAAPCFootnote)},
        {"sComparisonTabTableTitle", Label(M::lblComparisonTestGrid)},
        {"sAPC_Footnote_DataTab", Label(M::lblDataTabFootnote)},
        {"sProgram_Version", "Trendknot - " + m_sVersion},
        {"sJobSubmitted", m_sJob},
        {"bShowBIC", TF(!(sel >= 1 && sel <= 5))},
        {"bShowSE", TF(!(o.GetIsSEPresent() && on(OO::OO_DATA_SHOW_SES)))},
        {"bLogTrans", TF(log)},
        {"bDelayBothRun", TF(m_bDelayBoth && !m_bPairwise)},
        {"bShowCohortRowLabel", TF(d.IsGridColumnVisible(M::dgvDataGrid, 16))},
        {"bShowColumn2", TF(d.IsGridColumnVisible(M::dgvDataGrid, 6))},
        {"bShowColumn3", TF(d.IsGridColumnVisible(M::dgvDataGrid, 11))},
        {"iNumInterceptCols", k},
        {"iNumSlopeCols", k},
        {"sCohort1ObservedYValue", header(1)},
        {"sCohort1ModeledYValue", header(3)},
        {"sCohort2ObservedYValue", header(6)},
        {"sCohort2ModeledYValue", header(8)},
        {"sCohort3ObservedYValue", header(11)},
        {"sCohort3ModeledYValue", header(13)},
        {"sComparabilityGridFootnoteText3", Label(M::lblMECompRatioFootnote3)},
        {"bShowComparabilityGridFootnoteText4", TF(d.IsLabelVisible(M::lblMECompRatioFootnote4))},
        {"sJumpModelFootnoteText1", jumpFootnote},
        {"bModEstGenParamShowFootnote", TF(!log)},
        {"sModEstGenParamFootnoteText1", knGraphTexts::GetSlopeFootnote(s)},
        {"bShowBIC3Col", TF(sel == S::SEL_DATA_DEPENDENT)},
        {"bShowWBICReport", TF(sel != S::SEL_WBIC)},
        {"APCTestStatisticLabel", empirical ? "Test Statistic" : "Test Statistic (t)"},
        {"APCPValueLabel", empirical ? "P-Value" : "Prob > |t|"},
        {"AAPCTestStatisticLabel", empirical ? "Test Statistic" : "Test Statistic ~"},
        {"AAPCPValueLabel", empirical ? "P-Value" : "P-Value ~"},
    };
  });
}
