#pragma once
// dlgPrintOptions: the rules of the "Print Options" dialog without its
// widgets: which cohorts and models to print, the sections, the
// high-resolution graph size, and the checks of "&Print". The widgets
// (ui/frmReportCohort.h) bind to the public state and call the handlers;
// messages go through the prompter.
//
// The high-resolution defaults come from the settings section "Export Data
// Options" (keys 12, 13 and 14; a stored 99999 means never set and shows
// "2100" x "1500"); the dialog never writes them.
// Thread safety: user-interface thread only.

#include <array>
#include <cstdint>
#include <string>

class knPrintOptions;
class knPrompter;
class knSession;

class dlgPrintOptions {
 public:
  enum Section : int {
    SEC_SESSION = 0,
    SEC_GRAPH,
    SEC_DATA,
    SEC_MODEL_ESTIMATES,
    SEC_JUMP_MODEL,
    SEC_TRENDS,
    SEC_MODEL_SELECTION,
    SEC_COMPARISON,
    SEC_COUNT
  };
  enum ModelChoice : int { MODELS_ALL = 0, MODELS_FINAL = 1, MODELS_CURRENT = 2 };
  // The stored export options the dialog reads (GetSingleExportOption of
  // "Export Data Options" keys 12, 13 and 14).
  struct Stored {
    int32_t useHighResolution = 0;
    int32_t width = 99999;
    int32_t height = 99999;
  };
  static constexpr int kMaxGraphSize = 10000;

  dlgPrintOptions(knPrintOptions& options, const knSession& session, const Stored& stored);

  // ---- state the widgets show --------------------------------------------
  bool allCohorts = false;  // "Print All Cohorts", else "Print the Current Cohort"
  int models = MODELS_FINAL;
  bool allModelsEnabled = true, currentModelEnabled = true;
  std::array<bool, SEC_COUNT> checked{};
  std::array<bool, SEC_COUNT> enabled{};
  bool printAll = false;
  bool graphsGroupEnabled = true;
  bool highResolution = false;
  std::string widthText = "2100", heightText = "1500";
  bool sizeBoxesEnabled = false;

  // ---- handlers ---------------------------------------------------------------
  void SetAllCohorts(bool bAll);
  void SetModels(int iModels);
  void SetSection(int iSection, bool bChecked);
  // Checks every enabled section; unchecking changes nothing.
  void SetPrintAll(bool bChecked);
  void SetHighResolution(bool bChecked);
  // "&Print": false (message shown, nothing written) when the choices are
  // refused; otherwise fills the options and returns true.
  bool Print(knPrompter& prompter);
  // "&Cancel" and every other way out.
  void Cancel();

  static const char* const kNoSectionMessage;
  static const char* const kGraphSizeMessage;

 private:
  // Comparison, delay and jump sessions print one model (the viewed one).
  bool OneModelOnly() const { return comparison_ || delay_ || jump_; }
  knPrintOptions& options_;
  bool comparison_ = false, delay_ = false, jump_ = false;
};
