/*
 * Holds the two size boxes as text, filled from the stored export options, and turns them into
 * numbers when the dialog is accepted.
 */
#include "forms/dlgGraphSize.h"

#include "forms/knExportDialogModel.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "session/DataExportOptions.h"

dlgGraphSize::dlgGraphSize() {
  knRegistry& registry = knGetShellContext().Settings();
  const int width = registry.GetSingleExportOption(DataExportOptions::EO_HIGH_RESOLUTION_GRAPH_WIDTH,
                                                   "Export Data Options");
  const int height = registry.GetSingleExportOption(DataExportOptions::EO_HIGH_RESOLUTION_GRAPH_HEIGHT,
                                                    "Export Data Options");
  // 99999 is what the registry gives for a missing value, so it is replaced by the default.
  widthText = width == 99999 ? "1024" : std::to_string(width);
  heightText = height == 99999 ? "768" : std::to_string(height);
}

bool dlgGraphSize::Ok(knPrompter& prompter) {
  // The texts are checked before conversion; a refusal leaves the earlier sizes unchanged.
  if (!knExportDialogModel::CheckGraphSize(prompter, widthText, heightText)) return false;
  giGraphWidth = knExportDialogModel::SizeValue(widthText);
  giGraphHeight = knExportDialogModel::SizeValue(heightText);
  return true;
}
