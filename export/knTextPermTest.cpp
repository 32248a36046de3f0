/*
 * Writes the tables on how models were chosen: permutation tests or information criteria per
 * model, cohort comparisons, the BIC and BIC3 selection, and MADWD results. The methods do not
 * depend on one another; each sets up its own context and file, writes a header, turns records
 * into rows and commits last. Where an entry has several records, the last one supplies the row. A
 * model that failed MADWD shows dashes in the test, criterion and selection tables, and the dashes
 * have to fill exactly the fields they replace.
 */
#include "export/knTextPermTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/KnCallpath.h"
#include "display/knAAPCTools.h"
#include "display/knTableText.h"
#include "export/knExportContext.h"
#include "export/knExportFile.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knTextPermTest";
using ODO = OutputDisplayOptions;
using Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithKnIndex;
using Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithModelIndex;

// The format must contain one conversion for an int. The result is limited to 63 characters, which
// the short formats used here stay well below.
std::string Format(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// "%<width>.<prec>f" with "." whatever the locale: the padded digits.
std::string Fixed(int width, int prec, double value) {
  // The width is a minimum: 2.5 with precision 3 and width 8 becomes "2.500" after three spaces,
  // while a text that is already wide enough is returned whole.
  std::string text = knExportContext::FixedText(prec, value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

}  // namespace

// Model selection 0 stands for permutation tests and decides which of its two tables
// WriteExportFile produces. The choice is fixed here, so an object belongs to the session settings
// it was built under.
knTextPermTest::knTextPermTest(knCalcHandler& handler, bool bComparison)
    : m_rHandler(handler),
      m_bPermTest(handler.GetSession()->GetInt(knSession::NV_MODEL_SELECTION) == 0),
      m_bComparison(bComparison) {}

// Writes a row per permutation test or a row per model, depending on m_bPermTest. Comparisons
// share the file with the cohorts and get a second header for their doubled by-variables.
void knTextPermTest::WriteExportFile(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("WriteTableExportFile(KnIO_File*, const DataExportOptions*)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    const knSession& s = c.session;
    const int selection = s.GetInt(knSession::NV_MODEL_SELECTION);
    const int prec = c.Prec(ODO::OO_MODEL_FSTAT_PREC);
    // Takes how often the by-variables are named: once for cohorts, twice for comparisons. The
    // columns after them are the same in both headers.
    auto header = [&](int repeat) {
      knExportLine line(options);
      for (const std::string& n : c.ByVarNames(repeat)) line.Add(n);
      std::vector<std::string> names;
      if (m_bPermTest) {
        names = {"Test #", "Null Hypothesis", "Alt Hypothesis", "Selected Hypothesis", "Numerator DF",
                 "Denominator DF", "# of Permutations", "P-Value", "Significance level"};
      } else {
        names = {"Model", "# Trendknots", "# Observations", "# Parameters", "D.F.", "SSE"};
        // The criterion columns grow with the selection setting: one for most settings, a BIC3
        // column more for 4 and 6, and two further ones for 6. The row code below repeats these
        // conditions and has to change together with them.
        names.push_back(selection == 2 ? "Modified BIC" : selection == 3 ? "BIC3" : "BIC");
        if (selection == 4 || selection == 6) names.push_back("BIC3");
        if (selection == 6) names.insert(names.end(), {"Weight", "WBIC"});
      }
      for (const std::string& n : names) line.Add(knExportQuoted(n));
      file.Write(line.Take());
    };
    if (options.exportHeaderRow) header(1);
    bool comparisonHeader = false;
    const int minK = c.MinKnots();
    const bool excluded = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    const int numExcluded = s.GetInt(knSession::NV_NUM_EXCLUDED_POINTS);
    // Maps the selection setting to the index that GetBICValue expects, so that the value fits the
    // heading chosen above: 3 gives 1 for BIC3, 2 gives 3 for Modified BIC, and the rest give 0.
    const int type = selection == 3 ? 1 : selection == 2 ? 3 : 0;
    for (int i = 0; i < c.GetNumEntries(); ++i) {
      const KnVector<knCalcData*>& records = c.GetRecords(i);
      if (records.GetNumElements() == 0) continue;
      const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
      const bool comparison = records.GetNumElements() > 1;
      // The second header is written once, ahead of the first comparison. This relies on cohorts
      // coming before comparisons; a cohort after it would stand under the wrong columns.
      if (comparison && !comparisonHeader) {
        if (options.exportHeaderRow) header(2);
        comparisonHeader = true;
      }
      const std::vector<std::string> byVars = c.ByVarFields(c.GetCodes(i));
      if (m_bPermTest) {
        // The last test of a comparison record is the comparison of the two cohorts itself, which
        // WriteComparisonExportFile reports. With four tests, a comparison gets rows 0 to 2 here.
        const int tests = record.GetNumFTests() - (comparison ? 1 : 0);
        for (int t = 0; t < tests; ++t) {
          const knFTest& f = record.GetFTest(t);
          knExportLine line(options);
          for (const std::string& b : byVars) line.Add(b);
          // The alternative is chosen when the p-value is strictly below alpha. With null 0,
          // alternative 3 and alpha 0.05, a p-value of 0.012 gives 3, while exactly 0.05 stays at
          // 0.
          const int chosen = f.GetPermPVal() < f.GetAlpha() ? f.GetAltNumKN() : f.GetNullNumKN();
          line.Add(Format("%d", t)).Add(Format("%d", f.GetNullNumKN())).Add(Format("%d", f.GetAltNumKN()));
          // One failed model of the pair is enough to void the test. The test number and both
          // hypotheses are already in the row, and the six dashes fill the remaining columns.
          if (IsMADWDModelFailedWithKnIndex(s, &record, f.GetNullNumKN()) ||
              IsMADWDModelFailedWithKnIndex(s, &record, f.GetAltNumKN())) {
            for (int k = 0; k < 6; ++k) line.Add("-");
          } else {
            line.Add(Format("%d", chosen));
            line.Add(Format("%4d", f.GetStandardDegFdmNum())).Add(Format("%4d", f.GetDegFdmDenom()));
            line.Add(Format("%4d", f.GetNumPerm()));
            line.Add(Fixed(16, prec, f.GetPermPVal())).Add(Fixed(16, prec, f.GetAlpha()));
          }
          file.Write(line.Take());
        }
      } else {
        const bool good = record.GetIsThisAGoodCohort();
        for (int m = 0; m < record.GetNumModels(); ++m) {
          const knTable& model = record.GetModel(m);
          const bool failed = IsMADWDModelFailedWithModelIndex(s, &record, m);
          knExportLine line(options);
          for (const std::string& b : byVars) line.Add(b);
          line.Add(Format("%d", m + 1));
          // For a failed model the number of trendknots is derived from its position: the third
          // model with minK 1 gives 2 + 1 = 3. Otherwise the model reports it.
          line.Add(Format("%d", failed ? m + minK : static_cast<int>(model.GetNumTrendknots())));
          // Adjusts the count to the points that were used. With 30 observations and 4 excluded, a
          // good cohort shows 26, or 24 in a jump or comparability run. A good comparison loses
          // the excluded points of both cohorts and shows 22; a bad one shows twice the count, 60.
          int obs = model.GetNObs();
          if (good && !comparison && excluded) {
            obs -= numExcluded;
            if (record.IsCohortJumpRun() || record.IsCohortComparabilityRun()) obs -= 2;
          } else if (good && comparison) {
            obs -= 2 * numExcluded;
          } else if (!good && comparison) {
            obs *= 2;
          }
          line.Add(Format("%d", obs));
          if (failed) {
            // The dashes cover the columns from "# Parameters" on: four at the least, five for
            // setting 4 and seven for setting 6, matching the header.
            int fields = 4 + ((selection == 4 || selection == 6) ? 1 : 0) + (selection == 6 ? 2 : 0);
            for (int k = 0; k < fields; ++k) line.Add("-");
          } else {
            line.Add(Format("%d", model.GetNParm())).Add(Format("%d", model.GetDF()));
            line.Add(Fixed(16, prec, model.GetSSE())).Add(Fixed(16, prec, model.GetBICValue(type)));
            if (selection == 4 || selection == 6) line.Add(Fixed(16, prec, model.GetBICValue(1)));
            // Index 4 fills the "Weight" column and index 2 the "WBIC" column; the order follows
            // the header, not the indexes.
            if (selection == 6) line.Add(Fixed(16, prec, model.GetBICValue(4))).Add(Fixed(16, prec, model.GetBICValue(2)));
          }
          file.Write(line.Take());
        }
      }
    }
    c.ReleaseRecords();
    file.Commit();
  });
}

// Writes a row per compared pair of cohorts, taken from the pair's final test. Pairs without a
// usable result are left out, so the file can have fewer rows than there are comparisons.
void knTextPermTest::WriteComparisonExportFile(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("WriteComparisonExportFile(KnIO_File*, constDataExportOptions*)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    const knSession& s = c.session;
    if (options.exportHeaderRow) {
      knExportLine line(options);
      for (const char* n : {"Cohort 1", "Cohort 2", "Kmax", "Numerator Degrees of Freedom",
                            "Denominator Degrees of Freedom", "# of Permutations", "P-Value", "Significance Level"})
        line.Add(knExportQuoted(n));
      line.Add(knExportQuoted(s.GetInt(knSession::NV_COMPARISON_TYPE) == 1 ? "Coincidence" : "Parallelism"));
      file.Write(line.Take());
    }
    knCombos& combos = m_rHandler.GetCombosToUpdate();
    const bool numeric = options.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS;
    // The entries of the comparisons follow those of the base cohorts. With 10 base cohorts, pair
    // 2 is found at entry 12.
    const int base = m_rHandler.GetNumBaseCohorts();
    // Gathers the rows as text of their own, so they can be written after the records have been
    // released.
    std::string rows;
    for (int p = 0; p < combos.GetNumComparisons(); ++p) {
      const KnVector<int32_t> pair = combos.GetComparison(p);
      if (pair.GetNumElements() < 2) continue;
      const KnVector<knCalcData*>& records = c.GetRecords(base + p);
      if (records.GetNumElements() == 0) continue;
      const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
      // The test count has to be checked before the last test is fetched, because a count of 0
      // would lead to index -1.
      if (!record.GetIsThisAGoodCohort() || record.GetNumFTests() == 0) continue;
      const std::string a = combos.GetLabel(pair.GetElement(0), &s, numeric);
      const std::string b = combos.GetLabel(pair.GetElement(1), &s, numeric);
      const knFTest& f = record.GetFTest(record.GetNumFTests() - 1);
      knExportLine line(options);
      line.Add(c.quote + a + c.quote).Add(c.quote + b + c.quote);
      char text[64];
      std::snprintf(text, sizeof text, "%d Trendknot(s) ", static_cast<int>(f.GetNullNumKN()));
      line.Add(text);
      line.Add(Format("%14d", f.GetStandardDegFdmNum())).Add(Format("%14d", f.GetDegFdmDenom()));
      line.Add(Format("%14d", f.GetNumPerm()));
      std::snprintf(text, sizeof text, "%14f", f.GetPermPVal());
      line.Add(text);
      std::snprintf(text, sizeof text, "%14f", f.GetAlpha());
      line.Add(text);
      // The wording refers to the null hypothesis named in the last heading: a record marked
      // parallel means that it was not rejected.
      line.Add(record.IsComparisonParallel() ? "Failed to reject" : "Rejected");
      rows += line.Take();
    }
    c.ReleaseRecords();
    file.Write(rows);
    file.Commit();
  });
}

// Shows how BIC and BIC3 were weighed against each other to reach the final model. Eight fields
// follow the by-variables in each row, whichever branch below fills them.
void knTextPermTest::WriteSelectionResultsExportFile(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("WriteSelectionResultsExportFile(KnIO_File*, const DataExportOptions*)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    const knSession& s = c.session;
    const int prec = c.Prec(ODO::OO_MODEL_FSTAT_PREC);
    const bool numeric = options.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS;
    if (options.exportHeaderRow) {
      // The limits shown in the headings come from the first entry and stay 0 when there are no
      // entries. The rows test against the limits of their own record, so the headings suit
      // outputs with the same limits throughout.
      double threshold = 0, dValue = 0;
      if (c.GetNumEntries() > 0) {
        const KnVector<knCalcData*>& records = c.GetRecords(0);
        const knCalcData& first = *records.GetElement(records.GetNumElements() - 1);
        threshold = first.GetSelectedModelThreshold();
        dValue = first.GetSelectedModelDValue();
      }
      knExportLine line(options);
      for (const std::string& n : c.ByVarNames(1)) line.Add(n);
      for (const std::string& n :
           {std::string("BIC Selected Model"), std::string("BIC3 Selected Model"), std::string("Delta BIC"),
            std::string("Delta BIC3"), "maxDelta <= " + std::to_string(static_cast<int>(threshold)),
            "diffDelta > " + std::to_string(static_cast<int>(dValue)), std::string("Chosen Method"),
            std::string("Final Selected Model")})
        line.Add(knExportQuoted(n));
      file.Write(line.Take());
    }
    // Answers 1 or 0 when by-variables are exported as numbers, else Yes or No in the context's
    // quotes, which keeps a numeric export free of words.
    auto yesNo = [&](bool b) { return numeric ? Format("%4d", b ? 1 : 0) : c.quote + (b ? "Yes" : "No") + c.quote; };
    for (int i = 0; i < c.GetNumEntries(); ++i) {
      const KnVector<knCalcData*>& records = c.GetRecords(i);
      const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
      knExportLine line(options);
      for (const std::string& b : c.ByVarFields(c.GetCodes(i))) line.Add(b);
      // A bad cohort gets the missing text and a failed final model gets dashes, so a reader can
      // tell the two apart. Both fill all eight columns.
      if (!record.GetIsThisAGoodCohort()) {
        for (int k = 0; k < 8; ++k) line.Add(c.missing);
      } else if (IsMADWDModelFailedWithKnIndex(s, &record, record.GetBestFit())) {
        for (int k = 0; k < 8; ++k) line.Add("-");
      } else {
        const double bic = record.GetSelectedModelBICDelta(), bic3 = record.GetSelectedModelBIC3Delta();
        // The order of the two deltas does not matter to the tests. With deltas 1.5 and 4, a
        // threshold of 3 and a difference limit of 2, the first answer is No because 4 exceeds 3,
        // and the second is Yes because 2.5 exceeds 2.
        const double high = std::max(bic, bic3), low = std::min(bic, bic3);
        line.Add(Format("%4d", record.GetSelectedModelBICBestKNNum()));
        line.Add(Format("%4d", record.GetSelectedModelBIC3BestKNNum()));
        line.Add(Fixed(16, prec, bic)).Add(Fixed(16, prec, bic3));
        line.Add(yesNo(high <= record.GetSelectedModelThreshold()));
        line.Add(yesNo(high - low > record.GetSelectedModelDValue()));
        const int test = record.GetSelectedModelSelTest();
        // Code 3 means that BIC3 decided; any other code is reported as BIC.
        if (test == 3) line.Add(numeric ? Format("%4d", 3) : c.quote + "BIC3" + c.quote);
        else line.Add(numeric ? Format("%4d", 1) : c.quote + "BIC" + c.quote);
        line.Add(Format("%4d", record.GetBestFit()));
      }
      file.Write(line.Take());
    }
    file.Commit();
  });
}

// Writes a row per tested pair of neighbouring segments, with both APCs, their difference and the
// verdict. Entries without results add no rows.
void knTextPermTest::WriteMADWDResultsExportFile(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("WriteMADWDResultsExportFile(KnIO_File*, constDataExportOptions*)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    const knSession& s = c.session;
    const bool numeric = options.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS;
    // Stands on both sides of a heading or cohort value: a double quote for quoted labels, a space
    // for the other formats.
    const std::string enclose = options.GetByVariableFormat() == DataExportOptions::BYVAR_QUOTED_LABELS ? "\"" : " ";
    {
      // This header does not depend on exportHeaderRow, unlike those of the other tables here.
      knExportLine line(options, true);
      for (const char* n : {"Cohort", "Model #", "Number of Trendknots", "APC Range Segment 1", "APC Value Segment 1",
                            "APC Range Segment 2", "APC Value Segment 2", "APC Difference",
                            "MADWD Minimum Percentage Points Difference (PPD) Allowed", "MADWD Result"})
        line.Add(enclose + n + enclose);
      file.Write(line.Take());
    }
    const int xPrec = c.Prec(ODO::OO_DATA_X_PREC), prec = c.Prec(ODO::OO_MADWD_PREC);
    const int minK = c.MinKnots();
    const double minPPD = s.GetDouble(knSession::NV_MADWD_MIN_PPD);
    auto number = [&](int p, double v) { return c.Number(14, p, v); };
    for (int i = 0; i < c.GetNumEntries(); ++i) {
      const KnVector<knCalcData*>& records = c.GetRecords(i);
      if (records.GetNumElements() == 0) continue;
      const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
      std::string cohort;
      // The by-variable values without the labels' own quotes.
      knExportContext plain(c);
      plain.quote.clear();
      for (const std::string& v : plain.ByVarFields(c.GetCodes(i))) cohort += enclose + v + enclose;
      const knCalcData::DoubleRows& results = record.GetMADWDResults();
      for (uint32_t r = 0; r < results.GetNumElements(); ++r) {
        const KnVector<double>& e = results.GetElement(r);
        // Elements 0 to 4 are read below, so a shorter row is passed over.
        if (e.GetNumElements() < 5) continue;
        // The engine stores the tested model's number of trendknots.
        const int trendknots = static_cast<int>(e.GetElement(0));
        // Turns the number of trendknots into a model index. With minK 1 and 3 trendknots the
        // index is 2, shown as model "#3", and adding minK again gives back the 3.
        const int index = trendknots - minK;
        knExportLine line(options, true);
        line.Add(cohort);
        line.Add("#" + std::to_string(index + 1));
        line.Add(std::to_string(index + minK) + (numeric ? "" : " trendknot(s)"));
        // Expects a segment number counted from 1 and adds a range and an APC. An index or segment
        // outside the record still adds two missing fields, so the columns after it do not shift.
        auto segment = [&](int seg) {
          if (index < 0 || index >= record.GetNumModels() || seg < 1 ||
              seg > static_cast<int>(record.GetModel(index).GetNumLineSegments())) {
            line.Add(c.missing).Add(c.missing);
            return;
          }
          const knLineSegment& ls = record.GetModel(index).GetLineSegment(static_cast<uint32_t>(seg - 1));
          line.Add(number(xPrec, ls.GetRange().GetStart()) + "-" + number(xPrec, ls.GetRange().GetEnd()));
          line.Add(number(prec, ls.GetAPC().GetValue()));
        };
        // Entries hold the later segment, then the earlier one.
        segment(static_cast<int>(e.GetElement(2)));
        segment(static_cast<int>(e.GetElement(1)));
        line.Add(number(prec, e.GetElement(3)));
        line.Add(number(prec, minPPD));
        // Any value other than zero in the last element counts as passed. The result is written as
        // 1 or 0 when by-variables are exported as numbers.
        line.Add(numeric ? (e.GetElement(4) != 0.0 ? "1" : "0") : (e.GetElement(4) != 0.0 ? "Pass" : "Fail"));
        file.Write(line.Take());
      }
    }
    c.ReleaseRecords();
    file.Commit();
  });
}
