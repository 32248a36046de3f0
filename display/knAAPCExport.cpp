// The AAPC export file of the AAPC tools.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "display/knAAPCTools.h"
#include "display/knTableText.h"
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

// One line: fields joined by the delimiter, then the line delimiter.
class Line {
 public:
  Line(char delimiter, std::string end) : m_cDelimiter(delimiter), m_sEnd(std::move(end)) {}
  Line& Add(const std::string& field) {
    // m_bEmpty records whether a field was added, not whether the text is empty. With a comma,
    // Add("") followed by Add("x") gives ",x"; a test on m_sText would lose that delimiter and
    // shift the later columns.
    if (!m_bEmpty) m_sText += m_cDelimiter;
    m_sText += field;
    m_bEmpty = false;
    return *this;
  }
  std::string Text() const { return m_sText + m_sEnd; }

 private:
  char m_cDelimiter;
  std::string m_sEnd;
  std::string m_sText;
  bool m_bEmpty = true;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Holds what every line of one export needs and appends finished lines to out. It is filled by
// brace initialization, so the order of its fields must match the list in AAPCExportLines. The
// references are borrowed, so their objects must outlive it.
struct Export {
  knCalcHandler& handler;
  const knSession& session;
  const DataExportOptions& options;
  std::string& out;
  char delimiter;
  std::string end, missing, quote, letter;

  // These ten names must stay in the order in which Model adds its fields after the by-variable
  // ones. The letter is put after the first "A": 'A' gives "AAPC", 'M' gives "AMPC". The two
  // header kinds differ only in the space before "Low".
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

  void Header(const std::vector<int32_t>& codes, bool comparison) {
    Line line(delimiter, end);
    const int32_t numByVars = session.GetNumByVars();
    if (comparison) {
      // A comparison's codes hold one cohort after the other, so the names repeat: with two by
      // variables, four codes name variables 0, 1, 0, 1. Testing numByVars in the condition keeps
      // the modulo from dividing by zero.
      for (size_t j = 0; j < codes.size() && numByVars > 0; ++j)
        line.Add(Quoted(session.GetByVar(static_cast<int16_t>(j % numByVars)).GetName()));
    } else {
      for (int32_t v = 0; v < numByVars; ++v) line.Add(Quoted(session.GetByVar(static_cast<int16_t>(v)).GetName()));
    }
    for (const std::string& name : Names(comparison)) line.Add(Quoted(name));
    out += line.Text();
  }

  std::vector<std::string> ByVarFields(const std::vector<int32_t>& codes) const {
    std::vector<std::string> fields;
    const int32_t numByVars = session.GetNumByVars();
    if (codes.empty()) return {quote + "0" + quote};
    for (size_t j = 0; j < codes.size(); ++j) {
      std::string field = std::to_string(codes[j]);
      // A label replaces the code only when labels are asked for and the variable has a format;
      // otherwise the number stays. The modulo finds the variable of a code in the second cohort
      // as well.
      if (options.GetByVariableFormat() != DataExportOptions::BYVAR_NUMBERS && numByVars > 0) {
        const knVariable& v = session.GetByVar(static_cast<int16_t>(j % numByVars));
        if (v.HasFormat()) {
          KnString label;
          v.GetLabel(codes[j], label);
          field = label.GetCString();
        }
      }
      fields.push_back(quote + field + quote);
    }
    return fields;
  }

  void Model(const std::vector<int32_t>& codes, const knCalcData& record, int iModel) {
    if (!record.GetIsThisAGoodCohort()) return;
    const OutputDisplayOptions& display = handler.GetOutputDisplayOptions();
    const int rangePrec = display.GetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC);
    const int aapcPrec = display.GetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC);
    const int pPrec = display.GetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC);
    const bool failed = IsMADWDModelFailedWithModelIndex(session, &record, iModel);
    const bool empirical = session.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE;
    const KnVector<knAAPCValue> aapcs = knDisplayAAPCs::Of(record, iModel, session);
    std::vector<std::string> labels;
    // Labels and AAPCs are built separately and matched by position, so both must follow the same
    // order of ranges. An AAPC beyond the end of the labels gets an empty one below.
    CreateAAPCRangeLabels(session, record.GetModel(iModel),
                          record.IsCohortJumpRun() || record.IsCohortComparabilityRun(), labels);
    const std::vector<std::string> byVars = ByVarFields(codes);
    // Model index 0 is the model with the fewest trendknots: with a minimum of 1, index 2 is
    // written as 3.
    const std::string trendknots = std::to_string(session.GetInt(knSession::NV_MIN_KNOTS) + iModel);
    auto number = [](int prec, double v) { return knTableText::FixedTrimmed(14, prec, v); };
    for (uint32_t a = 0; a < aapcs.GetNumElements(); ++a) {
      const knAAPCValue& value = aapcs.GetElement(a);
      const knEstValue& aapc = value.GetAAPC();
      Line line(delimiter, end);
      for (const std::string& f : byVars) line.Add(f);
      line.Add(trendknots);
      // The numeric format writes the AAPC's position, counted from 0, in place of the label.
      if (options.GetByVariableFormat() == DataExportOptions::BYVAR_NUMBERS) line.Add(std::to_string(a));
      else line.Add(quote + (a < labels.size() ? labels[a] : std::string()) + quote);
      line.Add(number(rangePrec, value.GetRangeStart())).Add(number(rangePrec, value.GetRangeEnd()));
      if (!value.HasValidRange()) {
        // Six fields stand for the estimate, its two limits, the significance, the test statistic
        // and the P-value, so the line keeps the same number of columns as one with a valid range.
        for (int i = 0; i < 6; ++i) line.Add(missing);
      } else {
        const bool interval = aapc.HasValidCI() && !failed;
        // A failed model takes precedence over a missing interval: it shows "-" in all six result
        // fields, while a sound model without a valid interval shows the missing string in those
        // that depend on it.
        const std::string none = failed ? "-" : missing;
        line.Add(failed ? "-" : number(aapcPrec, aapc.GetValue()));
        line.Add(interval ? number(aapcPrec, aapc.GetLower()) : none);
        line.Add(interval ? number(aapcPrec, aapc.GetUpper()) : none);
        line.Add(failed ? "-" : value.IsAAPCSignificant() ? "1" : "0");
        // The empirical quantile method leaves the test statistic missing even when the interval
        // is valid, but the P-value below is still written. A failed model shows "-" under either
        // method.
        line.Add(empirical && !failed ? missing : interval ? number(aapcPrec, aapc.GetTestStat()) : none);
        line.Add(interval ? number(pPrec, aapc.GetPValue()) : none);
      }
      out += line.Text();
    }
  }
};

}  // namespace

// Takes the records from the handler's own vectors. The lambda names its return type because a
// plain one would return a copy of each vector instead of a reference.
void WriteAAPCExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options) {
  WriteAAPCExport(handler, fileName, options,
                  [&](int i) -> const KnVector<knCalcData*>& { return handler.GetCalcDataVector(i); });
}

void WriteAAPCExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options,
                     const RecordsOfEntry& recordsOf) {
  KnWithCallpath("WriteAAPCExport(const char*, const DataExportOptions*)", kClass, [&] {
    // Binary mode writes the chosen line delimiter unchanged on every platform. The file is opened
    // before the lines are built, so a path that cannot be written is reported first.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) KnException::Generate((std::string("Cannot write the AAPC export file ") + fileName + ".").c_str(), kClass);
    // The range from 0 to the entry count covers the whole export, header row included. The text
    // is complete before the handler's records are cleared, so that order must stay.
    const std::string text = AAPCExportLines(handler, options, recordsOf, 0, AAPCExportEntries(handler));
    handler.ClearCalcDataVector();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing pushes buffered bytes out before the state is tested. Without it a late write error
    // would surface only in the destructor, which reports nothing.
    out.flush();
    if (!out) KnException::Generate((std::string("Error writing the AAPC export file ") + fileName + ".").c_str(), kClass);
  });
}

// Without combinations or comparisons there is still entry 0, which is exported with no codes.
int AAPCExportEntries(const knCalcHandler& handler) { return std::max(1, handler.GetCombos().GetNumComboCompare()); }

std::string AAPCExportLines(knCalcHandler& handler, const DataExportOptions& options, const RecordsOfEntry& recordsOf,
                            int iFirst, int iEnd) {
  // Builds the lines of entries iFirst up to but not including iEnd, so an export can be made in
  // pieces: the texts for [0, 5) and [5, 10), joined in order, equal the text for [0, 10).
  return KnWithCallpath("WriteAAPCExport(const char*, const DataExportOptions*)", kClass, [&]() -> std::string {
    std::string out;
    const knSession& session = *handler.GetSession();
    KnString interval;
    session.GetIntervalName(interval, knSession::INTERVAL_AS_STORED);
    // The letter is the first one of the interval's name in upper case, or 'A' when the name is
    // empty. The cast to unsigned char is needed because toupper is undefined for negative char
    // values.
    Export e{handler, session, options, out, options.GetFieldDelimeter(), options.GetLineDelimeter().GetCString(),
             options.GetMissingString().GetCString(),
             options.GetByVariableFormat() == DataExportOptions::BYVAR_QUOTED_LABELS ? "\"" : "",
             std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(
                                interval.GetLength() > 0 ? interval.GetCString()[0] : 'A'))))};
    const knCombos& combos = handler.GetCombos();
    if (options.exportHeaderRow && iFirst == 0) e.Header({}, false);
    const bool anyComparison = combos.GetNumComboCompare() > 0;
    // The comparison header goes before the first comparison with records.
    bool comparisonHeader = false;
    // A piece that starts later looks back over the earlier entries to learn whether one of them
    // has already brought the comparison header, so the header appears once in the joined text.
    for (int i = 0; i < iFirst && anyComparison && !comparisonHeader; ++i)
      if (combos.IsCompareModel(i) && recordsOf(i).GetNumElements() > 0) comparisonHeader = true;
    const int minK = session.GetInt(knSession::NV_MIN_KNOTS);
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
      if (comparison && !comparisonHeader) {
        e.Header(codes, true);
        comparisonHeader = true;
      }
      // Only the last record of an entry is exported.
      const knCalcData& record = *records.GetElement(records.GetNumElements() - 1);
      if (options.GetExportBestFitOnly()) {
        if (record.GetBestFit() >= 0) {
          // The best fit is kept as a number of trendknots, so the minimum is taken off to get an
          // index: best fit 3 with minimum 1 is model 2. A negative best fit or an index outside
          // the models writes no line.
          const int index = record.GetBestFit() - minK;
          if (index >= 0 && index < record.GetNumModels()) e.Model(codes, record, index);
        }
      } else if (record.GetIsThisAGoodCohort()) {
        for (int m = 0; m < record.GetNumModels(); ++m) e.Model(codes, record, m);
      }
    }
    return out;
  });
}

}  // namespace Trendknot_MS_ExcelFuncs
