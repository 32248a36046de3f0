#pragma once
// The cohort error lists and the small questions before a run, without
// widgets: their captions, texts, buttons and answers.
//   frmCohortErrorList      cohorts that will not be executed and general
//                           issues; OK goes on, Cancel stops;
//   dlgCohortDataError      cohort errors that block a run or a save;
//   dlgNumberOfObservations how to treat cohorts with too few observations
//                           (option 63);
//   dlgEmpQJumpWarning, dlgEmpQFSMNag, dlgLinearAAPCWarning: the interval
//                           and AAPC questions.
// Thread safety: plain values, interface thread.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/KnString.h"
#include "core/KnVector.h"

class knCohort;
class knSession;
class NumOfObs;

// A row of an error grid: the cohort label (or issue type) and the text.
using frmErrorRow = std::pair<std::string, std::string>;

class frmCohortErrorList {
 public:
  static constexpr int32_t kHelpTopic = 28;
  static constexpr int32_t kBothGridsHeight = 538;
  explicit frmCohortErrorList(double fontFactor = 1.0) : fontFactor_(fontFactor) {}

  // Rows from the handler's lists (first element label or type, second the
  // description).
  void SetData(const KnVector<KnVector<KnString>>& cohortErrors, int32_t numCohorts);
  void SetGeneralError(const KnVector<KnVector<KnString>>& generalErrors);
  void SetSessionRunInfo(const std::string& sessionLabel, int32_t runNumber);
  void SetVerifyMessage();

  std::string Caption() const { return caption_; }
  std::string Title() const { return "Issues Found in Cohort Data"; }
  std::string CohortText() const {
    return "The following cohorts will not cohorts will not be executed.  Please see the description next to each "
           "cohort for the reason(s) why.";
  }
  std::string GeneralText() const {
    return "In addition, Trendknot found the following issues with your data.  These issues will not prevent "
           "execution.";
  }
  const std::string& MessageText() const { return message_; }
  const std::string& NumberOfCohortsText() const { return numberOfCohorts_; }
  const std::string& NumberOfErrorsText() const { return numberOfErrors_; }
  const std::vector<frmErrorRow>& CohortRows() const { return cohortRows_; }
  const std::vector<frmErrorRow>& GeneralRows() const { return generalRows_; }
  // Only grids with rows are shown; the general grid with its label.
  bool IsCohortGridVisible() const { return !cohortRows_.empty(); }
  bool IsGeneralGridVisible() const { return !generalRows_.empty(); }
  double GetFontFactor() const { return fontFactor_; }
  // The whole list as text (for the log of a silent run and the prompter).
  std::string AsText() const;

 private:
  double fontFactor_;
  std::string caption_ = "Warning!";
  std::string message_ =
      "If you want to continue the analysis, please press the Ok button.  If you wish to cancel the analysis, please "
      "press the Cancel button.";
  std::string numberOfCohorts_;
  std::string numberOfErrors_;
  std::vector<frmErrorRow> cohortRows_;
  std::vector<frmErrorRow> generalRows_;
};

class dlgCohortDataError {
 public:
  dlgCohortDataError(const KnVector<knCohort>& cohortsWithErrors, bool forSaving, int32_t numCohorts = -1);
  std::string Caption() const { return "Cohort Errors"; }
  std::string Title() const { return "Issues Found in Cohort Data"; }
  const std::string& ErrorTypeText() const { return errorType_; }
  std::string TotalText() const;
  std::string WithIssuesText() const;
  const std::vector<frmErrorRow>& Rows() const { return rows_; }
  std::string AsText() const;

 private:
  std::string errorType_;
  std::vector<frmErrorRow> rows_;
  int32_t numCohorts_;
  int32_t numWithErrors_;
};

class dlgNumberOfObservations {
 public:
  static constexpr int32_t kHelpTopic = 33;
  dlgNumberOfObservations(const KnVector<NumOfObs>& groups, int32_t maxKnots, int32_t minKnots, knSession& session);
  std::string Caption() const { return "Unequal Number of Observations"; }
  const std::string& TitleText() const { return title_; }
  std::string UseDefaultsText() const { return "Use the recommened default maximum number of trendknots for all cohorts"; }
  const std::string& UseHighestMaxText() const { return highestMax_; }
  const std::string& DontExecuteText() const { return dontExecute_; }
  std::string LinkText() const { return "Learn more about these options"; }
  // 0 defaults, 1 highest maximum, 2 do not execute.
  int32_t GetChoice() const { return choice_; }
  void SetChoice(int32_t choice) { choice_ = choice; }
  // Stores the choice into option 63.
  void OnOKClick();
  int32_t GetMinTrendknots() const { return minKnots_; }
  int32_t GetNumberOfObservations() const { return 0; }

 private:
  knSession& session_;
  int32_t minKnots_;
  int32_t choice_ = 0;
  std::string title_;
  std::string highestMax_;
  std::string dontExecute_;
};

struct dlgEmpQJumpWarning {
  std::string analysis;  // "Jump Model or Comparability Ratio" or "Pairwise Comparison"
  std::string Caption() const { return "Empirical Quantile Method Cannot Be Used"; }
  std::string Message() const {
    return "The Empirical Quantile Confidence Interval option cannot be used with the " + analysis +
           " at this time.\n\n\nTo run this session with the " + analysis +
           " you must use the Parametric method for calculating confidence intervals.";
  }
  std::string OkText() const { return "&Execute Using Parametric Method"; }
  std::string CancelText() const { return "&Cancel, Do Not Execute"; }
};

class dlgEmpQFSMNag {
 public:
  std::string Caption() const { return "Empirical Quantile Method -  Final Selected Model Only"; }
  static std::string Message();
  std::string FsmOnlyText() const { return "&Execute Using EmpQ For FSM Only"; }
  std::string AllModelsText() const { return "E&xecute Using EmpQ For All Models"; }
  std::string CancelText() const { return "&Cancel, Do Not Execute"; }
  std::string NagText() const { return "Do not show this message in future."; }
  std::string DefaultText() const {
    return "Always use Final Selected Model Only option when using Empirical Quantile method";
  }
  // 0 FSM only, 1 all models, 2 cancel (also when closed otherwise).
  int32_t GetResult() const { return result_; }
  void SetResult(int32_t result) { result_ = result; }
  bool GetNagCheck() const { return nag_; }
  void SetNagCheck(bool checked) { nag_ = checked; }
  bool GetSetDefault() const { return default_; }
  void SetSetDefault(bool checked) { default_ = checked; }

 private:
  int32_t result_ = 2;
  bool nag_ = false;
  bool default_ = false;
};

struct dlgLinearAAPCWarning {
  std::string Caption() const { return "APCs/AAPCs Cannot Be Calculated!"; }
  std::string Message() const {
    return "APCs/AAPCs cannot be calculated when Log Transformation is set to \"No\".  If you wish to calculate "
           "APCs/AAPCs, click Cancel and set Log Transformation to \"Yes\" on the Input File tab.";
  }
  std::string OkText() const { return "&Execute and Do Not Calculate APCs/AAPCs"; }
  std::string CancelText() const { return "&Cancel, Do Not Execute"; }
};
