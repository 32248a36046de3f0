/*
 * Turns what is known about one output into the state of an export dialog, and that state into an
 * export choice. SetupFor collects the facts from the run's handler, the constructor derives check
 * boxes, base name and captions from them, and LoadDefaults fills the options from the
 * preferences. Handlers change the public fields and RefreshControls recomputes the group flags,
 * so code that writes those fields directly must call it afterwards. Ok asks the questions and
 * turns the size texts into numbers. GetChoice and GetNames then describe the export; a batch
 * export uses the two silent setters instead of saved settings.
 */
#include "forms/knExportDialogModel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "core/KnFileName.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "platform/knPrompter.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

// LoadDefaults and SaveDefaults must use the same section, or saved settings would not be found
// again.
constexpr const char* kSection = "Export Data Options";
using DEO = DataExportOptions;

// An empty path, a failed stat and a plain file all give false; a symbolic link to a folder gives
// true, because stat follows links.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// F_OK tests existence only, so a folder or an unreadable file of that name counts as existing
// too.
bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

int ToInt(const std::string& text) { return knExportDialogModel::SizeValue(text); }

}  // namespace

// The order matters: LoadDefaults needs allGraphsEnabled to decide whether a saved "all graphs"
// may be used, and it ends in RefreshControls, which reads the check boxes. Both must therefore be
// set before it is called. The option values in the initializer list are mostly replaced by that
// call.
knExportDialogModel::knExportDialogModel(const Setup& setup)
    : options(DEO::ALL_MODELS, DEO::LINE_CRLF, DEO::MISSING_SPACE, DEO::FIELD_TAB, DEO::BYVAR_NUMBERS,
              DEO::EXPORT_TEXT_FILES, DEO::GRAPHS_DISPLAYED, true, false, true, false, false, false, 2100, 1500, true,
              true) {
  // Default base name.
  if (!setup.bIsTempFile) {
    const std::string& f = setup.sOutputFilename;
    // Drops the last four characters, taken as a dot and a three-letter extension: "/d/run.abc"
    // becomes "/d/run". A name of four characters or fewer is kept whole, which also keeps the
    // unsigned subtraction from wrapping.
    fileName = f.size() > 4 ? f.substr(0, f.size() - 4) : f;
  } else if (IsFolder(setup.sUserDataPath)) {
    fileName = setup.sUserDataPath + "/export";
  } else {
    fileName = setup.sDocumentsPath + "/export";
  }
  // Initial check states by the active tab.
  switch (setup.iActiveTab) {
    case 0: checked[BOX_GRAPH] = true; break;
    case 1: checked[BOX_DATA] = true; break;
    case 2: checked[BOX_MODEL_ESTIMATES] = true; break;
    // Checked even when the model is not log-linear; the boxes are then disabled below, and
    // GetChoice drops boxes that are checked but disabled.
    case 3: checked[BOX_APC] = checked[BOX_AAPC] = true; break;
    case 4:
      checked[BOX_MODEL_SELECTION] = true;
      checked[BOX_SELECTION_RESULTS] = setup.bSelectionResults;
      checked[BOX_MADWD] = setup.bMADWDEnabled;
      break;
    case 5:
      // The jump model wins when both analyses could apply, so one box at most starts checked on
      // this tab.
      checked[setup.iJumpType != 0 ? BOX_JUMP_MODEL : BOX_COMPARISON] = true;
      break;
    default: break;
  }
  // Every box starts enabled and only those that depend on the run are restricted, so a new box is
  // available unless a line is added here.
  enabled.fill(true);
  enabled[BOX_SELECTION_RESULTS] = setup.bSelectionResults;
  enabled[BOX_APC] = enabled[BOX_AAPC] = setup.bLogLinear;
  enabled[BOX_COMPARISON] = setup.bComparison;
  enabled[BOX_JUMP_MODEL] = setup.iJumpType != 0;
  enabled[BOX_MADWD] = setup.bMADWDEnabled;
  allGraphsEnabled = !setup.bDontAllowAllGraphExport;
  LoadDefaults();
  defaultButtonsEnabled = false;
  // Captions.
  std::string pc = setup.sIntervalName.empty() ? "A" : setup.sIntervalName.substr(0, 1);
  // The first letter of the interval name builds the caption: "Annual" gives "APC", so the boxes
  // read "*.Export.APCs" and "*.Export.AAPCs"; "monthly" gives "MPC" and "AMPC". An empty name
  // counts as "A".
  pc += "PC";
  for (char& ch : pc) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  captions[BOX_APC] = "*.Export." + pc + "s";
  captions[BOX_AAPC] = "*.Export.A" + pc + "s";
  captions[BOX_DATA] = "*.Export.Data.txt";
  captions[BOX_MODEL_ESTIMATES] = "*.Export.Model.Estimates.txt";
  captions[BOX_MODEL_SELECTION] = "*.Export.Model.Selection.txt";
  captions[BOX_COMPARISON] = "*.Export.Comparison.txt";
  captions[BOX_JUMP_MODEL] = "*.Export.Jump.Model.txt";
  captions[BOX_SELECTION_RESULTS] = "*.Export.Selection.Results.txt";
  captions[BOX_FINAL_SELECTED_MODEL] = "*.Export.Final.Selected.Model.txt";
  captions[BOX_MADWD] = "*.Export.MADWD.Results.txt";
  captions[BOX_RUN_SUMMARY] = "*.Export.Run.Summary.txt";
  captions[BOX_GRAPH] = "*.Export.Graph.bmp";
}

void knExportDialogModel::SetChecked(int iBox, bool bChecked) {
  checked[static_cast<size_t>(iBox)] = bChecked;
  RefreshControls();
}

// Checking selects the boxes, skipping disabled ones in the second list; the run summary is left
// as it was. Unchecking only clears the flag and leaves the boxes as they are.
void knExportDialogModel::SetExportAll(bool bChecked) {
  exportAll = bChecked;
  if (bChecked) {
    for (int b : {BOX_DATA, BOX_GRAPH, BOX_MODEL_ESTIMATES, BOX_MODEL_SELECTION, BOX_FINAL_SELECTED_MODEL})
      checked[static_cast<size_t>(b)] = true;
    for (int b : {BOX_APC, BOX_AAPC, BOX_COMPARISON, BOX_JUMP_MODEL, BOX_SELECTION_RESULTS, BOX_MADWD})
      if (enabled[static_cast<size_t>(b)]) checked[static_cast<size_t>(b)] = true;
  }
  RefreshControls();
}

void knExportDialogModel::SetModels(int32_t iModels) {
  options.models = iModels;
  OptionChanged();
  RefreshControls();
}

void knExportDialogModel::OptionChanged() { defaultButtonsEnabled = true; }

// Derives the group flags from the check marks and options alone; it does not look at the enabled
// array. It can be called repeatedly, but it may also change an option, see the same-column rule
// below.
void knExportDialogModel::RefreshControls() {
  auto any = [&](std::initializer_list<int> boxes) {
    for (int b : boxes)
      if (checked[static_cast<size_t>(b)]) return true;
    return false;
  };
  graphGroupEnabled = checked[BOX_GRAPH];
  const std::initializer_list<int> tables = {BOX_DATA,       BOX_MODEL_ESTIMATES, BOX_APC,
                                             BOX_AAPC,       BOX_MODEL_SELECTION, BOX_COMPARISON,
                                             BOX_JUMP_MODEL, BOX_SELECTION_RESULTS, BOX_MADWD};
  // The final selected model needs the by-variable format but not the models choice, and the run
  // summary needs only the delimiters. With just the run summary checked, only the delimiter
  // groups are enabled.
  byVariableGroupEnabled = any(tables) || checked[BOX_FINAL_SELECTED_MODEL];
  delimiterGroupsEnabled = byVariableGroupEnabled || checked[BOX_RUN_SUMMARY];
  modelsGroupEnabled = any(tables);
  sameColumnEnabled = checked[BOX_DATA] && options.models == DEO::ALL_MODELS;
  // With one model there is nothing to spread over columns, so the option is forced on. Going back
  // to all models enables the box again for the data export but does not restore the earlier
  // value.
  if (options.models == DEO::BEST_FIT_MODEL_ONLY) options.modelsInSameColumn = true;
  sizeBoxesEnabled = options.useHighResolutionGraphs;
}

// Each stored number is mapped to a known option value, with unexpected numbers falling to the
// last alternative of its line, so a damaged setting cannot put an undefined value into the
// options. Only the size texts are filled here; the numeric sizes in the options follow in Ok or
// SaveDefaults.
void knExportDialogModel::LoadDefaults() {
  knRegistry& registry = knGetShellContext().Settings();
  auto get = [&](int i) { return registry.GetSingleExportOption(i, kSection); };
  const int byVar = get(DEO::EO_BY_VARIABLE_FORMAT);
  options.byVariableFormat = byVar == 2 ? DEO::BYVAR_LABELS : byVar == 1 ? DEO::BYVAR_QUOTED_LABELS : DEO::BYVAR_NUMBERS;
  options.lineDelimiter = get(DEO::EO_LINE_DELIMITER) == 1 ? DEO::LINE_LF : DEO::LINE_CRLF;
  const int field = get(DEO::EO_FIELD_DELIMITER);
  options.fieldDelimiter = field == 2 ? DEO::FIELD_SEMICOLON : field == 1 ? DEO::FIELD_COMMA : DEO::FIELD_TAB;
  options.models = get(DEO::EO_MODELS) == 0 ? DEO::ALL_MODELS : DEO::BEST_FIT_MODEL_ONLY;
  const int missing = get(DEO::EO_MISSING_CHARACTER);
  options.missingString = missing == 0 ? DEO::MISSING_SPACE : missing == 1 ? DEO::MISSING_PERIOD : DEO::MISSING_NA;
  const int graphs = get(DEO::EO_GRAPHS);
  // A saved 2 means all graphs only where this output allows it; for a pairwise run it falls back
  // to the displayed graphs.
  options.graphExportOptions =
      graphs == 1 ? DEO::GRAPHS_BEST_FIT : graphs == 2 && allGraphsEnabled ? DEO::GRAPHS_ALL : DEO::GRAPHS_DISPLAYED;
  options.modelsInSameColumn = get(DEO::EO_MODELS_IN_SAME_COLUMN) == 1;
  options.outputByGroupHeaders = get(DEO::EO_OUTPUT_BY_GROUP_HEADERS) == 1;
  options.removeBestModelFlags = get(DEO::EO_REMOVE_BEST_MODEL_FLAGS) == 1;
  options.removeTrendknotFlags = get(DEO::EO_REMOVE_TRENDKNOT_FLAGS) == 1;
  options.useHighResolutionGraphs = get(DEO::EO_USE_HIGH_RESOLUTION_GRAPHS) == 1;
  const int width = get(DEO::EO_HIGH_RESOLUTION_GRAPH_WIDTH), height = get(DEO::EO_HIGH_RESOLUTION_GRAPH_HEIGHT);
  // A stored 99999 is replaced by the built-in size, 2100 by 1500; other numbers are shown as
  // stored.
  widthText = width == 99999 ? "2100" : std::to_string(width);
  heightText = height == 99999 ? "1500" : std::to_string(height);
  RefreshControls();
  defaultButtonsEnabled = false;
}

void knExportDialogModel::SaveDefaults(knPrompter& prompter) {
  // The size boxes hold text, so they are converted first; the calls below store the numbers from
  // the options.
  options.highResolutionGraphWidth = ToInt(widthText);
  options.highResolutionGraphHeight = ToInt(heightText);
  knRegistry& registry = knGetShellContext().Settings();
  auto set = [&](int i, int v) { registry.SetSingleExportOption(i, v, kSection); };
  set(DEO::EO_MODELS, options.models);
  set(DEO::EO_LINE_DELIMITER, options.lineDelimiter);
  set(DEO::EO_MISSING_CHARACTER, options.missingString);
  set(DEO::EO_FIELD_DELIMITER, options.fieldDelimiter);
  set(DEO::EO_BY_VARIABLE_FORMAT, options.byVariableFormat);
  set(DEO::EO_EXPORT_TYPE, options.exportType);
  set(DEO::EO_GRAPHS, options.graphExportOptions);
  set(DEO::EO_REMOVE_TRENDKNOT_FLAGS, options.removeTrendknotFlags ? 1 : 0);
  set(DEO::EO_REMOVE_BEST_MODEL_FLAGS, options.removeBestModelFlags ? 1 : 0);
  set(DEO::EO_OUTPUT_BY_GROUP_HEADERS, options.outputByGroupHeaders ? 1 : 0);
  set(DEO::EO_MODELS_IN_SAME_COLUMN, options.modelsInSameColumn ? 1 : 0);
  set(DEO::EO_INCLUDE_TRENDKNOT_ESTIMATES, options.includeTrendknotEstimates ? 1 : 0);
  set(DEO::EO_USE_HIGH_RESOLUTION_GRAPHS, options.useHighResolutionGraphs ? 1 : 0);
  set(DEO::EO_HIGH_RESOLUTION_GRAPH_WIDTH, options.highResolutionGraphWidth);
  set(DEO::EO_HIGH_RESOLUTION_GRAPH_HEIGHT, options.highResolutionGraphHeight);
  prompter.Message("Default settings saved.", "Notice", knButtons::Ok, knIcon::Information);
  defaultButtonsEnabled = false;
}

void knExportDialogModel::Browse(knPrompter& prompter) {
  knFileQuestion q;
  q.caption = "Save Trendknot Export File As";
  q.filter = "Text File (*.txt);;CSV File (*.csv)";
  const size_t slash = fileName.find_last_of('/');
  // A base name without a slash gives the file question an empty folder; "/d/run" gives "/d".
  q.folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash);
  q.fileName = KnFileName::NameOf(fileName, "/");
  const std::optional<std::string> chosen = prompter.SaveFile(q);
  // Cancelling leaves name and extension untouched. The length test protects the subtraction
  // below, which is unsigned and would wrap for a shorter name.
  if (!chosen || chosen->size() < 4) return;
  const knExportNames names = knExportNames::FromChosenFile(*chosen);
  fileName = chosen->substr(0, chosen->size() - 4);
  m_sTextExtension = names.GetTextExtension();
}

// Runs the checks in a fixed order and stops at the first that fails or is declined, so at most
// one refusal is shown. It changes no state, and the overwrite question comes last, when the other
// checks have passed.
bool knExportDialogModel::IsExportValid(knPrompter& prompter) {
  // The question is asked only when the first two conditions hold. Yes continues with the chosen
  // delimiter unchanged.
  if (m_sTextExtension == ".csv" && options.fieldDelimiter != DEO::FIELD_COMMA &&
      prompter.Message("The export files are comma seperated files, but you have not chosen 'Comma' for your field "
                       "delimiter:\n\n\nWould you like to continue with the export?",
                       "Warning", knButtons::YesNo, knIcon::Warning) != knAnswer::Yes)
    return false;
  bool any = false;
  for (bool b : checked) any = any || b;
  if (!any) {
    prompter.Message("You must have at least one export option selected.", "Warning", knButtons::Ok, knIcon::Warning);
    return false;
  }
  // Applies whenever high resolution is on, whether or not the graph box is checked.
  if (options.useHighResolutionGraphs && !CheckGraphSize(prompter, widthText, heightText)) return false;
  using N = knExportNames;
  // Pairs each box with its file number, since the two enumerations are separate. The sequence
  // here is also the order in which existing files are listed in the question.
  const std::pair<int, int> order[] = {
      {BOX_DATA, N::EF_DATA},
      {BOX_GRAPH, N::EF_GRAPH},
      {BOX_APC, N::EF_APC},
      {BOX_AAPC, N::EF_AAPC},
      {BOX_COMPARISON, N::EF_COMPARISON},
      {BOX_JUMP_MODEL, N::EF_JUMP_MODEL},
      {BOX_MODEL_ESTIMATES, N::EF_MODEL_ESTIMATES},
      {BOX_MODEL_SELECTION, N::EF_MODEL_SELECTION},
      {BOX_SELECTION_RESULTS, N::EF_SELECTION_RESULTS},
      {BOX_FINAL_SELECTED_MODEL, N::EF_FINAL_SELECTED_MODEL},
      {BOX_MADWD, N::EF_MADWD_RESULTS},
      {BOX_RUN_SUMMARY, N::EF_RUN_SUMMARY}};
  std::vector<std::string> existing;
  for (const auto& [box, file] : order)
    if (checked[static_cast<size_t>(box)] && FileExists(GetExportFilename(file))) existing.push_back(GetExportFilename(file));
  if (!existing.empty()) {
    std::string text;
    if (existing.size() == 1) {
      text = existing[0] + " already exists.\nWould you like to replace?";
    } else {
      // Two files x and y give "x and", a line break, then "y already exist."; a single answer
      // covers all of them.
      for (size_t i = 0; i < existing.size(); ++i) text += (i > 0 ? " and\n" : "") + existing[i];
      text += " already exist.\n Would you like to replace?";
    }
    if (prompter.Message(text, "Warning", knButtons::YesNo, knIcon::Warning) != knAnswer::Yes) return false;
  }
  return true;
}

bool knExportDialogModel::Ok(knPrompter& prompter) {
  if (!IsExportValid(prompter)) return false;
  // Converted even when high resolution is off; the texts were not checked in that case, and one
  // that is no integer becomes 0.
  options.highResolutionGraphWidth = ToInt(widthText);
  options.highResolutionGraphHeight = ToInt(heightText);
  options.exportType = DEO::EXPORT_TEXT_FILES;
  m_iExportType = 0;
  return true;
}

int knExportDialogModel::SizeValue(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "1024" gives 1024, while "", "12a" and "100000" give 0.
  // Leading blanks and a sign are accepted by strtol. The range test also catches overflow, where
  // strtol returns its extreme value, and keeps the cast to int exact.
  return end != text.c_str() && *end == '\0' && v > -100000 && v < 100000 ? static_cast<int>(v) : 0;
}

bool knExportDialogModel::CheckGraphSize(knPrompter& prompter, const std::string& sWidth, const std::string& sHeight) {
  // Unreadable text arrives as 0 and so fails the lower bound, which lets one warning cover both
  // bad text and bad sizes.
  const int w = SizeValue(sWidth), h = SizeValue(sHeight);
  if (w >= 1 && w <= 10000 && h >= 1 && h <= 10000) return true;
  prompter.Message("High Resolution Graphs must have a width and height greater than zero and less than or equal "
                   "to 10000.",
                   "Warning", knButtons::Ok, knIcon::Warning);
  return false;
}

// The handler must hold a session; the pointer is used without a test, here and in SetupFor.
bool knExportDialogModel::IsPairwiseRun(const knCalcHandler& handler) {
  return handler.GetSession()->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
}

knExportDialogModel::Setup knExportDialogModel::SetupFor(knCalcHandler& handler, const std::string& sOutputFile,
                                                         bool bIsTempFile, int iActiveTab, bool bMADWDFromRecords) {
  const knSession& s = *handler.GetSession();
  const bool pairwise = IsPairwiseRun(handler);
  Setup setup;
  setup.sOutputFilename = sOutputFile;
  setup.bIsTempFile = bIsTempFile;
  setup.iActiveTab = iActiveTab;
  setup.bLogLinear = s.GetBool(knSession::NV_LOG_MODEL);
  // Opening the dialog from the advanced tab enables the comparison box even when the run is not
  // pairwise.
  setup.bComparison = pairwise || iActiveTab == 5;
  setup.iJumpType = s.GetInt(knSession::NV_JUMP_CR_MODEL) != 0 ? 1 : 0;
  setup.bDontAllowAllGraphExport = pairwise;
  setup.bSelectionResults = s.GetInt(knSession::NV_MODEL_SELECTION) == 4;
  // AllFor is called only for the batch case; the interactive dialog relies on the session setting
  // alone.
  setup.bMADWDEnabled =
      bMADWDFromRecords ? knExportChoice::AllFor(handler, pairwise).madwdResults : s.GetBool(knSession::NV_MADWD);
  KnString interval;
  s.GetIntervalName(interval, knSession::INTERVAL_AS_STORED);
  setup.sIntervalName = interval.GetCString();
  KnString data;
  knGetShellContext().Settings().GetUserDataPath(data);
  setup.sUserDataPath = data.GetCString();
  return setup;
}

// Adds the enabled text exports to whatever is already checked and clears the graph. The final
// selected model and the run summary keep their state.
void knExportDialogModel::SetExportTextOnlySilent() {
  checked[BOX_GRAPH] = false;
  for (int b : {BOX_DATA, BOX_APC, BOX_AAPC, BOX_COMPARISON, BOX_JUMP_MODEL, BOX_MODEL_ESTIMATES,
                BOX_SELECTION_RESULTS, BOX_MODEL_SELECTION, BOX_MADWD})
    if (enabled[static_cast<size_t>(b)]) checked[static_cast<size_t>(b)] = true;
  RefreshControls();
}

// Sets fixed values so that a batch export does not depend on the user's saved defaults. It must
// run after the constructor, which loads those defaults.
void knExportDialogModel::SetExportOptionsSilent() {
  options.byVariableFormat = DEO::BYVAR_NUMBERS;
  options.models = DEO::ALL_MODELS;
  options.lineDelimiter = DEO::LINE_CRLF;
  options.missingString = DEO::MISSING_PERIOD;
  options.fieldDelimiter = DEO::FIELD_TAB;
  options.graphExportOptions = DEO::GRAPHS_BEST_FIT;
  options.outputByGroupHeaders = false;
  options.removeTrendknotFlags = false;
  options.modelsInSameColumn = true;
  options.removeBestModelFlags = false;
  options.useHighResolutionGraphs = true;
  options.highResolutionGraphWidth = options.highResolutionGraphHeight = 1024;
  // The texts must match the numbers above, because Ok reads the sizes from the texts again.
  widthText = heightText = "1024";
}

// A box counts only when checked and enabled, which filters out marks the constructor set for
// results this run lacks. The graph box is not passed on here; its state stays in the checked
// array.
knExportChoice knExportDialogModel::GetChoice() const {
  knExportChoice c;
  auto on = [&](int b) { return checked[static_cast<size_t>(b)] && enabled[static_cast<size_t>(b)]; };
  c.data = on(BOX_DATA);
  c.modelEstimates = on(BOX_MODEL_ESTIMATES);
  c.jumpModel = on(BOX_JUMP_MODEL);
  c.apc = on(BOX_APC);
  c.aapc = on(BOX_AAPC);
  c.modelSelection = on(BOX_MODEL_SELECTION);
  c.comparison = on(BOX_COMPARISON);
  c.selectionResults = on(BOX_SELECTION_RESULTS);
  c.finalSelectedModel = on(BOX_FINAL_SELECTED_MODEL);
  c.madwdResults = on(BOX_MADWD);
  c.runSummary = on(BOX_RUN_SUMMARY);
  return c;
}
