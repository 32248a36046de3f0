#include "export/knExportContext.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "display/knTableText.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knCombos.h"
#include "session/knSession.h"

knExportContext::knExportContext(knCalcHandler& h, const DataExportOptions& o)
    : handler(h),
      session(*h.GetSession()),
      options(o),
      display(h.GetOutputDisplayOptions()),
      delimiter(o.GetFieldDelimeter()),
      lineEnd(o.GetLineDelimeter().GetCString()),
      missing(o.GetMissingString().GetCString()),
      quote(o.GetByVariableFormat() == DataExportOptions::BYVAR_QUOTED_LABELS ? "\"" : ""),
      m_cLayout(*h.GetSession()) {}

int knExportContext::GetNumEntries() const { return handler.GetNumCalcData(); }

const KnVector<knCalcData*>& knExportContext::GetRecords(int iEntry) const {
  return handler.GetCalcDataVector(iEntry);
}

std::vector<int32_t> knExportContext::GetCodes(int iEntry) const {
  const knCombos& combos = handler.GetCombos();
  const int base = handler.GetNumBaseCohorts();
  int combined = iEntry < base ? m_cLayout.GetCohortOfRecord(iEntry) : combos.GetNumCombinations() + (iEntry - base);
  std::vector<int32_t> codes;
  if (combined < 0 || combined >= combos.GetNumComboCompare()) return codes;
  if (!combos.IsCompareModel(combined)) {
    for (int32_t c : combos.GetComboOrComparison(combined)) codes.push_back(c);
    return codes;
  }
  // A comparison [a, b]: the codes of both cohorts.
  for (int32_t cohort : combos.GetComboOrComparison(combined))
    if (cohort >= 0 && cohort < combos.GetNumCombinations())
      for (int32_t c : combos.GetCombination(cohort)) codes.push_back(c);
  return codes;
}

std::vector<std::string> knExportContext::ByVarFields(const std::vector<int32_t>& codes) const {
  std::vector<std::string> fields;
  const int32_t numByVars = session.GetNumByVars();
  for (size_t j = 0; j < codes.size(); ++j) {
    std::string field = std::to_string(codes[j]);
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

std::vector<std::string> knExportContext::ByVarNames(int iRepeat) const {
  std::vector<std::string> names;
  for (int r = 0; r < iRepeat; ++r)
    for (int32_t v = 0; v < session.GetNumByVars(); ++v)
      names.push_back("\"" + std::string(session.GetByVar(static_cast<int16_t>(v)).GetName()) + "\"");
  return names;
}

std::string knExportContext::Number(int /*iWidth*/, int iPrecision, double dValue) const {
  if (std::isinf(dValue)) return missing;
  return FixedText(iPrecision, dValue);
}

std::string knExportContext::FixedText(int iPrecision, double dValue) {
  // "%<width>.<precision>f" without its padding: to_chars gives printf's
  // digits (correctly rounded, "." always) without the cost of a format.
  char text[400];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, dValue, std::chars_format::fixed, iPrecision < 0 ? 0 : iPrecision);
  if (r.ec != std::errc()) return knTableText::FixedTrimmed(20, iPrecision, dValue);
  return std::string(text, r.ptr);
}

int knExportContext::Prec(int32_t iOption) const { return display.GetInt(iOption); }

bool knExportContext::Show(int32_t iOption) const { return display.GetInt(iOption) != 0; }

int knExportContext::MinKnots() const { return session.GetInt(knSession::NV_MIN_KNOTS); }

int knExportContext::FinalModelIndex(const knCalcData& record) { return record.GetBestFitModelIndex(); }

std::vector<int> knExportContext::ModelsToWrite(const knCalcData& record) const {
  std::vector<int> models;
  if (options.GetExportBestFitOnly()) {
    const int index = FinalModelIndex(record);
    if (index >= 0 && index < record.GetNumModels()) models.push_back(index);
  } else {
    for (int m = 0; m < record.GetNumModels(); ++m) models.push_back(m);
  }
  return models;
}

std::string knExportContext::IntervalLetter() const {
  KnString interval;
  session.GetIntervalName(interval, knSession::INTERVAL_AS_STORED);
  const char c = interval.GetLength() > 0 ? interval.GetCString()[0] : 'A';
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
}
