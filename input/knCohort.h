#pragma once
// knCohort: one cohort (by-group) of the input file as the session editor
// sees it: its key (the trimmed by-variable texts joined by "/"), its full
// format (the same values as value labels), the independent-variable text,
// rate text and standard-error text of every kept line, the data line
// numbers, and the messages the cohort manager's checks attached to it.
// A plain value (copyable member-wise). Index errors raise KnExceptions.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class knCohort {
 public:
  knCohort() = default;
  knCohort(const knCohort& other) = default;
  knCohort& operator=(const knCohort& other) = default;
  virtual ~knCohort() = default;

  const KnString& GetCohortKey() const { return key_; }
  void SetCohortKey(const KnString& key) { key_ = key; }
  const KnString& GetFullCohortFormat() const { return fullFormat_; }
  void SetFullCohortFormat(const KnString& format) { fullFormat_ = format; }

  int32_t GetNumObservations() const { return static_cast<int32_t>(observations_.GetNumElements()); }
  // "Requested observation (i + 1) is out of Range.  Number of obseravtions
  // is: n" and a line feed.
  const KnString& GetObservations(int32_t i) const;
  const KnVector<KnString>& GetObservationsVector() const { return observations_; }
  void AddObservation(const KnString& x) { observations_.AddElement(x); }
  void SetObservations(const KnVector<KnString>& observations) { observations_ = observations; }

  const KnVector<KnString>& GetRateTexts() const { return rates_; }
  void AddRate(const KnString& rate) { rates_.AddElement(rate); }
  const KnVector<KnString>& GetStandardErrorTexts() const { return standardErrors_; }
  void AddStandardError(const KnString& se) { standardErrors_.AddElement(se); }
  void ClearRatesAndStandardErrors();

  int32_t GetNumDataLines() const { return static_cast<int32_t>(lineNumbers_.GetNumElements()); }
  int32_t GetDataLineNumber(int32_t i) const;
  int32_t GetFirstDataLineNumber() const;
  int32_t GetLastDataLineNumber() const;
  void AddDataLineNumber(int32_t line) { lineNumbers_.AddElement(line); }

  int32_t GetNumErrorMessages() const { return static_cast<int32_t>(messages_.GetNumElements()); }
  const KnString& GetErrorMessage(int32_t i) const;
  void AddErrorMessage(const KnString& message) { messages_.AddElement(message); }

  // Empties the lists of observations, rates, standard errors and line
  // numbers (key, format and messages stay).
  void ClearLines();

 private:
  KnString key_;
  KnString fullFormat_;
  KnVector<KnString> observations_;
  KnVector<KnString> rates_;
  KnVector<KnString> standardErrors_;
  KnVector<int32_t> lineNumbers_;
  KnVector<KnString> messages_;
};
