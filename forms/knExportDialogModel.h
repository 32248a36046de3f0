#pragma once
// knExportDialogModel: the rules of the export dialog (dlgExport) without
// its widgets: which export boxes start checked and enabled, which option
// groups are enabled, "Export All", the models choice and the same-column
// box, the default base name, Browse, loading and saving the defaults of
// "Export Data Options", the checks of OK (IsExportValid) and the batch
// export's silent settings. The widgets bind to the public state and call
// the handlers; every question goes through the prompter.
//
// Thread safety: user-interface thread only.

#include <array>
#include <string>

#include "export/knExportFile.h"
#include "export/knExportRun.h"
#include "session/DataExportOptions.h"

class knCalcHandler;
class knPrompter;

class knExportDialogModel {
 public:
  // The export boxes.
  enum Box : int {
    BOX_DATA = 0,
    BOX_GRAPH,
    BOX_MODEL_ESTIMATES,
    BOX_APC,
    BOX_AAPC,
    BOX_MODEL_SELECTION,
    BOX_COMPARISON,
    BOX_JUMP_MODEL,
    BOX_SELECTION_RESULTS,
    BOX_FINAL_SELECTED_MODEL,
    BOX_MADWD,
    BOX_RUN_SUMMARY,
    BOX_COUNT
  };
  struct Setup {
    std::string sOutputFilename;
    bool bIsTempFile = false;
    int iActiveTab = 0;  // 0 graph .. 5 advanced analysis
    bool bLogLinear = true;
    bool bComparison = false;
    int iJumpType = 0;
    bool bDontAllowAllGraphExport = false;
    bool bSelectionResults = false;
    bool bMADWDEnabled = false;
    std::string sIntervalName = "Annual";
    std::string sUserDataPath;   // knRegistry::GetUserDataPath
    std::string sDocumentsPath;  // used when the user data folder is missing
  };

  explicit knExportDialogModel(const Setup& setup);

  // ---- state the widgets show --------------------------------------------
  std::array<bool, BOX_COUNT> checked{};
  std::array<bool, BOX_COUNT> enabled{};
  std::array<std::string, BOX_COUNT> captions;
  bool exportAll = false;
  std::string fileName;            // edtExportFileName
  std::string graphExtension = ".bmp";
  std::string widthText = "2100", heightText = "1500";
  DataExportOptions options;       // the controls' values
  bool allGraphsEnabled = true;
  // Groups enabled by RefreshControls.
  bool graphGroupEnabled = false, byVariableGroupEnabled = false, delimiterGroupsEnabled = false,
       modelsGroupEnabled = false, sameColumnEnabled = false, sizeBoxesEnabled = false;
  bool defaultButtonsEnabled = false;

  // ---- handlers ---------------------------------------------------------------
  void SetChecked(int iBox, bool bChecked);
  void SetExportAll(bool bChecked);
  void SetModels(int32_t iModels);
  // Any option change (radio buttons, flag and header boxes, high resolution).
  void OptionChanged();
  void RefreshControls();
  void LoadDefaults();
  // Stores the options and says "Default settings saved." ("Notice").
  void SaveDefaults(knPrompter& prompter);
  // "&Browse": a .txt or .csv file; the name box gets it without its last
  // four characters, the text extension becomes its extension.
  void Browse(knPrompter& prompter);
  // "&Ok": the checks in order; true closes the dialog with OK.
  bool Ok(knPrompter& prompter);
  // Batch export.
  void SetExportTextOnlySilent();
  void SetExportOptionsSilent();

  // ---- results -----------------------------------------------------------------
  knExportNames GetNames() const { return knExportNames(fileName, m_sTextExtension, graphExtension); }
  std::string GetExportFilename(int iFile) const { return GetNames().GetExportFilename(iFile); }
  const DataExportOptions& GetExportOptions() const { return options; }
  int GetExportType() const { return m_iExportType; }
  knExportChoice GetChoice() const;
  const std::string& GetTextExtension() const { return m_sTextExtension; }

  // The dialog's set-up for an output: its file name, whether it is a
  // run's temporary file, the current result tab; bMADWDFromRecords (the
  // batch export) enables MADWD when any record has MADWD results, else
  // NV_MADWD decides. The documents folder is left to the caller.
  static Setup SetupFor(knCalcHandler& handler, const std::string& sOutputFile, bool bIsTempFile, int iActiveTab,
                        bool bMADWDFromRecords);
  // The output is of a pairwise comparison run (its export writes pairs).
  static bool IsPairwiseRun(const knCalcHandler& handler);
  // A high-resolution size check: both texts integers in 1..10000, else
  // the warning and false.
  static bool CheckGraphSize(knPrompter& prompter, const std::string& sWidth, const std::string& sHeight);
  // The integer a size box holds; anything else reads as 0.
  static int SizeValue(const std::string& text);

 private:
  bool IsExportValid(knPrompter& prompter);

  std::string m_sTextExtension = ".txt";
  int m_iExportType = 0;
};
