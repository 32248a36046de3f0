/*
 * Builds the texts and rows of the cohort error lists and keeps the answer to the question about
 * too few observations. Error lists from the callers become pairs of strings, which serve both the
 * grids and the plain-text versions, so the two show the same rows. The observation question reads
 * its stored choice from the session when it is constructed and writes it back only in OnOKClick,
 * so dropping the dialog without that call leaves the session unchanged.
 */
#include "forms/dlgRunDialogs.h"

#include "input/knCohort.h"
#include "session/NumOfObs.h"
#include "session/knSession.h"

namespace {

// Gives exactly one output row per input row, which SetData relies on when it counts the cohorts.
// A row with fewer than two elements gets empty text in the missing places instead of being
// indexed past its end.
std::vector<frmErrorRow> Rows(const KnVector<KnVector<KnString>>& list) {
  std::vector<frmErrorRow> rows;
  for (uint32_t i = 0; i < list.GetNumElements(); ++i) {
    const KnVector<KnString>& row = list[i];
    rows.emplace_back(row.GetNumElements() > 0 ? row[0].GetCString() : "",
                      row.GetNumElements() > 1 ? row[1].GetCString() : "");
  }
  return rows;
}

// Each row becomes its two texts with a tab between them and a line break at the end; an empty
// list gives an empty string.
std::string RowsText(const std::vector<frmErrorRow>& rows) {
  std::string text;
  for (const frmErrorRow& row : rows) text += row.first + "\t" + row.second + "\n";
  return text;
}

}  // namespace

void frmCohortErrorList::SetData(const KnVector<KnVector<KnString>>& cohortErrors, int32_t numCohorts) {
  cohortRows_ = Rows(cohortErrors);
  numberOfCohorts_ = "Total number of cohorts:  " + std::to_string(numCohorts);
  // The count is the number of rows, so the caller must pass one row per cohort: a cohort listed
  // twice would count twice.
  numberOfErrors_ = "Number of cohorts that will not be executed:  " + std::to_string(cohortRows_.size());
}

void frmCohortErrorList::SetGeneralError(const KnVector<KnVector<KnString>>& generalErrors) {
  generalRows_ = Rows(generalErrors);
}

void frmCohortErrorList::SetSessionRunInfo(const std::string& sessionLabel, int32_t runNumber) {
  caption_ = "Warning!!  " + sessionLabel + " Job-" + std::to_string(runNumber);
}

void frmCohortErrorList::SetVerifyMessage() {
  message_ = "execute the session, please press the Ok button.  Otherwise, please press the Cancel button.";
}

std::string frmCohortErrorList::AsText() const {
  std::string text = Title() + "\n";
  // Follows the grids' visibility, so a list without rows leaves out its heading as well.
  if (IsCohortGridVisible()) text += CohortText() + "\n" + RowsText(cohortRows_);
  if (IsGeneralGridVisible()) text += GeneralText() + "\n" + RowsText(generalRows_);
  text += numberOfCohorts_ + "\n" + numberOfErrors_ + "\n\n" + message_;
  return text;
}

dlgCohortDataError::dlgCohortDataError(const KnVector<knCohort>& cohortsWithErrors, bool forSaving,
                                       int32_t numCohorts)
    : numCohorts_(numCohorts), numWithErrors_(static_cast<int32_t>(cohortsWithErrors.GetNumElements())) {
  errorType_ = std::string("The following issues were found in the cohort data.  Trendknot cannot ") +
               (forSaving ? "save" : "run") + " this session until these issues are resolved.";
  for (uint32_t i = 0; i < cohortsWithErrors.GetNumElements(); ++i) {
    const knCohort& cohort = cohortsWithErrors[i];
    for (int32_t m = 0; m < cohort.GetNumErrorMessages(); ++m) {
      // Blank messages add no row, yet their cohort still counts in numWithErrors_.
      if (cohort.GetErrorMessage(m).GetIsEmpty()) continue;
      // The cohort's label is repeated on each of its messages, so every row can be read by
      // itself.
      rows_.emplace_back(cohort.GetFullCohortFormat().GetCString(), cohort.GetErrorMessage(m).GetCString());
    }
  }
}

std::string dlgCohortDataError::TotalText() const {
  // A negative total, such as the constructor's default of -1, means the number is not known, and
  // the caption then ends without one.
  return "Total Number of Cohorts:  " + (numCohorts_ < 0 ? std::string() : std::to_string(numCohorts_));
}

std::string dlgCohortDataError::WithIssuesText() const {
  return "Number of Cohorts With One or More Issues:  " + std::to_string(numWithErrors_);
}

std::string dlgCohortDataError::AsText() const {
  return Title() + "\n" + errorType_ + "\n\n" + RowsText(rows_) + "\n" + TotalText() + "\n" + WithIssuesText();
}

dlgNumberOfObservations::dlgNumberOfObservations(const KnVector<NumOfObs>&, int32_t maxKnots, int32_t minKnots,
                                                 knSession& session)
    : session_(session), minKnots_(minKnots) {
  const std::string max = std::to_string(maxKnots);
  title_ = "Trendknot detected cohorts with fewer observations than recommended to run with a setting of " + max +
           " maximum Trendknots.  Please choose how you would like Trendknot to handle these cohorts.";
  highestMax_ = "Lower the maximum number of trendknots to the number closest to " + max +
                " (Note: This could result in using a maximum number of trendknots that is higher than the "
                "recommended default setting)";
  dontExecute_ = "Do not execute cohorts that do not have enough observations to meet the default recommendations "
                 "for a maximum of " + max + " trendknots";
  const int32_t stored = session.GetInt(knSession::NV_UNEVEN_OBS_ACTION);
  // Any stored value other than 1 or 2 falls back to 0, the default choice.
  choice_ = stored == 1 || stored == 2 ? stored : 0;
}

void dlgNumberOfObservations::OnOKClick() {
  // SetChoice takes any number unchecked, so the value is limited again before it is stored: a
  // choice of 5 is written as 0.
  session_.SetInt(knSession::NV_UNEVEN_OBS_ACTION, choice_ == 1 || choice_ == 2 ? choice_ : 0);
}

std::string dlgEmpQFSMNag::Message() {
  // The pieces are joined into one string without separators, so the space at the end of each
  // piece is needed to keep words apart.
  return "The Empirical Quantile (EmpQ) method has been shown to produce more accurate confidence intervals. However, "
         "this method can add a substantial amount of time to your Trendknot job execution.\n\nTo speed up the "
         "execution, Trendknot can use the EmpQ method on the Final Selected Model (FSM) only and use the Parametric "
         "Method for all other models.\n\n\nPlease select how you would like to proceed.";
}
