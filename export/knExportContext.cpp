/*
 * Gives an export its settings, its access to records and its number formatting. Entries are
 * turned into text by a callback, on several threads when the records were read beforehand, and
 * handed on in entry order. Without such records they come from the handler, whose store is
 * cleared on release. Numbers take a fast integer route where the rounding is certain and an exact
 * conversion otherwise, so both give the same digits.
 */
#include "export/knExportContext.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>

#include "display/knTableText.h"
#include "export/knExportParts.h"
#include "export/knExportRecords.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knCombos.h"
#include "session/knSession.h"

knExportContext::knExportContext(knCalcHandler& h, const DataExportOptions& o, const knExportRecords* pRecords)
    : handler(h),
      session(*h.GetSession()),
      options(o),
      display(h.GetOutputDisplayOptions()),
      delimiter(o.GetFieldDelimeter()),
      lineEnd(o.GetLineDelimeter().GetCString()),
      missing(o.GetMissingString().GetCString()),
      quote(o.GetByVariableFormat() == DataExportOptions::BYVAR_QUOTED_LABELS ? "\"" : ""),
      m_cLayout(*h.GetSession()),
      m_pRecords(pRecords) {}

int knExportContext::GetNumEntries() const { return handler.GetNumCalcData(); }

const KnVector<knCalcData*>& knExportContext::GetRecords(int iEntry) const {
  // Entries outside the records read beforehand fall through to the handler.
  if (m_pRecords != nullptr && iEntry >= 0 && iEntry < m_pRecords->GetNumEntries()) return m_pRecords->GetRecords(iEntry);
  return handler.GetCalcDataVector(iEntry);
}

// make may run on several threads at once, so it should write only to the text it is given; take
// runs on the calling thread in ascending entry order.
void knExportContext::ForEntriesInOrder(const std::function<void(int, EntryText&)>& make,
                                        const std::function<void(int, const EntryText&)>& take) const {
  const int n = GetNumEntries();
  const int threads = knExportThreads(8);
  if (m_pRecords == nullptr || n < 200 || threads == 1) {
    for (int i = 0; i < n; ++i) {
      EntryText text;
      make(i, text);
      take(i, text);
    }
    return;
  }
  // Bounds the texts held at once: 2500 entries run as 0 to 1023, 1024 to 2047 and 2048 to 2499.
  constexpr int kWindow = 1024;
  std::vector<EntryText> texts(static_cast<size_t>(std::min(n, kWindow)));
  for (int first = 0; first < n; first += kWindow) {
    const int end = std::min(n, first + kWindow);
    // Hands out each index once. Threads push it past end when they stop, so every window starts a
    // new counter.
    std::atomic<int> next{first};
    knRunParts(threads, [&](int) {
      for (int i = next++; i < end; i = next++) {
        EntryText& text = texts[static_cast<size_t>(i - first)];
        // The slot may still hold an entry of the window before.
        text = EntryText();
        make(i, text);
      }
    });
    for (int i = first; i < end; ++i) take(i, texts[static_cast<size_t>(i - first)]);
  }
}

void knExportContext::ReleaseRecords() const {
  // Records read beforehand belong to the caller and stay.
  if (m_pRecords == nullptr) handler.ClearCalcDataVector();
}

std::vector<int32_t> knExportContext::GetCodes(int iEntry) const {
  const knCombos& combos = handler.GetCombos();
  const int base = handler.GetNumBaseCohorts();
  // Entries from base on are comparisons, numbered after the combinations: with base 6 and 4
  // combinations, entry 7 is 4 + 1 = 5. An index out of range gives no codes.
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

std::vector<std::string> knByVarFields(const knSession& session, const DataExportOptions& options,
                                       const std::vector<int32_t>& codes, const std::string& quote) {
  std::vector<std::string> fields;
  const int32_t numByVars = session.GetNumByVars();
  for (size_t j = 0; j < codes.size(); ++j) {
    std::string field = std::to_string(codes[j]);
    if (options.GetByVariableFormat() != DataExportOptions::BYVAR_NUMBERS && numByVars > 0) {
      // The remainder restarts the by-variables for a comparison's second cohort: with two of
      // them, code 2 belongs to variable 0 again.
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

std::vector<std::string> knExportContext::ByVarFields(const std::vector<int32_t>& codes) const {
  return knByVarFields(session, options, codes, quote);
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

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// The digits of |v| rounded to p decimals when the scaled value is far
// enough from a rounding tie that its rounding error cannot change the
// result; false otherwise (the caller takes the exact conversion).
bool FastFixed(int p, double v, std::string& out, bool append) {
  if (p < 0 || p > 15 || !std::isfinite(v)) return false;
  const double a = std::fabs(v);
  const double scaled = a * kPow10[p];  // relative error at most 2^-53
  // Below 2^52 the fraction is exact, and the number has at most 16 digits, which fit the buffer
  // with point and sign.
  if (!(scaled < 0x1p52)) return false;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact below 2^52
  // Near a tie the product cannot be trusted: 2.675 at two decimals scales to about 267.5, though
  // the stored value lies just below 2.675. Such values go to the exact conversion, which gives
  // 2.67.
  if (std::fabs(fraction - 0.5) <= scaled * 0x1p-50 + 0x1p-60) return false;
  const uint64_t n = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  char digits[32];
  char* end = digits + sizeof digits;
  char* at = end;
  uint64_t rest = n;
  int written = 0;
  // Writes digits from the right until more than p exist, which supplies leading zeros: n = 5 with
  // p = 2 gives "0.05".
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
    ++written;
    if (written == p) *--at = '.';
  } while (rest > 0 || written <= p);
  if (p > 0 && at[0] == '.') *--at = '0';
  // The sign survives rounding to zero, as in printf: -0.001 at two decimals is "-0.00".
  if (std::signbit(v)) *--at = '-';
  if (append) out.append(at, end);
  else out.assign(at, end);
  return true;
}

}  // namespace

std::string knExportContext::FixedText(int iPrecision, double dValue) {
  // "%<width>.<precision>f" without its padding, "." always.
  std::string text;
  if (FastFixed(iPrecision, dValue, text, false)) return text;
  char buffer[400];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, dValue, std::chars_format::fixed,
                                               iPrecision < 0 ? 0 : iPrecision);
  // Reached when the buffer is too short, as with a very large precision.
  if (r.ec != std::errc()) return knTableText::FixedTrimmed(20, iPrecision, dValue);
  return std::string(buffer, r.ptr);
}

void knExportContext::AppendNumber(std::string& out, int iPrecision, double dValue) const {
  // FastFixed leaves out unchanged when it returns false, so the fallback can append to it.
  if (std::isinf(dValue)) out += missing;
  else if (!FastFixed(iPrecision, dValue, out, true)) out += FixedText(iPrecision, dValue);
}

int knExportContext::Prec(int32_t iOption) const { return display.GetInt(iOption); }

bool knExportContext::Show(int32_t iOption) const { return display.GetInt(iOption) != 0; }

int knExportContext::MinKnots() const { return session.GetInt(knSession::NV_MIN_KNOTS); }

int knExportContext::FinalModelIndex(const knCalcData& record) { return record.GetBestFitModelIndex(); }

std::vector<int> knExportContext::ModelsToWrite(const knCalcData& record) const {
  std::vector<int> models;
  if (options.GetExportBestFitOnly()) {
    const int index = FinalModelIndex(record);
    // Without a valid final model the list stays empty.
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
