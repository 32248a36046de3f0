/*
 * Builds the rows of the AAPC export and passes them field by field to a knAAPCRowWriter, so text
 * files and worksheets share one walk. For each entry it fetches the records, gathers the
 * by-variable codes and picks the models; a model gives one row per AAPC range. For a file, the
 * rows first collect in a string. Records are borrowed while rows are made, so the handler's store
 * is cleared only afterwards. Rows of cohort differences are written separately, one comparison
 * per call.
 */
#include "export/knAAPCExport.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/KnCallpath.h"
#include "engine/actions/ComparisonAAPC.h"
#include "display/knAAPCTools.h"
#include "display/knTableText.h"
#include "export/knExportContext.h"
#include "export/knExportFile.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knDisplayAAPCs.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace Trendknot_MS_ExcelFuncs {
namespace {

constexpr const char* kClass = "knAAPCTools";

// Text lines: each field with the text around it, the fields joined by the
// delimiter, the line delimiter at the end.
class TextRows : public knAAPCRowWriter {
 public:
  TextRows(std::string& out, char delimiter, std::string end)
      : m_rOut(out), m_cDelimiter(delimiter), m_sEnd(std::move(end)) {}
  void AddField(const std::string& before, const std::string& field, const std::string& after) override {
    // The flag, not the text, tells whether a field came before: after an empty first field the
    // second still gets its delimiter, so "" and "x" give ",x" with a comma.
    if (!m_bEmpty) m_sText += m_cDelimiter;
    m_sText += before;
    m_sText += field;
    m_sText += after;
    m_bEmpty = false;
  }
  // Fields wait in m_sText until this call; a line that is not ended never reaches the output.
  void AddEndLine() override {
    m_rOut += m_sText;
    m_rOut += m_sEnd;
    m_sText.clear();
    m_bEmpty = true;
  }

 private:
  std::string& m_rOut;
  char m_cDelimiter;
  std::string m_sEnd;
  std::string m_sText;
  bool m_bEmpty = true;
};

// State of one export call; all but the three strings is borrowed. MakeExport fills it by
// position, so the order of the members matters.
struct Export {
  knCalcHandler& handler;
  const knSession& session;
  const DataExportOptions& options;
  knAAPCRowWriter& w;
  std::string missing, quote, letter;

  // Ten names in the order of the four fields from Lead and the six values after them; change them
  // together. The letter 'M' gives "AMPC", 'A' gives "AAPC".
  std::vector<std::string> Names(bool comparisonLowerLimit) const {
    return {"Trendknot Model",
            "A" + letter + "PC Index",
            "Start Obs",
            "End Obs",
            "A" + letter + "PC",
            "A" + letter + (comparisonLowerLimit ? "PC C.I.Low" : "PC C.I. Low"),
            "A" + letter + "PC C.I. High",
            "Statistically Significant (0=No  1=Yes)",
            "Test Statistic",
            "P-Value"};
  }

  void Plain(const std::string& field) { w.AddField("", field, ""); }
  void Quote(const std::string& field) { w.AddField(quote, field, quote); }
  void Name(const std::string& name) { w.AddField("\"", name, "\""); }

  void Header(const std::vector<int32_t>& codes, bool comparison) {
    const int32_t numByVars = session.GetNumByVars();
    if (comparison) {
      // The codes of both cohorts stand side by side, so the names repeat: four codes over two
      // by-variables give names 0, 1, 0, 1. Testing numByVars first avoids a remainder by zero.
      for (size_t j = 0; j < codes.size() && numByVars > 0; ++j)
        Name(session.GetByVar(static_cast<int16_t>(j % numByVars)).GetName());
    } else {
      for (int32_t v = 0; v < numByVars; ++v) Name(session.GetByVar(static_cast<int16_t>(v)).GetName());
    }
    for (const std::string& name : Names(comparison)) Name(name);
    w.AddEndLine();
  }

  // A cohort without by-variable codes has the one field "0".
  std::vector<std::string> ByVarFields(const std::vector<int32_t>& codes) const {
    if (codes.empty()) return {"0"};
    // No quote is passed because Lead sends these fields through Quote; given here too, it would
    // appear twice.
    return knByVarFields(session, options, codes, std::string());
  }

  int Prec(OutputDisplayOptions::OutputOption id) const { return handler.GetOutputDisplayOptions().GetInt(id); }
  static std::string Number(int prec, double v) { return knTableText::FixedTrimmed(14, prec, v); }

  // The fields before the values: by-variables, trendknots, index, range.
  void Lead(const std::vector<std::string>& byVars, int iModel, uint32_t a, const std::string& label,
            double dStart, double dEnd) {
    const int rangePrec = Prec(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC);
    for (const std::string& f : byVars) Quote(f);
    Plain(std::to_string(session.GetInt(knSession::NV_MIN_KNOTS) + iModel));
    if (options.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS) Plain(std::to_string(a));
    else Quote(label);
    Plain(Number(rangePrec, dStart));
    Plain(Number(rangePrec, dEnd));
  }

  void Model(const std::vector<int32_t>& codes, const knCalcData& record, int iModel) {
    // Needed for the best-fit path of WriteEntries, which looks at the best fit but not at this
    // flag.
    if (!record.GetIsThisAGoodCohort()) return;
    const int aapcPrec = Prec(OutputDisplayOptions::OO_MODEL_AAPC_PREC);
    const int pPrec = Prec(OutputDisplayOptions::OO_TREND_PVALUE_PREC);
    const bool failed = IsMADWDModelFailedWithModelIndex(session, &record, iModel);
    const bool empirical = session.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE;
    const KnVector<knAAPCValue> aapcs = knDisplayAAPCs::Of(record, iModel, session);
    std::vector<std::string> labels;
    CreateAAPCRangeLabels(session, record.GetModel(iModel),
                          record.IsCohortJumpRun() || record.IsCohortComparabilityRun(), labels);
    const std::vector<std::string> byVars = ByVarFields(codes);
    for (uint32_t a = 0; a < aapcs.GetNumElements(); ++a) {
      const knAAPCValue& value = aapcs.GetElement(a);
      const knEstValue& aapc = value.GetAAPC();
      Lead(byVars, iModel, a, a < labels.size() ? labels[a] : std::string(), value.GetRangeStart(),
           value.GetRangeEnd());
      if (!value.HasValidRange()) {
        for (int i = 0; i < 6; ++i) Plain(missing);
      } else {
        // A failed model counts as having no interval and none is "-", so all six values become
        // "-". A model that passed without a valid interval still shows its AAPC and significance,
        // with the missing text in the other four.
        const bool interval = aapc.HasValidCI() && !failed;
        const std::string none = failed ? "-" : missing;
        Plain(failed ? "-" : Number(aapcPrec, aapc.GetValue()));
        Plain(interval ? Number(aapcPrec, aapc.GetLower()) : none);
        Plain(interval ? Number(aapcPrec, aapc.GetUpper()) : none);
        Plain(failed ? "-" : value.IsAAPCSignificant() ? "1" : "0");
        // Failure is tested first, so a failed model shows "-" with either kind of interval;
        // otherwise the empirical quantile method has the missing text here, even beside a written
        // p-value.
        Plain(empirical && !failed ? missing : interval ? Number(aapcPrec, aapc.GetTestStat()) : none);
        Plain(interval ? Number(pPrec, aapc.GetPValue()) : none);
      }
      w.AddEndLine();
    }
  }

  void Comparison(const std::vector<int32_t>& codes, const std::vector<const knCalcData*>& records, int iModel) {
    if (records.size() < 3) return;
    const knCalcData& a = *records[0];
    const knCalcData& b = *records[1];
    const knCalcData& combined = *records[2];
    if (!a.GetIsThisAGoodCohort() || !b.GetIsThisAGoodCohort() || !combined.GetIsThisAGoodCohort()) return;
    if (iModel < 0 || iModel >= combined.GetNumModels()) return;
    // A negative final-model index is taken as model 0. The next check also stops a cohort with no
    // models, since 0 >= 0 returns before GetModel is reached.
    const int ma = std::max(0, a.GetBestFitModelIndex()), mb = std::max(0, b.GetBestFitModelIndex());
    if (ma >= a.GetNumModels() || mb >= b.GetNumModels()) return;
    const int aapcPrec = Prec(OutputDisplayOptions::OO_MODEL_AAPC_PREC);
    const int pPrec = Prec(OutputDisplayOptions::OO_TREND_PVALUE_PREC);
    const double alpha = session.GetDouble(knSession::NV_AAPC_SIG_LEVEL);
    const KnVector<knAAPCValue> aapcs = knDisplayAAPCs::Of(combined, iModel, session);
    const std::vector<std::string> byVars = ByVarFields(codes);
    for (uint32_t i = 0; i < aapcs.GetNumElements(); ++i) {
      const knAAPCValue& value = aapcs.GetElement(i);
      Lead(byVars, iModel, i, "Combined", value.GetRangeStart(), value.GetRangeEnd());
      if (!value.HasValidRange()) {
        for (int k = 0; k < 6; ++k) Plain(missing);
      } else {
        ComparisonAAPC c;
        CompareModelAAPCs(a.GetModel(ma), b.GetModel(mb), value.GetRangeStart(), value.GetRangeEnd(), alpha, c);
        const kn::Matrix& r = c.mResults;
        // Row 4 supplies the values in header order: column 1 the AAPC difference, 5 and 6 its
        // limits, 8 the test statistic, 9 the p-value.
        Plain(Number(aapcPrec, r(4, 1)));
        Plain(Number(aapcPrec, r(4, 5)));
        Plain(Number(aapcPrec, r(4, 6)));
        Plain(c.IsAAPCSignificant() ? "1" : "0");
        Plain(Number(aapcPrec, r(4, 8)));
        Plain(Number(pPrec, r(4, 9)));
      }
      w.AddEndLine();
    }
  }
};

// The result refers to the arguments and the handler's session and must not outlive them. An empty
// interval name gives 'A'; toupper needs the unsigned char cast because negative values are
// undefined for it.
Export MakeExport(knCalcHandler& handler, const DataExportOptions& options, knAAPCRowWriter& writer) {
  const knSession& session = *handler.GetSession();
  KnString interval;
  session.GetIntervalName(interval, knSession::INTERVAL_AS_STORED);
  return Export{handler, session, options, writer, options.GetMissingString().GetCString(),
                options.GetByVariableFormat() == DataExportOptions::BYVAR_QUOTED_LABELS ? "\"" : "",
                std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(
                                   interval.GetLength() > 0 ? interval.GetCString()[0] : 'A'))))};
}

// The rows of entries [iFirst, iEnd): the header row with the first entry,
// the comparison header before the first comparison that has records.
void WriteEntries(Export& e, const RecordsOfEntry& recordsOf, int iFirst, int iEnd) {
  const knCombos& combos = e.handler.GetCombos();
  if (e.options.exportHeaderRow && iFirst == 0) e.Header({}, false);
  const bool anyComparison = combos.GetNumComboCompare() > 0;
  bool comparisonHeader = false;
  // Looks back so that a part starting later does not repeat the header: if entry 5 is the first
  // comparison with records, a part from 6 on counts it as written. Joined parts then equal one
  // full run.
  for (int i = 0; i < iFirst && anyComparison && !comparisonHeader; ++i)
    if (combos.IsCompareModel(i) && recordsOf(i).GetNumElements() > 0) comparisonHeader = true;
  const int minK = e.session.GetInt(knSession::NV_MIN_KNOTS);
  for (int i = iFirst; i < iEnd; ++i) {
    const KnVector<knCalcData*>& records = recordsOf(i);
    if (records.GetNumElements() == 0) continue;
    std::vector<int32_t> codes;
    const bool comparison = anyComparison && combos.IsCompareModel(i);
    // A comparison holds its two cohorts [a, b]: their codes, a's first.
    if (comparison) {
      for (int32_t cohort : combos.GetComboOrComparison(i))
        if (cohort >= 0 && cohort < combos.GetNumCombinations())
          for (int32_t c : combos.GetCombination(cohort)) codes.push_back(c);
    } else if (anyComparison) {
      for (int32_t c : combos.GetComboOrComparison(i)) codes.push_back(c);
    }
    // Depends on records alone, like the look-back above. If the two conditions differed, joined
    // parts could repeat or lose this header.
    if (comparison && !comparisonHeader) {
      e.Header(codes, true);
      comparisonHeader = true;
    }
    // The last record is exported; in a comparison, ordered cohort, cohort, combined, that is the
    // combined fit.
    const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
    if (e.options.GetExportBestFitOnly()) {
      if (record.GetBestFit() >= 0) {
        // The best fit is a number of trendknots, not an index: 3 with a minimum of 1 is model 2.
        const int index = record.GetBestFit() - minK;
        if (index >= 0 && index < record.GetNumModels()) e.Model(codes, record, index);
      }
    } else if (record.GetIsThisAGoodCohort()) {
      for (int m = 0; m < record.GetNumModels(); ++m) e.Model(codes, record, m);
    }
  }
}

RecordsOfEntry ReadThrough(knCalcHandler& handler) {
  // The return type must be spelled out: a deduced one would copy the vector, and the reference
  // returned through std::function would dangle. The handler must outlive the function returned.
  return [&handler](int i) -> const KnVector<knCalcData*>& { return handler.GetCalcDataVector(i); };
}

}  // namespace

// At least 1, so entry 0 is still visited when there are no combinations.
int AAPCExportEntries(const knCalcHandler& handler) { return std::max(1, handler.GetCombos().GetNumComboCompare()); }

void WriteAAPCExportRows(knCalcHandler& handler, const DataExportOptions& options, knAAPCRowWriter& writer) {
  Export e = MakeExport(handler, options, writer);
  WriteEntries(e, ReadThrough(handler), 0, AAPCExportEntries(handler));
  handler.ClearCalcDataVector();
}

// Each call has its own string and writer, so ranges do not share output. The records are left in
// place because other ranges may still read them.
std::string AAPCExportLines(knCalcHandler& handler, const DataExportOptions& options, const RecordsOfEntry& recordsOf,
                            int iFirst, int iEnd) {
  return KnWithCallpath("WriteAAPCExport(const char*, const DataExportOptions*)", kClass, [&]() -> std::string {
    std::string out;
    TextRows rows(out, options.GetFieldDelimeter(), options.GetLineDelimeter().GetCString());
    Export e = MakeExport(handler, options, rows);
    WriteEntries(e, recordsOf, iFirst, iEnd);
    return out;
  });
}

void WriteAAPCExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options) {
  WriteAAPCExport(handler, fileName, options, ReadThrough(handler));
}

void WriteAAPCExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options,
                     const RecordsOfEntry& recordsOf) {
  KnWithCallpath("WriteAAPCExport(const char*, const DataExportOptions*)", kClass, [&] {
    // The text is finished before the file object exists, so an exception while making rows leaves
    // the target untouched. Writing needs only the text, so the records can go first.
    const std::string text = AAPCExportLines(handler, options, recordsOf, 0, AAPCExportEntries(handler));
    handler.ClearCalcDataVector();
    // Written beside the target and renamed over it: a failed write keeps
    // the older file.
    knExportFile out(fileName);
    out.Write(text);
    out.Commit();
  });
}

void WriteAllCompAAPCsForModel(knCalcHandler& handler, const DataExportOptions& options,
                               const std::vector<const knCalcData*>& records, int iModel,
                               const std::vector<int32_t>& codes, knAAPCRowWriter& writer) {
  KnWithCallpath("WriteAllCompAAPCsForModel()", kClass,
                 [&] { MakeExport(handler, options, writer).Comparison(codes, records, iModel); });
}

void WriteAAPCComparisonExport(knCalcHandler& /*handler*/, const char* /*fileName*/,
                               const DataExportOptions& /*options*/) {}

}  // namespace Trendknot_MS_ExcelFuncs
