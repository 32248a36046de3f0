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
// Thread safety: user-interface thread (reads records through the handler).

#include "forms/knCohortTree.h"

class knCalcHandler;

// numericValues: the numbers of the by-variable values instead of their
// labels (the window's Display Numeric Value state).
knCohortTreeInput knMakeCohortTreeInput(knCalcHandler& handler, bool numericValues);
