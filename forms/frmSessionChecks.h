#pragma once
// The session window's checks before a run, a verification or a save: the
// control states (and a few facts about the data) in, the collected problem
// text out, one line per problem beginning with the page it concerns. The
// checks change nothing; frmSessionVerifier (below) shows their result and
// asks the custom-groups question.
//
// Thread safety: free functions and plain values; the verifier runs on the
// interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/frmSessionControls.h"

class frmSession;
class knPrompter;

// What the checks need besides the controls.
struct frmPreRunFacts {
  // Column names of the preview ("<MISSING HEADER>" marks a column without a
  // heading).
  std::vector<std::string> columns;
  // The by-variables: name and 1-based column (0 or less: none).
  std::vector<std::string> byVarNames;
  std::vector<int32_t> byVarColumns;
  // Values of the independent variable in data order, the excluded ones, and
  // the indexes of the first and last included value.
  std::vector<std::string> independentValues;
  std::vector<std::string> excludedValues;
  int32_t firstIncluded = -9999;
  int32_t lastIncluded = -9999;
  // Stored observation counts per cohort and the number of trend lines.
  std::vector<int32_t> cohortObsCounts;
  int32_t numTrendLines = 0;
  // The cohorts do not all have the same number of observations.
  bool varyingObservations = false;
  bool customXLabels = false;  // option 54
  bool matrixFileExists = false;
  // The Advanced Analysis Tools page button's caption.
  std::string advancedCaption = "Advanced Analysis Tools";
};

// A warning dialog a check shows at once (dlgWarning of that kind) with the
// text collected so far.
struct frmCheckDialog {
  int32_t kind = 0;
  std::string text;
};

struct frmCheckResult {
  std::string text;                    // every problem, in check order
  std::vector<frmCheckDialog> dialogs;  // shown by the checks themselves
  bool positionsOk = true;
  bool parametersOk = true;
  bool indVarOk = true;
  bool Ok() const { return positionsOk && parametersOk && indVarOk; }
};

namespace frmSessionChecks {

// The Windows-era rule: at most one "-", at most one ".", at least one digit,
// a "-" only first and no "." before it; other characters are not examined.
bool IsValidNumber(const std::string& text);

// Each appends its problems to text and returns true when it found none.
bool CheckPositions(const frmSessionControls& c, const frmPreRunFacts& facts, std::string& text);
bool CheckParameters(const frmSessionControls& c, const frmPreRunFacts& facts, int32_t runType, std::string& text,
                     std::vector<frmCheckDialog>& dialogs);
bool CheckIndVar(const frmSessionControls& c, std::string& text);

// CheckPositions, CheckParameters and CheckIndVar in that order.
frmCheckResult CheckControls(const frmSessionControls& c, const frmPreRunFacts& facts, int32_t runType);
// CheckParameters and CheckPositions, the checks before a save.
frmCheckResult CheckForSave(const frmSessionControls& c, const frmPreRunFacts& facts, int32_t runType);

// The facts of a window's current set-up.
frmPreRunFacts GatherFacts(const frmSession& form);

}  // namespace frmSessionChecks

// VerifyControls of the session window: the input file check (when asked),
// the checks, the "Error - Invalid Settings" box and the dialogs the checks
// show, the custom-groups question. The dialogs of kinds 1 and 7 go to
// showWarning (the prompter's message box when none is given).
class frmSessionVerifier {
 public:
  static constexpr const char* kInvalidSettingsCaption = "Error - Invalid Settings";

  frmSessionVerifier(frmSession& form, knPrompter& prompter);
  void SetWarningDisplay(std::function<void(const std::string& text, int32_t kind)> show) {
    showWarning_ = std::move(show);
  }
  // True when the run (or verification) may go on.
  bool VerifyControls(bool checkInputFile);
  // The checks of a save; true when the session may be written.
  bool VerifyForSave();
  const frmCheckResult& GetLastResult() const { return last_; }

 private:
  void ShowDialogs(const frmCheckResult& result);

  frmSession& form_;
  knPrompter& prompter_;
  std::function<void(const std::string&, int32_t)> showWarning_;
  frmCheckResult last_;
};
