#pragma once
// knExportContext: what every export writer reads about an output: the
// handler, its session and display options, the export options, and the
// row rules they share (by-variable fields, number texts, entries and the
// final selected model).
//
// Entries are the output's records in cohort-index order (base records, then
// comparisons): GetNumEntries of them; GetRecords reads one entry's records
// (the handler owns them until the next read), or the records an export run
// read once (knExportRecords) when they are given.
// Numbers in export files always use "." and carry no blanks, whatever the
// output's decimal-separator option or the user's locale.
// Thread safety: one object per export job.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/KnVector.h"
#include "display/knCohortRecordLayout.h"

class DataExportOptions;
class OutputDisplayOptions;
class knCalcData;
class knCalcHandler;
class knExportRecords;
class knSession;

// One field per code: the code, or its value label when labels are chosen
// and the by-variable has a value format; enclosed in quote.
std::vector<std::string> knByVarFields(const knSession& session, const DataExportOptions& options,
                                       const std::vector<int32_t>& codes, const std::string& quote);

class knExportContext {
 public:
  knExportContext(knCalcHandler& handler, const DataExportOptions& options,
                  const knExportRecords* pRecords = nullptr);

  knCalcHandler& handler;
  const knSession& session;
  const DataExportOptions& options;
  const OutputDisplayOptions& display;
  char delimiter;
  std::string lineEnd;
  std::string missing;
  std::string quote;  // "\"" for labels in quotes, else empty

  int GetNumEntries() const;
  const KnVector<knCalcData*>& GetRecords(int iEntry) const;
  // Deletes the records the handler read for GetRecords (nothing when they
  // are an export run's shared records).
  void ReleaseRecords() const;
  // The by-variable codes of an entry (both cohorts' for a comparison).
  std::vector<int32_t> GetCodes(int iEntry) const;
  // One field per code: the code, or its value label when labels are chosen
  // and the by-variable has a value format; enclosed in the quote.
  std::vector<std::string> ByVarFields(const std::vector<int32_t>& codes) const;
  // The by-variable names, quoted, iRepeat times.
  std::vector<std::string> ByVarNames(int iRepeat) const;
  // FormatTableValue: an infinite value gives the missing text; otherwise
  // "%<width>.<precision>f" without blanks.
  std::string Number(int iWidth, int iPrecision, double dValue) const;
  // Number's text appended to out.
  void AppendNumber(std::string& out, int iPrecision, double dValue) const;
  // "%.<precision>f" of a finite value (the digits of the padded formats).
  static std::string FixedText(int iPrecision, double dValue);
  int Prec(int32_t iOption) const;
  bool Show(int32_t iOption) const;
  int MinKnots() const;
  // The model index of the final selected model (the first model with the
  // record's best-fit number of trendknots), -1 when none.
  static int FinalModelIndex(const knCalcData& record);
  // The models of a record to write: the final selected one, or all.
  std::vector<int> ModelsToWrite(const knCalcData& record) const;
  // The text of one entry: whether the entry counts (for the header rule of
  // its writer), the header line to write before it when it is the first
  // that counts, and its lines.
  struct EntryText {
    bool counts = false;
    std::string head, body;
  };
  // make(i, text) for every entry, then take(i, text) in entry order. With
  // an export run's shared records make runs on up to four threads over
  // windows of entries (it must only read); otherwise entry by entry, take
  // right after make.
  void ForEntriesInOrder(const std::function<void(int, EntryText&)>& make,
                         const std::function<void(int, const EntryText&)>& take) const;
  // The first letter of the interval name, upper-cased ("A" for Annual).
  std::string IntervalLetter() const;

 private:
  knCohortRecordLayout m_cLayout;
  const knExportRecords* m_pRecords;
};
