/*
 * Writes an output's observed and fitted points as rows of text, either with the models stacked in
 * one column or with a set of columns per number of trendknots. Write reads the settings once into
 * a Layout, lets one of its two row writers fill the file and commits last. Both row writers hand
 * ForEntriesInOrder a pair of callbacks: the first builds an entry's text from its records, the
 * second puts that text into the file and keeps track of the header. Flag and APC texts come from
 * one shared helper, so both layouts mark trendknots alike. The records are released after the
 * loop, when no row refers to them any more.
 */
#include "export/knTextData.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/KnCallpath.h"
#include "display/knAAPCTools.h"
#include "export/knExportContext.h"
#include "export/knExportFile.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knTextData";
constexpr double kOutputSEIntroduced = 4.03;
// This value and the next mark an absent number in a graph matrix. They are compared exactly, so
// matrix values must reach the tests below unrounded.
constexpr double kNoValue = -9999.0;
constexpr double kMissing = -1e30;
using ODO = OutputDisplayOptions;
using Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithModelIndex;

// Holds the session and option settings that shape both header and rows, read once so that the two
// agree throughout a file. The context is kept by reference and must outlive the layout.
struct Layout {
  knExportContext& c;
  bool seFlag;
  bool showSE, showAPC, showFlags, showBest, oneColumn, log, pairwiseRun, excluded, jump;
  int minK, maxK, xPrec, yPrec, sePrec, apcPrec, firstIncluded, lastIncluded;
  double slopeAlpha;

  Layout(knExportContext& ctx, bool bSE) : c(ctx), seFlag(bSE) {
    const knSession& s = c.session;
    const DataExportOptions& o = c.options;
    // Standard errors need both the output's stored values, reported by bSE, and the display
    // option. The one-column layout writes them; the separate columns have no place for them.
    showSE = seFlag && c.Show(ODO::OO_DATA_SHOW_SES);
    showAPC = c.Show(ODO::OO_DATA_SHOW_APCS);
    showFlags = !o.removeTrendknotFlags;
    showBest = !o.removeBestModelFlags && s.GetInt(knSession::NV_NUM_PERMUTATIONS) > 1;
    // Exporting the best fit alone forces one column, because the separate layout reserves columns
    // for the whole range from minK to maxK.
    oneColumn = o.modelsInSameColumn || o.GetExportBestFitOnly();
    log = s.GetBool(knSession::NV_LOG_MODEL);
    pairwiseRun = s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
    excluded = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    jump = s.GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
    minK = s.GetInt(knSession::NV_MIN_KNOTS);
    maxK = s.GetInt(knSession::NV_MAX_KNOTS);
    xPrec = c.Prec(ODO::OO_DATA_X_PREC);
    yPrec = c.Prec(ODO::OO_DATA_Y_PREC);
    sePrec = c.Prec(ODO::OO_DATA_SE_PREC);
    apcPrec = c.Prec(ODO::OO_DATA_APC_PREC);
    firstIncluded = s.GetInt(knSession::NV_FIRST_INCLUDED_INDEX);
    lastIncluded = s.GetInt(knSession::NV_LAST_INCLUDED_INDEX);
    slopeAlpha = s.GetDouble(knSession::NV_APC_SIG_LEVEL);
  }

  // The delay variable's name wins over a calculated response, and the dependent variable's own
  // name is the last choice. A type outside 0 to 5 reads "Other", which keeps the table index in
  // range.
  std::string ResponseName() const {
    const knSession& s = c.session;
    if (s.GetInt(knSession::NV_DELAY_MODE) == 1) return s.GetKNVar(knSession::KV_DELAY).GetName();
    if (s.GetBool(knSession::NV_DEPVAR_CALCULATED)) {
      static const char* kTypes[] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
      const int type = s.GetInt(knSession::NV_DEPVAR_TYPE);
      return type >= 0 && type <= 5 ? kTypes[type] : "Other";
    }
    return s.GetKNVar(knSession::KV_DEPENDENT).GetName();
  }

  // GetColumnHeader: iModel is the model of a one-column block, iBest the
  // final selected number of trendknots, iGroups the result groups.
  // typeColumn: the rows start with the comparison type; byVarSets: the
  // by-variables are named once or twice (both cohorts of a comparison);
  // cohortColumn: the rows name the cohort of a comparison.
  std::string Header(int byVarSets, bool cohortColumn, bool typeColumn, int iModel, int iBest, int iGroups) const {
    // Headings and row fields are matched by position alone, so the names added here must follow
    // the order and the show flags that OneModelColumn and SeparateColumns use for their rows.
    knExportLine line(c.options);
    auto add = [&](const std::string& n) { line.Add(knExportQuoted(n)); };
    const bool headers = c.options.outputByGroupHeaders;
    if (typeColumn) add("Comparison");
    for (const std::string& n : c.ByVarNames(byVarSets)) line.Add(n);
    if (cohortColumn) add("Cohort ID");
    add(c.session.GetKNVar(knSession::KV_INDEPENDENT).GetName());
    // With minK 0, maxK 2 and flags and APCs shown, a group in separate columns takes 1 + 3 * 3 =
    // 10 headings, and four groups take 40.
    for (int g = 0; g < iGroups; ++g) {
      add(ResponseName());
      if (oneColumn && !headers) {
        add("Model");
        if (showSE) add("Standard Error");
        if (showFlags) add("Flag");
        if (showAPC) add(log ? "APC" : "Slope");
        add("Trendknots");
      } else if (oneColumn) {
        // A block with its own header names its model here, so its rows carry no model number.
        // With minK 1 and iModel 2 the heading is "KN3", or "KN3^" when 3 is also the final number
        // and the mark is shown.
        const int k = minK + iModel;
        add("KN" + std::to_string(k) + (k == iBest && showBest ? "^" : ""));
        if (showSE) add("Standard Error");
        if (showFlags) add("Flag" + std::to_string(k));
        if (showAPC) add("APC" + std::to_string(k));
      } else {
        for (int k = minK; k <= maxK; ++k) {
          // The "^" needs a header per entry. Under one header for the file the final number can
          // differ from entry to entry, so it goes into the "Final Selected Model" column instead.
          add("KN" + std::to_string(k) + (headers && showBest && k == iBest ? "^" : ""));
          if (showFlags) add("Flag" + std::to_string(k));
          if (showAPC) add("APC" + std::to_string(k));
        }
      }
    }
    if (!headers && showBest) add("Final Selected Model");
    return line.Take();
  }

  // A log model reports the segment's APC with the segment's own significance; any other model
  // reports the slope, tested at slopeAlpha. The "*" is part of the field's text, so a significant
  // value is not a plain number in the file.
  std::string Apc(const knLineSegment& ls) const {
    if (log) return c.Number(19, apcPrec, ls.GetAPC().GetValue()) + (ls.IsAPCSignificant() ? "*" : "");
    return c.Number(19, apcPrec, ls.GetSlope().GetBHat()) + (ls.IsSlopeSignificant(slopeAlpha) ? "*" : "");
  }

  // Takes a zero-based row of the graph matrix. With firstIncluded 2 and lastIncluded 9, rows 3 to
  // 10 are kept and the others count as excluded; a jump model moves the upper end to row 12.
  bool ExcludedRow(int r) const {
    return excluded && (r > lastIncluded + 1 + (jump ? 2 : 0) || r < firstIncluded + 1);
  }

  // Flag and APC texts of every graph-matrix row of a model.
  void FlagsAndApcs(const knCalcData& record, const knTable& model, bool failed, std::vector<std::string>& flags,
                    std::vector<std::string>& apcs) const {
    // Sizes both lists to the matrix before anything else, because the callers index them by row
    // even for a failed model. Rows that get neither text below keep the missing text.
    const kn::Matrix& gm = model.GetGraphMatrix();
    flags.assign(static_cast<size_t>(gm.Nrows()), failed ? "-" : c.missing);
    apcs.assign(static_cast<size_t>(gm.Nrows()), failed ? "-" : c.missing);
    if (failed) return;
    // Counts the trendknots met so far and thereby indexes the current segment. With trendknots at
    // 1990 and 2000, row 1985 takes segment 0, row 1990 becomes "Trendknot 1" without an APC, and
    // row 1995 takes segment 1.
    uint32_t passed = 0;
    for (int r = 0; r < gm.Nrows(); ++r) {
      const double x = gm(r + 1, 1);
      // The match is exact and tests just the next trendknot, so the trendknots must occur among
      // the rows in their own order; one that is not met would hold back the flags of those after
      // it.
      const bool knotRow = passed < model.GetNumTrendknots() && x == model.GetTrendknot(passed).GetValue();
      if (knotRow) {
        ++passed;
        flags[static_cast<size_t>(r)] = "Trendknot " + std::to_string(passed);
      } else if (record.GetIsThisAGoodCohort() && passed < model.GetNumLineSegments() && !ExcludedRow(r)) {
        apcs[static_cast<size_t>(r)] = Apc(model.GetLineSegment(passed));
      }
    }
  }

  // Yields a list of one field, so a caller can use an empty list when the run has no type column.
  // The codes are 0 for a cohort alone, 1 for parallel and 2 for coincident, the latter when the
  // session's comparison type is 1.
  std::vector<std::string> ComparisonType(bool comparison) const {
    static const char* kNames[] = {"No Comparison", "Parallel", "Coincident"};
    const int type = comparison ? (c.session.GetInt(knSession::NV_COMPARISON_TYPE) == 1 ? 2 : 1) : 0;
    const bool numeric = c.options.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS;
    return {c.quote + (numeric ? std::to_string(type) : std::string(kNames[type])) + c.quote};
  }

  // Stacks the models of an entry below one another, one row per graph-matrix row. With by-group
  // headers a header precedes each model's block; otherwise the first header that reaches the file
  // serves all entries.
  void OneModelColumn(knExportFile& file) {
    KnWithCallpath("writeOneModelColumn()", kClass, [&] {
      const DataExportOptions& o = c.options;
      const bool headers = o.outputByGroupHeaders;
      const bool numeric = o.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS;
      const std::string cohortOne = c.quote + (numeric ? "0" : "Cohort One") + c.quote;
      const std::string cohortTwo = c.quote + (numeric ? "1" : "Cohort Two") + c.quote;
      bool headed = false;
      c.ForEntriesInOrder(
          [&](int i, knExportContext::EntryText& out) {
            const KnVector<knCalcData*>& records = c.GetRecords(i);
            if (records.GetNumElements() == 0) return;
            // The last record stands for the entry: the cohort itself when it is alone, the
            // comparison when there are several.
            const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
            const bool good = record.GetIsThisAGoodCohort();
            if (!good && !o.GetExportBadCohorts()) return;
            const bool comparison = records.GetNumElements() > 1;
            out.counts = true;
            // Every row of a pairwise run carries its comparison type. One
            // header for the file names a comparison's columns; a cohort's
            // rows leave the second cohort's fields missing under it.
            const bool padded = pairwiseRun && !headers && !comparison;
            // Prepared for each exported entry, since the first one to be written is not known
            // here; the writing callback uses one and drops the rest.
            if (o.exportHeaderRow && !headers)
              out.head = Header(comparison || pairwiseRun ? 2 : 1, comparison || pairwiseRun, pairwiseRun, 0,
                                record.GetBestFit(), 1);
            const std::vector<std::string> byVars = c.ByVarFields(c.GetCodes(i));
            const std::vector<std::string> comparisonType = pairwiseRun ? ComparisonType(comparison) : std::vector<std::string>();
            const int bestIndex = knExportContext::FinalModelIndex(record);
            // The index can be negative when there is no final model, so it is tested before the
            // lookup.
            const bool bestFailed = bestIndex >= 0 && IsMADWDModelFailedWithModelIndex(c.session, &record, bestIndex);
            std::string& text = out.body;
            knExportLine line(o);
            std::vector<std::string> flags, apcs;
            for (int m = 0; m < record.GetNumModels(); ++m) {
              // The filter applies to good cohorts with more than one permutation. A bad cohort
              // that is exported at all still writes all its models.
              if (o.GetExportBestFitOnly() && c.session.GetInt(knSession::NV_NUM_PERMUTATIONS) > 1 && good &&
                  m != bestIndex)
                continue;
              // Block headers go into the body and not into out.head, so the once-per-file rule of
              // the writing callback does not touch them.
              if (headers && o.exportHeaderRow) text += Header(comparison ? 2 : 1, comparison, pairwiseRun, m, record.GetBestFit(), 1);
              const knTable& model = record.GetModel(m);
              const bool failed = IsMADWDModelFailedWithModelIndex(c.session, &record, m);
              FlagsAndApcs(record, model, failed, flags, apcs);
              const kn::Matrix& gm = model.GetGraphMatrix();
              const std::string models = good ? std::to_string(int64_t{minK} + m) : c.missing;
              const std::string best = !good ? c.missing : bestFailed ? "-" : std::to_string(record.GetBestFit());
              bool second = false;
              for (int r = 0; r < gm.Nrows(); ++r) {
                for (const std::string& f : comparisonType) line.Add(f);
                for (const std::string& f : byVars) line.Add(f);
                // Fills the second cohort's by-variables and the cohort ID, hence one field more
                // than there are by-variables: two by-variables give three missing fields.
                if (padded)
                  for (size_t f = 0; f <= byVars.size(); ++f) line.Add(c.missing);
                const double x = gm(r + 1, 1);
                if (comparison) {
                  // The second cohort begins where x falls below the row before it: in 1990, 1995,
                  // 2000, 1990 the fourth row switches over, and the switch holds for the rest of
                  // the model. Row 0 has no predecessor, and matrix rows count from 1.
                  if (r > 0 && x < gm(r, 1)) second = true;
                  line.Add(second ? cohortTwo : cohortOne);
                }
                auto number = [&](double v, int prec) {
                  line.AddWith([&](std::string& text) { c.AppendNumber(text, prec, v); });
                };
                auto value = [&](double v, int prec) {
                  if (v == kNoValue || v == kMissing) line.Add(c.missing);
                  else number(v, prec);
                };
                if (x == kNoValue) line.Add(c.missing);
                else number(x, xPrec);
                value(gm(r + 1, 2), yPrec);
                const double fit = gm.Ncols() >= 3 ? gm(r + 1, 3) : kNoValue;
                // Failure is tested first, so a failed model shows "-" even in excluded rows or in
                // a bad cohort. The observed value above is written in either case.
                if (failed) line.Add("-");
                else if (!good || fit == kNoValue || ExcludedRow(r)) line.Add(c.missing);
                else number(fit, yPrec);
                if (showSE) {
                  if (gm.Ncols() >= 4) value(gm(r + 1, 4), sePrec);
                  else line.Add(c.missing);
                }
                if (showFlags) line.Add(flags[static_cast<size_t>(r)]);
                if (showAPC) line.Add(apcs[static_cast<size_t>(r)]);
                if (!headers) {
                  line.Add(models);
                  if (showBest) line.Add(best);
                }
                line.AppendTo(text);
              }
            }
          },
          [&](int, const knExportContext::EntryText& out) {
            if (!out.counts) return;
            // The text arrives in entry order, so the header stands above the first rows written,
            // and entries without a head leave the flag alone.
            if (!out.head.empty() && !headed) {
              file.Write(out.head);
              headed = true;
            }
            file.Write(out.body);
          });
      c.ReleaseRecords();
    });
  }

  // Puts one row per distinct x and spreads groups and models over columns. An entry is first laid
  // out in a grid of texts, because the models have rows at different x values.
  void SeparateColumns(knExportFile& file) {
    KnWithCallpath("writeSeparateColumns()", kClass, [&] {
      const DataExportOptions& o = c.options;
      const bool headers = o.outputByGroupHeaders;
      const int perGroup = maxK - minK + 1;
      const bool parallel = c.session.GetInt(knSession::NV_COMPARISON_TYPE) == 0;
      // One header for the whole file of a pairwise run names a
      // comparison's columns: both cohorts' by-variables and a group per
      // record (the two cohorts, their comparison and, when parallel, its
      // second cohort's part). A cohort's rows leave the further fields
      // missing.
      const bool padded = pairwiseRun && !headers;
      const size_t comparisonGroups = parallel ? 4 : 3;
      bool headed = false;
      c.ForEntriesInOrder([&](int i, knExportContext::EntryText& out) {
        const KnVector<knCalcData*>& records = c.GetRecords(i);
        const int n = static_cast<int>(records.GetNumElements());
        if (n == 0) return;
        out.counts = true;
        const knCalcData& last = *records.GetElement(static_cast<uint32_t>(n - 1));
        const bool comparison = n > 1;
        // Groups: each record, and for a parallel comparison the second
        // cohort's part of the last record (from its first decreasing x).
        struct Group {
          const knCalcData* record;
          bool secondPart;
        };
        std::vector<Group> groups;
        // Each group points to a record and does not copy it, so the records must stay loaded
        // until the entry's text is complete.
        for (int r = 0; r < n; ++r) groups.push_back({records.GetElement(static_cast<uint32_t>(r)), false});
        if (parallel && comparison) groups.push_back({&last, true});
        // Returns the zero-based row where x first decreases, or the row count when it does not.
        // For x values 1, 2, 3, 1, 2 the result is 3.
        auto split = [](const kn::Matrix& gm) {
          for (int r = 1; r < gm.Nrows(); ++r)
            if (gm(r + 1, 1) < gm(r, 1)) return r;
          return gm.Nrows();
        };
        std::vector<double> xs;
        for (const Group& g : groups)
          for (int m = 0; m < g.record->GetNumModels(); ++m) {
            const kn::Matrix& gm = g.record->GetModel(m).GetGraphMatrix();
            for (int r = 0; r < gm.Nrows(); ++r) xs.push_back(gm(r + 1, 1));
          }
        // Collects the x values of all groups and models, trendknots between observations
        // included. Sorting and removing exact duplicates gives the grid its rows and allows the
        // forward search below.
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        // The groups written: with a header per entry its good records';
        // under one header for the file every group keeps its columns, a
        // record that is not a good cohort leaving them missing.
        std::vector<int> shownGroups;
        for (size_t g = 0; g < groups.size(); ++g)
          if (!headers || groups[g].record->GetIsThisAGoodCohort()) shownGroups.push_back(static_cast<int>(g));
        // Keeps the columns under a single header aligned. A lone cohort in a parallel pairwise
        // run has one group but gets four slots, and the three unused ones stay missing.
        const size_t slots = padded ? std::max(comparisonGroups, shownGroups.size()) : shownGroups.size();
        if (o.exportHeaderRow)
          out.head = Header(comparison || padded ? 2 : 1, false, false, 0, last.GetBestFit(),
                            headers ? static_cast<int>(shownGroups.size()) : padded ? static_cast<int>(slots) : 1);
        // cells[row][column]: per group observed, then per model modelled,
        // flag and APC.
        const int width = 1 + perGroup * 3;
        // Flag and APC cells are reserved even when they are not shown; the row loop leaves them
        // out. With three models per group the width is 10, so the fitted value of model 1 in
        // group 1, both counted from 0, is at 10 + 1 + 3 = 14.
        std::vector<std::vector<std::string>> cells(xs.size(), std::vector<std::string>(slots * width, c.missing));
        for (size_t gi = 0; gi < shownGroups.size(); ++gi) {
          const Group& g = groups[static_cast<size_t>(shownGroups[gi])];
          const knCalcData& record = *g.record;
          if (!record.GetIsThisAGoodCohort()) continue;
          // The second bound keeps a model beyond maxK from running into the next group's cells.
          for (int m = 0; m < record.GetNumModels() && m < perGroup; ++m) {
            const knTable& model = record.GetModel(m);
            const bool failed = IsMADWDModelFailedWithModelIndex(c.session, &record, m);
            std::vector<std::string> flags, apcs;
            FlagsAndApcs(record, model, failed, flags, apcs);
            const kn::Matrix& gm = model.GetGraphMatrix();
            const int cut = split(gm);
            const int from = g.secondPart ? cut : 0;
            // In a parallel comparison the last record is shared by two groups: the first takes
            // the rows before the cut, the second those from the cut on. The other records are
            // taken whole.
            const int to = g.secondPart || (parallel && comparison && g.record == &last) ? (g.secondPart ? gm.Nrows() : cut) : gm.Nrows();
            size_t at = 0;
            for (int r = from; r < to; ++r) {
              // The position in xs moves forward across the model's rows and does not return,
              // which relies on x ascending between from and to.
              const double x = gm(r + 1, 1);
              while (at < xs.size() && xs[at] < x) ++at;
              if (at >= xs.size() || xs[at] != x) continue;
              std::vector<std::string>& row = cells[at];
              const size_t base = gi * width;
              const double obs = gm(r + 1, 2);
              // The models of a group write the same observed cell. An absent value is skipped, so
              // it cannot wipe out what another model put there.
              if (obs != kNoValue && obs != kMissing) row[base] = c.Number(20, yPrec, obs);
              const double fit = gm.Ncols() >= 3 ? gm(r + 1, 3) : kNoValue;
              const size_t col = base + 1 + static_cast<size_t>(m) * 3;
              row[col] = failed ? "-" : fit == kNoValue ? c.missing : c.Number(20, yPrec, fit);
              row[col + 1] = flags[static_cast<size_t>(r)];
              row[col + 2] = apcs[static_cast<size_t>(r)];
            }
          }
        }
        const std::vector<std::string> byVars = c.ByVarFields(c.GetCodes(i));
        const int bestIndex = knExportContext::FinalModelIndex(last);
        const bool bestFailed = bestIndex >= 0 && IsMADWDModelFailedWithModelIndex(c.session, &last, bestIndex);
        std::string& text = out.body;
        knExportLine line(o);
        for (size_t r = 0; r < xs.size(); ++r) {
          for (const std::string& f : byVars) line.Add(f);
          // This layout has no cohort ID column, so the padding is exactly the second cohort's
          // by-variables.
          if (padded && !comparison)
            for (size_t f = 0; f < byVars.size(); ++f) line.Add(c.missing);
          line.Add(c.Number(20, xPrec, xs[r]));
          for (size_t gi = 0; gi < slots; ++gi) {
            const size_t base = gi * width;
            line.Add(cells[r][base]);
            for (int m = 0; m < perGroup; ++m) {
              const size_t col = base + 1 + static_cast<size_t>(m) * 3;
              line.Add(cells[r][col]);
              if (showFlags) line.Add(cells[r][col + 1]);
              if (showAPC) line.Add(cells[r][col + 2]);
            }
          }
          if (!headers && showBest) line.Add(bestFailed ? "-" : std::to_string(last.GetBestFit()));
          line.AppendTo(text);
        }
      }, [&](int, const knExportContext::EntryText& out) {
        if (!out.counts) return;
        // With by-group headers each entry brings its own header, since the number of groups and
        // the marked model can change; otherwise the first one stands for the file.
        if (!out.head.empty() && (headers || !headed)) {
          file.Write(out.head);
          headed = true;
        }
        file.Write(out.body);
      });
      c.ReleaseRecords();
    });
  }
};

}  // namespace

knTextData::knTextData(knCalcHandler& handler) : m_rHandler(handler) {
  const knSession& s = *handler.GetSession();
  const int heter = s.GetInt(knSession::NV_HETEROSCEDASTICITY);
  // Standard errors count as stored for three of the heteroscedasticity settings, from file
  // version 4.03 on. The small tolerance accepts a version whose floating-point value lies just
  // below 4.03.
  m_bStandardErrors = (heter == 2 || heter == 3 || heter == 4) && s.GetFileVersionAsDouble() >= kOutputSEIntroduced - 1e-9;
}

// The context is created before the layout and the file that use it. Commit comes last, so an
// exception from a row writer leaves before it and the file is not completed.
void knTextData::Write(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("Write()", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    Layout layout(c, m_bStandardErrors);
    knExportFile file(sFileName, m_pWorkbook, options);
    if (layout.oneColumn) layout.OneModelColumn(file);
    else layout.SeparateColumns(file);
    file.Commit();
  });
}
