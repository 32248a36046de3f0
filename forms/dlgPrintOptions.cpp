/*
 * Holds the decisions behind the print dialog and turns them into print options. The constructor
 * derives from the session and the stored graph settings which choices are open, the handlers then
 * change the public state, and Print checks that state before it copies it into the borrowed
 * options object. Both checks come ahead of the first write, so a refused print leaves the options
 * as they were. The options object is held by reference and must outlive the dialog.
 */
#include "forms/dlgPrintOptions.h"

#include <cstdlib>

#include "platform/knPrompter.h"
#include "session/knPrintOptions.h"
#include "session/knSession.h"

const char* const dlgPrintOptions::kNoSectionMessage = "You must select to print information from at least one tab.";
const char* const dlgPrintOptions::kGraphSizeMessage =
    "High Resolution Graphs must have a width and height greater than zero and less than or equal to 10000.";

namespace {

const int32_t kNeverSet = 99999;

// The integer value of a text box; a text that is not a number reads 0.
int32_t IntegerOf(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  while (*end == ' ') ++end;
  if (*end != '\0') return 0;
  return value > 1000000 || value < -1000000 ? 0 : static_cast<int32_t>(value);
}

}  // namespace

dlgPrintOptions::dlgPrintOptions(knPrintOptions& options, const knSession& session, const Stored& stored)
    : options_(options) {
  // These three flags must be set before OneModelOnly is called further down, since it reads
  // nothing else.
  comparison_ = session.IsComparison();
  delay_ = session.IsDelayRun();
  jump_ = session.IsJumpRun();
  // Every section starts enabled; the lines below only take away what the session cannot offer.
  enabled.fill(true);
  checked[SEC_GRAPH] = true;
  if (!session.GetBool(knSession::NV_LOG_MODEL)) {
    checked[SEC_TRENDS] = false;
    enabled[SEC_TRENDS] = false;
  }
  enabled[SEC_COMPARISON] = comparison_;
  if (OneModelOnly()) {
    allModelsEnabled = false;
    models = MODELS_CURRENT;
  }
  enabled[SEC_JUMP_MODEL] = jump_;
  checked[SEC_JUMP_MODEL] = jump_;
  highResolution = stored.useHighResolution == 1;
  // Width and height are tested separately, so a stored width of 800 with an unset height shows
  // "800" and "1500".
  widthText = stored.width == kNeverSet ? "2100" : std::to_string(stored.width);
  heightText = stored.height == kNeverSet ? "1500" : std::to_string(stored.height);
  sizeBoxesEnabled = highResolution;
  graphsGroupEnabled = checked[SEC_GRAPH];
}

void dlgPrintOptions::SetAllCohorts(bool bAll) {
  allCohorts = bAll;
  if (bAll) {
    // With all cohorts chosen, the final model is the only choice left, so the selection moves
    // there along with the disabling.
    currentModelEnabled = false;
    allModelsEnabled = false;
    models = MODELS_FINAL;
  } else {
    currentModelEnabled = true;
    allModelsEnabled = !OneModelOnly();
  }
}

void dlgPrintOptions::SetModels(int iModels) {
  if (iModels == MODELS_ALL && !allModelsEnabled) return;
  if (iModels == MODELS_CURRENT && !currentModelEnabled) return;
  models = iModels;
}

void dlgPrintOptions::SetSection(int iSection, bool bChecked) {
  // The range test comes first because it guards the array index; a disabled section keeps its
  // present state.
  if (iSection < 0 || iSection >= SEC_COUNT || !enabled[static_cast<size_t>(iSection)]) return;
  checked[static_cast<size_t>(iSection)] = bChecked;
  if (iSection == SEC_GRAPH) graphsGroupEnabled = bChecked;
}

void dlgPrintOptions::SetPrintAll(bool bChecked) {
  printAll = bChecked;
  if (!bChecked) return;
  for (int s = 0; s < SEC_COUNT; ++s)
    if (enabled[static_cast<size_t>(s)]) SetSection(s, true);
}

void dlgPrintOptions::SetHighResolution(bool bChecked) {
  highResolution = bChecked;
  sizeBoxesEnabled = bChecked;
}

bool dlgPrintOptions::Print(knPrompter& prompter) {
  bool any = false;
  for (bool b : checked) any = any || b;
  if (!any) {
    prompter.Message(kNoSectionMessage, "Warning", knButtons::Ok, knIcon::Warning);
    return false;
  }
  const int32_t width = IntegerOf(widthText), height = IntegerOf(heightText);
  // The size texts count only while high resolution is on, so unusable text in them does not block
  // an ordinary print.
  if (highResolution && (width < 1 || width > kMaxGraphSize || height < 1 || height > kMaxGraphSize)) {
    prompter.Message(kGraphSizeMessage, "Warning", knButtons::Ok, knIcon::Warning);
    return false;
  }
  options_.SetCancelPrinting(false);
  options_.SetPrintSessionParams(checked[SEC_SESSION]);
  options_.SetCohortToPrint(allCohorts ? knPrintOptions::AllCohorts : knPrintOptions::CurrentCohort);
  options_.SetModelToPrint(models == MODELS_CURRENT ? knPrintOptions::CurrentModel
                           : models == MODELS_FINAL ? knPrintOptions::BestFitModel
                                                    : knPrintOptions::AllModels);
  options_.SetPrintGraph(checked[SEC_GRAPH]);
  options_.SetPrintData(checked[SEC_DATA]);
  options_.SetPrintModelEstimates(checked[SEC_MODEL_ESTIMATES]);
  options_.SetPrintJumpModel(checked[SEC_JUMP_MODEL]);
  options_.SetPrintTrends(checked[SEC_TRENDS]);
  options_.SetPrintPermTests(checked[SEC_MODEL_SELECTION]);
  options_.SetPrintComparisons(checked[SEC_COMPARISON]);
  if (highResolution) options_.SetUseHighResolutionGraphs(width, height);
  return true;
}

void dlgPrintOptions::Cancel() { options_.SetCancelPrinting(true); }
