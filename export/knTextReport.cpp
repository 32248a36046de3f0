/*
 * Turns calculated trend results into delimited rows, and builds a plain-text summary of the
 * output settings. The four file writers follow one path: set up a context and an output file,
 * optionally write a heading row, walk the entries through ForEachEntry, then commit. Rows are
 * written segment by segment, model by model or entry by entry, depending on the report. Headings
 * and cells are built in separate places, so a column added, moved or made conditional in one must
 * change the same way in the other. Comparison entries, those with more than one record, get a
 * wider heading of their own the first time one is met.
 */
#include "export/knTextReport.h"

#include <cmath>

#include "core/KnCallpath.h"
#include "core/KnException.h"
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

constexpr const char* kClass = "knTextReport";
using ODO = OutputDisplayOptions;
using Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithModelIndex;

// Lowest session file version whose APC test statistic and p-value are exported;
// WriteAPCExportFile fills those cells with a placeholder for older sessions.
constexpr double kAPCPValueAdded = 4.05;

// Runs the rows of every entry; the records are released afterwards.
template <class F>
void ForEachEntry(knExportContext& c, F&& f) {
  // The callback gets the entry index, the full record list and the last record of that list,
  // which is the one the rows are taken from. A return inside the callback therefore skips just
  // that entry, not the rest of the export.
  for (int i = 0; i < c.GetNumEntries(); ++i) {
    const KnVector<knCalcData*>& records = c.GetRecords(i);
    // An empty list would make the index below -1, so the entry is passed over before its last
    // record is read.
    if (records.GetNumElements() == 0) continue;
    f(i, records, *records.GetElement(records.GetNumElements() - 1));
  }
  // Releasing comes after the loop because the callbacks work on references into these records; a
  // callback must not keep such a reference for later use.
  c.ReleaseRecords();
}

}  // namespace

// Writes one row per line segment of each model that ModelsToWrite returns. The display flags are
// read once up front and steer both the heading and the cells, which keeps the two aligned.
// bCombineAPC adds the APC columns to these rows.
void knTextReport::WriteExportFile(const std::string& sFileName, const DataExportOptions& options,
                                   bool bCombineAPC) {
  KnWithCallpath("WriteExportFile(const char*, const DataExportOptions*, bool)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    const knSession& s = c.session;
    const bool info = c.Show(ODO::OO_MODEL_SHOW_INFO);
    const bool knots = c.Show(ODO::OO_MODEL_SHOW_KNOTS);
    // Three conditions must hold for the APC columns: the caller asked for them, the display
    // option is on and the session uses the log model.
    const bool apcs = bCombineAPC && c.Show(ODO::OO_MODEL_SHOW_APCS) && s.GetBool(knSession::NV_LOG_MODEL);
    const bool coef = c.Show(ODO::OO_MODEL_SHOW_COEFFICIENTS);
    const bool covar = c.Show(ODO::OO_MODEL_SHOW_COVARIANCE);
    const bool corr = c.Show(ODO::OO_MODEL_SHOW_CORRELATION);
    // repeat is 1 for ordinary entries and 2 for comparisons. With 2, the by-variable names and
    // the four intercept columns appear twice, so the coefficient block grows from 12 to 16
    // columns.
    auto header = [&](int repeat) {
      knExportLine line(options);
      for (const std::string& n : c.ByVarNames(repeat)) line.Add(n);
      std::vector<std::string> names{"Model"};
      if (info) names.insert(names.end(), {"#Obs", "#Param", "DF", "SSE", "MSE", "Auto Corr"});
      names.push_back("Segment");
      if (knots) names.insert(names.end(), {"Trendknot", "Trendknot 95% LCL", "Trendknot 95% UCL"});
      if (apcs)
        names.insert(names.end(),
                     {"Segment Start", "Segment End", "APC", "APC 95% LCL", "APC 95% UCL", "APC Significant"});
      if (coef) {
        for (int r = 0; r < repeat; ++r)
          names.insert(names.end(), {"Intercept Estimate", "Intercept Std Error", "Intercept Test Statistic",
                                     "Intercept P-Value"});
        names.insert(names.end(), {"Slope Estimate", "Slope Std Error", "Slope Test Statistic", "Slope P-Value",
                                   "SlopeChg Estimate", "SlopeChg Std Error", "SlopeChg Test Statistic",
                                   "SlopeChg P-Value"});
      }
      if (covar) names.insert(names.end(), {"Covar-Int vs Int", "Covar-Int vs Slope", "Covar-Slope vs Slope"});
      if (corr) names.insert(names.end(), {"Corr-Int vs Int", "Corr-Int vs Slope", "Corr-Slope vs Slope"});
      for (const std::string& n : names) line.Add(knExportQuoted(n));
      file.Write(line.Take());
    };
    if (options.exportHeaderRow) header(1);
    bool comparisonHeader = false;
    const bool excluded = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    const int numExcluded = s.GetInt(knSession::NV_NUM_EXCLUDED_POINTS);
    const int sse = c.Prec(ODO::OO_MODEL_SSE_PREC), knotPrec = c.Prec(ODO::OO_MODEL_KNOT_PREC);
    const int range = c.Prec(ODO::OO_MODEL_SEGMENT_RANGE_PREC), param = c.Prec(ODO::OO_MODEL_PARAM_PREC);
    const int covPrec = c.Prec(ODO::OO_MODEL_COVARIANCE_PREC), corPrec = c.Prec(ODO::OO_MODEL_CORRELATION_PREC);
    ForEachEntry(c, [&](int i, const KnVector<knCalcData*>& records, const knCalcData& record) {
      // This is tested on the last record alone, and it drops the whole entry, including its
      // comparison heading.
      if (!record.GetIsThisAGoodCohort()) return;
      const bool comparison = records.GetNumElements() > 1;
      // Comparison rows have more columns than header(1) describes, so the wider heading goes out
      // once, just before the first of them. This does not depend on exportHeaderRow.
      if (comparison && !comparisonHeader) {
        header(2);
        comparisonHeader = true;
      }
      // By-variable fields depend on the entry only, so they are built once and repeated at the
      // start of each segment row.
      const std::vector<std::string> byVars = c.ByVarFields(c.GetCodes(i));
      for (int m : c.ModelsToWrite(record)) {
        const knTable& model = record.GetModel(m);
        const bool failed = IsMADWDModelFailedWithModelIndex(s, &record, m);
        // Two placeholders are kept apart: "-" marks a model that failed, while the missing string
        // marks a value that a working model does not have, such as a limit without a valid
        // interval.
        const std::string dash = failed ? "-" : c.missing;
        // Besides being printed as the model name, k locates the slope rows in the covariance and
        // correlation matrices further down.
        const int k = static_cast<int>(model.GetNumTrendknots());
        for (uint32_t seg = 0; seg < model.GetNumLineSegments(); ++seg) {
          knExportLine line(options);
          for (const std::string& f : byVars) line.Add(f);
          line.Add(failed ? "-" : std::to_string(k));
          if (info) {
            double obs = model.GetNObs();
            // Excluded points are taken off the stored count, twice for a comparison. With 40
            // observations and 3 excluded points, a comparison shows 34, a single series 37, and a
            // jump or comparability run 35 because 2 more are removed. Without excluded points the
            // count stays as stored.
            if (excluded) {
              obs -= comparison ? 2.0 * numExcluded : numExcluded;
              if (!comparison && (record.IsCohortJumpRun() || record.IsCohortComparabilityRun())) obs -= 2;
            }
            line.Add(c.Number(14, 0, obs)).Add(c.Number(14, 0, model.GetNParm())).Add(c.Number(14, 0, model.GetDF()));
            line.Add(failed ? "-" : c.Number(14, sse, model.GetSSE()));
            line.Add(failed ? "-" : c.Number(14, sse, model.GetCMSE()));
            // An autocorrelation setting of 0 is written as a word rather than a number. Otherwise
            // the value comes from the record, not the model, so it is the same for all models of
            // the entry and is also shown for failed ones.
            if (s.GetInt(knSession::NV_AUTOCORRELATION) == 0) line.Add("Uncorrelated");
            else line.Add(c.Number(14, sse, record.GetPHI()));
          }
          line.Add(failed ? "-" : c.Number(14, 0, seg));
          if (knots) {
            // Segment seg begins at trendknot seg - 1, so the first segment has none. With two
            // trendknots, segments 0, 1 and 2 show a placeholder, trendknot 0 and trendknot 1. The
            // test also keeps the unsigned seg - 1 from wrapping around.
            if (seg > 0 && !failed) {
              const knEstValue& t = model.GetTrendknot(seg - 1);
              line.Add(c.Number(14, knotPrec, t.GetValue()));
              // The estimate is still written when its interval is not valid; only the two limits
              // become missing.
              if (t.HasValidCI()) line.Add(c.Number(14, knotPrec, t.GetLower())).Add(c.Number(14, knotPrec, t.GetUpper()));
              else line.Add(c.missing).Add(c.missing);
            } else {
              line.Add(dash).Add(dash).Add(dash);
            }
          }
          const knLineSegment& ls = model.GetLineSegment(seg);
          if (apcs) {
            line.Add(failed ? "-" : c.Number(14, range, ls.GetRange().GetStart()));
            line.Add(failed ? "-" : c.Number(14, range, ls.GetRange().GetEnd()));
            line.Add(failed ? "-" : c.Number(14, param, ls.GetAPC().GetValue()));
            // Without a valid interval the significance flag is replaced along with the limits, so
            // a "0" here means tested and not significant rather than unknown.
            if (ls.GetAPC().HasValidCI() && !failed)
              line.Add(c.Number(14, param, ls.GetAPC().GetLower()))
                  .Add(c.Number(14, param, ls.GetAPC().GetUpper()))
                  .Add(ls.IsAPCSignificant() ? "1" : "0");
            else
              line.Add(dash).Add(dash).Add(dash);
          }
          if (coef) {
            // Adds exactly four cells: estimate, standard error, test statistic and p-value. The
            // last three stand or fall together with the standard error, while the estimate needs
            // only a model that did not fail.
            auto beta = [&](const knBetaCoefficient& b) {
              line.Add(failed ? "-" : c.Number(14, param, b.GetBHat()));
              if (b.HasValidSE() && !failed)
                line.Add(c.Number(14, param, b.GetSE())).Add(c.Number(14, param, b.GetZ())).Add(c.Number(14, param, b.GetPZ()));
              else
                line.Add(dash).Add(dash).Add(dash);
            };
            beta(ls.GetIntercept());
            // The second intercept belongs to the repeated columns of header(2). A segment without
            // a parallel counterpart still adds four placeholders, otherwise the slope cells would
            // shift left under the intercept headings.
            if (comparison) {
              if (seg < model.GetNumParallelLineSegments()) beta(model.GetParallelLineSegment(seg).GetIntercept());
              else line.Add(dash).Add(dash).Add(dash).Add(dash);
            }
            beta(ls.GetSlope());
            // The slope change compares a segment with the one before it, so it is stored under
            // seg - 1 and the first segment has none. seg > 0 must be tested first, because seg -
            // 1 is unsigned and would wrap at 0.
            if (seg > 0 && !failed && seg - 1 < model.GetNumSlopeDiffs()) beta(model.GetSlopeDiff(seg - 1));
            else line.Add(dash).Add(dash).Add(dash).Add(dash);
          }
          // Picks three cells using 1-based indexes, with the k + 1 intercepts ahead of the
          // slopes. For k = 2 and seg = 1, r1 is 2 and r2 is 5, giving (2,2), (2,5) and (5,5); the
          // last segment reaches row 6.
          auto matrix = [&](const kn::Matrix& mx, int prec) {
            const int r1 = static_cast<int>(seg) + 1, r2 = k + 2 + static_cast<int>(seg);
            // r2 is always k + 1 greater than r1, so checking r2 against the matrix size covers
            // both indexes. A matrix that is empty or too small gives placeholders instead of a
            // read out of range.
            if (ls.GetSlope().HasValidSE() && !failed && mx.Nrows() >= r2 && mx.Ncols() >= r2)
              line.Add(c.Number(14, prec, mx(r1, r1))).Add(c.Number(14, prec, mx(r1, r2))).Add(c.Number(14, prec, mx(r2, r2)));
            else
              line.Add(dash).Add(dash).Add(dash);
          };
          if (covar) matrix(model.GetCovarMatrix(), covPrec);
          if (corr) {
            kn::Matrix cr;
            model.GetCorrMatrix(cr);
            matrix(cr, corPrec);
          }
          file.Write(line.Take());
        }
      }
    });
    // Reached only after the rows have been written; an exception thrown earlier leaves the lambda
    // before the commit.
    file.Commit();
  });
}

// Writes the percent change of the segments, or of the last segment only when bAllSegments is
// false. Unlike the estimates export, it keeps entries that are not a good cohort unless
// best-fit-only export is chosen.
void knTextReport::WriteAPCExportFile(const std::string& sFileName, const DataExportOptions& options,
                                      bool bAllSegments) {
  KnWithCallpath("WriteAPCExportFile(const char*, const DataExportOptions*, bool)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    const knSession& s = c.session;
    const std::string I = c.IntervalLetter();
    auto header = [&](int repeat) {
      knExportLine line(options);
      for (const std::string& n : c.ByVarNames(repeat)) line.Add(n);
      // The first letter of the "PC" headings comes from the context for ordinary entries, but the
      // comparison heading always uses "A".
      const std::string p = repeat > 1 ? "A" : I;
      for (const std::string& n : {std::string("Model"), std::string("Segment"), std::string("Segment Start"),
                                   std::string("Segment End"), p + "PC", p + "PC 95% LCL", p + "PC 95% UCL",
                                   p + "PC Significant", std::string("Test Statistic"), std::string("P-Value")})
        line.Add(knExportQuoted(n));
      file.Write(line.Take());
    };
    if (options.exportHeaderRow) header(1);
    bool comparisonHeader = false;
    const bool log = s.GetBool(knSession::NV_LOG_MODEL);
    const bool empirical = s.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE;
    // The small tolerance lets a version stored as 4.05 pass even if its floating-point value
    // falls a hair below the constant.
    const bool pValues = s.GetFileVersionAsDouble() >= kAPCPValueAdded - 1e-9;
    const int range = c.Prec(ODO::OO_TREND_APC_RANGE_PREC), apc = c.Prec(ODO::OO_TREND_APC_PREC);
    const int pPrec = c.Prec(ODO::OO_TREND_T_PVALUE_PREC);
    ForEachEntry(c, [&](int i, const KnVector<knCalcData*>& records, const knCalcData& record) {
      if (options.GetExportBestFitOnly() && !record.GetIsThisAGoodCohort()) return;
      if (records.GetNumElements() > 1 && !comparisonHeader) {
        header(2);
        comparisonHeader = true;
      }
      const std::vector<std::string> byVars = c.ByVarFields(c.GetCodes(i));
      for (int m : c.ModelsToWrite(record)) {
        const knTable& model = record.GetModel(m);
        const bool failed = IsMADWDModelFailedWithModelIndex(s, &record, m);
        const std::string dash = failed ? "-" : c.missing;
        const uint32_t n = model.GetNumLineSegments();
        // With three segments and bAllSegments false the loop starts at 2 and writes one row. The
        // n > 0 test matters because n is unsigned: for n = 0, n - 1 would wrap, whereas starting
        // at 0 simply runs no rows.
        for (uint32_t seg = bAllSegments ? 0 : (n > 0 ? n - 1 : 0); seg < n; ++seg) {
          knExportLine line(options, !log);
          for (const std::string& f : byVars) line.Add(f);
          // A failed model is identified by its model index here, where the estimates export
          // writes "-" instead.
          line.Add(std::to_string(failed ? m : static_cast<int>(model.GetNumTrendknots())));
          line.Add(failed ? "-" : c.Number(14, 0, seg));
          // Without the log model the row ends after the segment number.
          if (log) {
            const knLineSegment& ls = model.GetLineSegment(seg);
            line.Add(failed ? "-" : c.Number(14, range, ls.GetRange().GetStart()));
            line.Add(failed ? "-" : c.Number(14, range, ls.GetRange().GetEnd()));
            line.Add(failed ? "-" : c.Number(14, apc, ls.GetAPC().GetValue()));
            if (ls.GetAPC().HasValidCI() && !failed)
              line.Add(c.Number(14, apc, ls.GetAPC().GetLower()))
                  .Add(c.Number(14, apc, ls.GetAPC().GetUpper()))
                  .Add(ls.IsAPCSignificant() ? "1" : "0");
            else
              line.Add(dash).Add(dash).Add(dash);
            // The empirical quantile method has no test statistic to show, so that cell is always
            // missing; the p-value that follows does not depend on the method.
            if (empirical) line.Add(c.missing);
            else line.Add(pValues && !failed ? c.Number(14, apc, ls.GetAPC().GetTestStat()) : dash);
            line.Add(pValues && !failed ? c.Number(14, pPrec, ls.GetAPC().GetPValue()) : dash);
          }
          file.Write(line.Take());
        }
      }
    });
    file.Commit();
  });
}

// Writes one row per model with seven jump cells followed by seven comparability ratio cells.
// Every kind of run fills all 14, with missing strings where a half does not apply, so the columns
// line up across mixed entries.
void knTextReport::WriteJumpCRExportFile(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("WriteJumpCRExportFile(const char*, const DataExportOptions*)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    if (options.exportHeaderRow) {
      knExportLine line(options);
      for (const std::string& n : c.ByVarNames(1)) line.Add(n);
      for (const char* n :
           {"Trendknot", "Jump Location", "Jump Value", "Jump Standard Error", "Jump Lower CI", "Jump Upper CI",
            "Jump Statistically Significant (0=No  1=Yes)", "Jump Test Statistic (t)", "Jump Prob > |t|",
            "Comparability Ratio (CR)", "Comparability Ratio Standard Error of CR", "Comparability Ratio Lower CI",
            "Comparability Ratio Upper CI", "Comparability Ratio Statistically Significant (0=No  1=Yes)",
            "Comparability Ratio Test Statistic", "Comparability Ratio P-Value"})
        line.Add(knExportQuoted(n));
      file.Write(line.Take());
    }
    const int prec = c.Prec(ODO::OO_MODEL_SSE_PREC);
    // Standard errors that are only rounding noise are shown as a true zero. For example, -3e-15
    // is written as 0, which also avoids a minus sign in front of zeros.
    auto se = [&](double v) { return c.Number(14, prec, std::fabs(v) < 1e-13 ? 0.0 : v); };
    ForEachEntry(c, [&](int i, const KnVector<knCalcData*>&, const knCalcData& record) {
      if (!record.GetIsThisAGoodCohort()) return;
      const std::vector<std::string> byVars = c.ByVarFields(c.GetCodes(i));
      for (int m : c.ModelsToWrite(record)) {
        const knTable& t = record.GetModel(m);
        knExportLine line(options);
        for (const std::string& f : byVars) line.Add(f);
        line.Add(std::to_string(t.GetNumTrendknots()));
        const double location = c.session.GetDouble(knSession::NV_JUMP_LOCATION);
        // A whole location is written without decimals and any other with the chosen precision:
        // 1999 stays 1999, while 1998.5 keeps its fraction.
        line.Add(location == std::floor(location) ? c.Number(14, 0, location) : c.Number(14, prec, location));
        // Adds the seven comparability cells in heading order. Both the comparability and the jump
        // branch call it, so a change here affects both.
        auto ratio = [&] {
          line.Add(c.Number(14, prec, t.GetComparabilityRatio())).Add(se(t.GetComparabilitySE()));
          line.Add(c.Number(14, prec, t.GetComparabilityLowerCI())).Add(c.Number(14, prec, t.GetComparabilityUpperCI()));
          line.Add(t.GetComparabilityIsSig() ? "1" : "0");
          line.Add(c.Number(14, prec, t.GetComparabilityStat())).Add(c.Number(14, prec, t.GetComparabilityPValue()));
        };
        // This test comes first, so a record that reports both kinds of run is written as a
        // comparability run with its jump half missing.
        if (record.IsCohortComparabilityRun()) {
          for (int e = 0; e < 7; ++e) line.Add(c.missing);
          ratio();
        } else if (record.IsCohortJumpRun()) {
          line.Add(c.Number(14, prec, t.GetJumpValue())).Add(se(t.GetJumpSE()));
          line.Add(c.Number(14, prec, t.GetJumpLowerCI())).Add(c.Number(14, prec, t.GetJumpUpperCI()));
          line.Add(t.GetJumpIsSig() ? "1" : "0");
          line.Add(c.Number(14, prec, t.GetJumpStat())).Add(c.Number(14, prec, t.GetJumpPValue()));
          ratio();
        } else {
          // Fourteen is the seven jump columns plus the seven ratio columns; it must change if
          // either group does.
          for (int e = 0; e < 14; ++e) line.Add(c.missing);
        }
        file.Write(line.Take());
      }
    });
    file.Commit();
  });
}

// Writes a single row per entry holding the number of the selected model. It takes GetBestFit
// directly and does not consult ModelsToWrite, so the choice between best fit and all models has
// no effect here.
void knTextReport::WriteFinalSelectedModelExportFile(const std::string& sFileName, const DataExportOptions& options) {
  KnWithCallpath("WriteFinalSelectedModelExportFile(const char*, const DataExportOptions*)", kClass, [&] {
    knExportContext c(m_rHandler, options, m_pRecords);
    knExportFile file(sFileName, m_pWorkbook, options);
    auto header = [&](int repeat) {
      knExportLine line(options);
      for (const std::string& n : c.ByVarNames(repeat)) line.Add(n);
      line.Add(knExportQuoted("Model"));
      file.Write(line.Take());
    };
    if (options.exportHeaderRow) header(1);
    bool comparisonHeader = false;
    ForEachEntry(c, [&](int i, const KnVector<knCalcData*>& records, const knCalcData& record) {
      if (!record.GetIsThisAGoodCohort()) return;
      // Only the by-variable names are repeated in this comparison heading; there is still one
      // model column.
      if (records.GetNumElements() > 1 && !comparisonHeader) {
        header(2);
        comparisonHeader = true;
      }
      knExportLine line(options);
      for (const std::string& f : c.ByVarFields(c.GetCodes(i))) line.Add(f);
      line.Add(std::to_string(record.GetBestFit()));
      file.Write(line.Take());
    });
    file.Commit();
  });
}

// Returns the settings as text and writes no file itself. Precisions and AAPC ranges come from
// display and the format choices from options, while the b flags decide only which report names
// are listed at the end.
std::string knTextReport::WriteOutputOptions(const OutputDisplayOptions& display, const DataExportOptions& options,
                                             bool bModelEstimates, bool bAPC, bool bAAPC, bool bModelSelection,
                                             bool bData, int iCIMethod, const std::string& sLineDelimiter) {
  return KnWithCallpath("WriteOutputOptions()", kClass, [&]() -> std::string {
    std::string text;
    // The delimiter goes in front of each line, so the text starts with one and does not end with
    // one. It can be appended directly to text whose last line is still open.
    auto line = [&](const std::string& t) { text += sLineDelimiter + t; };
    auto num = [&](const char* name, int32_t id) { line(std::string(name) + std::to_string(display.GetInt(id))); };
    auto flag = [&](const char* name, bool b) { line(std::string(name) + (b ? "true" : "false")); };
    line("--------------");
    line("Output Options");
    line("--------------");
    num("X Value Precision = ", ODO::OO_DATA_X_PREC);
    num("Y Value Precision = ", ODO::OO_DATA_Y_PREC);
    num("Squared Error Precision = ", ODO::OO_MODEL_SSE_PREC);
    num("Estimated Trendknots Precision = ", ODO::OO_MODEL_KNOT_PREC);
    num("Regression Coefficients Precision = ", ODO::OO_MODEL_PARAM_PREC);
    num("Segment Ranges Precision = ", ODO::OO_MODEL_SEGMENT_RANGE_PREC);
    num("APC Precision = ", ODO::OO_TREND_APC_PREC);
    num("APC P-Value Precision = ", ODO::OO_TREND_T_PVALUE_PREC);
    num("AAPC Precision = ", ODO::OO_MODEL_AAPC_PREC);
    num("AAPC P-Value Precision = ", ODO::OO_TREND_PVALUE_PREC);
    static const char* kMethods[] = {"Parametric", "First Last Method.", "Resampling T", "Emperical Quantile"};
    // The method number is the index into the table above, so the names must stay in that order. A
    // number outside 0 to 3 leaves the name blank instead of reading past the table.
    line(std::string("AAPC CI Method = ") + (iCIMethod >= 0 && iCIMethod <= 3 ? kMethods[iCIMethod] : ""));
    num("Covariance Matrix Precision = ", ODO::OO_MODEL_COVARIANCE_PREC);
    num("Correlation Matrix Precision = ", ODO::OO_MODEL_CORRELATION_PREC);
    flag("Display AAPC Full Range = ", display.GetBool(ODO::OO_AAPC_FULL_RANGE));
    const std::string custom = display.GetString(ODO::OS_AAPC_CUSTOM_RANGES).GetCString();
    if (!custom.empty()) {
      std::string joined;
      size_t start = 0;
      // Copies the comma-separated ranges up to an entry that is just "-", which ends the list:
      // "1990-2000,1995-2005,-,x" gives "1990-2000,1995-2005". Using <= lets an empty entry after
      // a trailing comma be handled as well; substr accepts a start equal to the size.
      while (start <= custom.size()) {
        const size_t comma = custom.find(',', start);
        const std::string entry = custom.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (entry == "-") break;
        // The comma depends on joined already holding text, so empty entries at the front vanish:
        // ",a" becomes "a".
        if (!joined.empty()) joined += ",";
        joined += entry;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      line("String Custom AAPC Range(s)= " + joined);
    }
    flag("Export All Models in Same Column = ", options.modelsInSameColumn);
    flag("Remove Trendknot Flags = ", options.removeTrendknotFlags);
    flag("Remove Best Model Flags = ", options.removeBestModelFlags);
    flag("Export Header Row = ", options.exportHeaderRow);
    flag("Output Variable Names Before Each By-Group = ", options.outputByGroupHeaders);
    static const char* kByVar[] = {"Numeric Representation", "Labels Enclosed in Quotes", "Labels Without Quotes"};
    const int byVar = options.GetByVariableFormat();
    // As with the other name tables here, a value outside the table keeps the label and leaves the
    // rest of the line empty.
    line(std::string("Output By-Variables As = ") + (byVar >= 0 && byVar <= 2 ? kByVar[byVar] : ""));
    // Anything other than LINE_LF is reported as DOS/Windows.
    line(std::string("Line Delimiter = ") + (options.lineDelimiter == DataExportOptions::LINE_LF ? "UNIX" : "DOS/Windows"));
    static const char* kField[] = {"Tab", "Comma", "Semi-Colon"};
    line(std::string("Field Delimiter = ") +
         (options.fieldDelimiter >= 0 && options.fieldDelimiter <= 2 ? kField[options.fieldDelimiter] : ""));
    line(std::string("Export Models = ") + (options.GetExportBestFitOnly() ? "Best Fit Only" : "All Models"));
    static const char* kMissing[] = {"Space", "Period", "NA"};
    line(std::string("Missing Characters = ") +
         (options.missingString >= 0 && options.missingString <= 2 ? kMissing[options.missingString] : ""));
    line(std::string("Export Type = ") + (options.exportType == 0 ? "Table" : "Text"));
    line("");
    line("----------------");
    line("Reports Exported");
    line("----------------");
    // Names appear in this fixed order whatever was exported first; if no flag is set, the heading
    // stands with nothing below it.
    if (bModelEstimates) line("Report");
    if (bData) line("Data");
    if (bAPC) line("APC");
    if (bAAPC) line("AAPC");
    if (bModelSelection) line("F-Test");
    return text;
  });
}
