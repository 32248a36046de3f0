/*
 * Sets a print job's choices to their defaults and switches high-resolution graphs on together
 * with their size.
 */
#include "session/knPrintOptions.h"

knPrintOptions::knPrintOptions() { Init(); }

// The header's member initialisers repeat these defaults; change both together.
void knPrintOptions::Init() {
  cancelPrinting_ = false;
  isSEPresent_ = false;
  printSessionParams_ = false;
  cohortSelection_ = CurrentCohort;
  modelSelection_ = CurrentModel;
  printLocation_ = 0;
  printGraph_ = true;
  printData_ = true;
  printModelEstimates_ = true;
  printJumpModel_ = false;
  printTrends_ = false;
  printPermTests_ = false;
  printComparisons_ = false;
  useHighResolutionGraphs_ = false;
  highResolutionGraphWidth_ = 0;
  highResolutionGraphHeight_ = 0;
}

// The size is stored as given, with no range check.
void knPrintOptions::SetUseHighResolutionGraphs(int32_t width, int32_t height) {
  useHighResolutionGraphs_ = true;
  highResolutionGraphWidth_ = width;
  highResolutionGraphHeight_ = height;
}
