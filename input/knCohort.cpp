/*
 * Implements the checked element access and the clearing of a cohort's lists. The getters test
 * their index or the list's emptiness first and raise a KnException instead of reading outside the
 * list. ClearLines empties what was gathered per data line and leaves the messages, so
 * GetErrorMessage still works afterwards.
 */
#include "input/knCohort.h"

#include "core/KnException.h"

namespace {

// Shows the index one-based: index 5 in a list of 5 is reported as (6) with the count 5. Being
// noreturn, it relies on Generate to throw.
[[noreturn]] void RaiseRange(const char* what, int32_t i, const char* countText, int32_t count, const char* source) {
  KnString message;
  message << "Requested " << what << " (" << (i + 1) << ") is out of Range.  " << countText << count << "\n";
  KnException::Generate(message.GetCString(), source);
}

}  // namespace

const KnString& knCohort::GetObservations(int32_t i) const {
  if (i < 0 || i >= GetNumObservations())
    RaiseRange("observation", i, "Number of obseravtions is: ", GetNumObservations(),
               "knCohort::GetObservations(int)");
  return observations_[static_cast<uint32_t>(i)];
}

int32_t knCohort::GetDataLineNumber(int32_t i) const {
  if (i < 0 || i >= GetNumDataLines())
    RaiseRange("data line number", i, "Number of data lines is: ", GetNumDataLines(),
               "knCohort::GetDataLineNumber(int)");
  return lineNumbers_[static_cast<uint32_t>(i)];
}

int32_t knCohort::GetFirstDataLineNumber() const {
  if (GetNumDataLines() == 0) KnException::Generate("Data lines vector is empty.\n", "knCohort::GetFirstDataLineNumber()");
  return lineNumbers_[0];
}

// Last means last added, not the highest number.
int32_t knCohort::GetLastDataLineNumber() const {
  if (GetNumDataLines() == 0) KnException::Generate("Data lines vector is empty.\n", "knCohort::GetLastDataLineNumber()");
  return lineNumbers_[lineNumbers_.GetNumElements() - 1];
}

const KnString& knCohort::GetErrorMessage(int32_t i) const {
  if (i < 0 || i >= GetNumErrorMessages())
    RaiseRange("error message", i, "Number of error messages is: ", GetNumErrorMessages(),
               "knCohort::GetErrorMessage(int)");
  return messages_[static_cast<uint32_t>(i)];
}

void knCohort::ClearRatesAndStandardErrors() {
  rates_.RemoveAllElements();
  standardErrors_.RemoveAllElements();
}

void knCohort::ClearLines() {
  observations_.RemoveAllElements();
  ClearRatesAndStandardErrors();
  lineNumbers_.RemoveAllElements();
}
