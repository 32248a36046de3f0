#pragma once
// knRunPreparation: readies a session for a run, the steps the session
// window takes between its pre-run checks and handing the session to the
// run (the command-line runner takes the same steps):
//   1. the by-variables that the run adds for its own cohorts are appended:
//      the analysis-type by-variable of a jump / comparability-ratio run
//      with several analysis types (knSession::AddByVarJump), then the
//      delay-kind by-variable of a run on delay and non-delay data
//      (knSession::AddByVarDelay). This order is the order in which the
//      verification extends each by-group's codes (type code, then delay
//      code), so every code is labelled by its own format. A session that
//      already carries them (prepared before, or read from an output file)
//      does not get them twice;
//   2. every by-variable of the file without a value format gets one made
//      of its data values (knReadData::CheckForByVarFormats); a by-variable
//      for which none can be built (a decimal value) stops the preparation
//      and the by-variables of step 1 are removed again;
//   3. the response column (the dependent variable) as the session
//      window's lists write it, where a session built from a dictionary
//      has another: a dependent variable calculated from counts reads the
//      count column (the dictionary leaves none, and the run refuses every
//      record); in a run on delay and non-delay data whose rates are given
//      in the data, the non-delay kind reads the rate column (the
//      dictionary has the delay column there, so both kinds would fit the
//      delay-adjusted rates);
//   4. calculated rates: a response type that a calculated run does not
//      compute (an export dictionary of counts gives "Count") is the
//      age-adjusted rate, and rates are per 100,000 where the session gives
//      no number (a dictionary names none; the option's own default, 0,
//      would make every rate 0), as the session window selects them;
//   5. the per-cohort observation counts are read from the data
//      (knCohortManager::ReadAllCohorts).
//
// Errors: file problems of the reading steps pass through as KnException.
// Ownership: changes the caller's session; keeps nothing.
// Thread safety: one thread per session.

#include "core/KnString.h"
#include "core/KnVector.h"

class knSession;

class knRunPreparation {
 public:
  // Name of the by-variable AddByVarJump appends.
  static constexpr const char* JUMP_BYVAR_NAME = "Jump, Comparability, Standard";
  // Name of the by-variable AddByVarDelay appends.
  static constexpr const char* DELAY_BYVAR_NAME = "Delay and NonDelay";

  struct Result {
    bool ok = true;
    // No value format could be made for these by-variables (step 2 above):
    // the run's by-variables are removed again, the response column and
    // the observation counts are left as they were.
    KnVector<KnString> byVarsWithoutFormat;
  };

  static Result Prepare(knSession& session);
  // Appends the run's by-variables (step 1 above) after removing those
  // already there.
  static void AddRunByVariables(knSession& session);
  // Sets the response column the run reads (step 3 above).
  static void SetResponseColumn(knSession& session);
  // The response type and rates per n of a calculated run (step 4 above).
  static void SetCalculatedRateDefaults(knSession& session);
  // The run's by-variables that the session carries last, removed.
  static void RemoveRunByVariables(knSession& session);
  // A run that appends the analysis-type / delay-kind by-variable.
  static bool NeedsJumpByVar(const knSession& session);
  static bool NeedsDelayByVar(const knSession& session);
};
