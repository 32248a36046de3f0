#pragma once
// knCohortTreeSource: the cohort tree's description of an output, read from
// its handler: one cohort per by-variable combination (one "All" cohort
// without by-variables), each with one block per results record (sub-model
// of a jump / comparability-ratio run, half of a delay run), its label
// parts, whether it was analysed or excluded by the user, its model range
// and the position of its final selected model.
//
// A pairwise comparison run also lists every pair of each group with the
// pair's entry, the analysed flags, the final relationship and the final
// model positions of the two cohorts and of the comparison.
// With a tracker the position runs from 0 to 100 over the cohorts and a
// cancel stops the reading (the description is then incomplete).
// Thread safety: one thread at a time (reads records through the handler):
// the user-interface thread, or a job window's worker while it waits.

#include "forms/knCohortTree.h"

class knCalcHandler;
class knProgressTracker;

// The observation count of every cohort into the output's session (once),
// which the model ranges of cohorts with varying observations need; in a
// clustering or custom-group run also the cluster cohorts' labels into the
// handler's combinations, which the tree's label parts need. Called by
// knMakeCohortTreeInput.
void knLoadCohortObservations(knCalcHandler& handler);

// numericValues: the numbers of the by-variable values instead of their
// labels (the window's Display Numeric Value state).
knCohortTreeInput knMakeCohortTreeInput(knCalcHandler& handler, bool numericValues,
                                        knProgressTracker* tracker = nullptr);
