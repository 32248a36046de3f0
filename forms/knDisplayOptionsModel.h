#pragma once
// knDisplayOptionsModel: the rules of the display options dialog of one
// open output: the graph options on its Graph page and the table options on
// its Statistics page, written straight into the output's two option
// objects group by group once a group is valid, with saved defaults in the
// preferences file.
//
// Every control is an entry of the control table (Ctl): a text, a check, or
// a list index, with its enabled and visible state; the widget binds each
// entry to one widget and calls the handlers below. Messages go through the
// prompter; what the output window redraws after Apply is reported through
// the redraw callback.
//
// Defaults: "Set As Default" saves every setting that "Load Defaults" reads
// back, the Statistics page's decimal separator and matrix settings
// included, so loading never brings back a value the user did not save.
//
// Ownership: borrows the options, the session and the prompter.
// Thread safety: user-interface thread.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class GraphDisplayOptions;
class OutputDisplayOptions;
class knCalcHandler;
class knPrompter;
class knRegistry;
class knSession;

// The user's defaults of a new output window:
// the display options that "Set As Default" saved, else the settings file's
// own defaults, replace the output's before its window is built (an output
// of a run and one opened from a file alike). Graph settings-file options 0
// to 13 (booleans 3, 5, 8, 10; a single colour only when it has an alpha);
// output options 1 to 18 and 27 to 37 and 41 to 43, option 0 from its key
// unless that holds 0 (then the decimals of the session's shift of the data
// points), option 44 from the session's decimal separator. The AAPC range
// options (19 to 26), the matrix and MADWD options (38 to 40) and the
// cross-cluster ones (45 to 50) keep the output's. A key that is missing
// (9999) keeps the output's value.
void knApplyUserDisplayDefaults(knRegistry& registry, knCalcHandler& handler);

class knDisplayOptionsModel {
 public:
  enum Ctl : int32_t {
    // Graph page
    XManual, XMin, XMax, XStep, YManual, YMin, YMax, YStep, UseLogScale, YMinZero, GraphXPrec, GraphYPrec,
    UseCustomLabels, LabelAngle, GraphTitle, XAxisLabel, YAxisLabel, TitleFont, TitleSize, FootnoteFont,
    FootnoteSize, LegendFont, LegendSize, ColorOption, SingleColor, ObsShape, ObsShapeTwo, ObsSize, LineWidth,
    ShowGrid, KnotLabels, ShowLegend, APCRanges, ApcSlopePrec, APCSegRangePrec, CREstimatePrec, ShowAAPCLegend,
    AAPCRanges, AAPCPrec, AAPCSegRangePrec, LegendLocation, LegendX, LegendY,
    // Statistics page
    XValueDP, YValueDP, ShowAPCColumn, APCValueDP, ShowSEColumn, SEDP, ShowVarCovar, VarCovarDP, ShowModelStats,
    SqErrorsDP, ShowEstKN, KNValuesDP, ShowRegrCoeffs, ParEstDP, ShowCovar, CovarDP, ShowCorr, CorrDP, TrdShowKN,
    TrdKNValuesDP, ShowAPCValues, APCDP, APCSegRanges, ProbLessAbst, ShowAAPCValues, AAPCDP, AAPCSegRngDP, PValue,
    FStatDP, APCDifference, CompPValue, CompSigLevel, ShowJump, JumpDP, ShowCR, CRDP, ClusterEst, ClusterKN,
    ClusterSegRanges, ClusterAPCValues, ClusterMADWD, ClusterQStar, DecSepComma, NumericValues,
    kNumCtl
  };
  enum class Kind { Text, Check, Index };
  enum Page : int32_t { kGraphPage = 0, kStatisticsPage = 1 };
  // Parts the output window redraws after Apply.
  enum Redraw : int32_t { kRedrawGraph, kRedrawData, kRedrawModel, kRedrawSelection, kRedrawTrends, kRedrawAdvanced };

  struct Control {
    std::string text;
    bool checked = false;
    int32_t index = 0;
    bool enabled = true;
    bool visible = true;
  };
  // How a control is shown: its caption (interval names filled in), kind,
  // page and group.
  struct Spec {
    Kind kind;
    Page page;
    const char* group;
    const char* caption;
  };
  static const Spec& GetSpec(Ctl id);
  static const char* const kShapeNames[10];

  struct Inputs {
    bool logLinear = true;
    int32_t currentTab = 0;  // the output window's tab; 0 the graph
    int32_t advancedType = 0;  // 1 comparison, 2 jump, 3 cross cluster
    bool standardErrors = false;
    bool jumpRun = false;
    bool crRun = false;
    bool multipleModels = false;
    bool numericValues = false;  // the output window's menu check
    bool varCovarInput = false;  // NV_HETEROSCEDASTICITY 5
    struct {
      double xMin = 0, xMax = 0, xStep = 0, yMin = 0, yMax = 0, yStep = 0, legendX = 0, legendY = 0;
    } chart;
  };

  knDisplayOptionsModel(GraphDisplayOptions& graph, OutputDisplayOptions& output, const knSession& session,
                        const Inputs& inputs, knPrompter& prompter);

  Page GetStartPage() const { return inputs_.currentTab == 0 ? kGraphPage : kStatisticsPage; }
  Control& Get(Ctl id) { return c_[static_cast<size_t>(id)]; }
  const Control& Get(Ctl id) const { return c_[static_cast<size_t>(id)]; }
  // The caption of a control with the interval's names.
  std::string Caption(Ctl id) const;
  bool GetNumericValues() const { return Get(NumericValues).checked; }
  // The session's jump location (the AAPC ranges dialog opened from here).
  double GetJumpLocation() const;
  bool IsApplyEnabled() const { return applyEnabled_; }
  bool AreDefaultsEnabled(Page page, bool load) const;
  void SetRedraw(std::function<void(Redraw)> redraw) { redraw_ = std::move(redraw); }

  // A user's change of one control: enables Apply and the page's default
  // buttons, and the enabling rules.
  void SetText(Ctl id, const std::string& text);
  void SetChecked(Ctl id, bool on);
  void SetIndex(Ctl id, int32_t index);

  // The group checks; each writes its options only when its group holds.
  bool ValidateGraph();
  bool ValidateData();
  bool ValidateModelEstimates();
  bool ValidateModelSelection();
  bool ValidateTrends();
  void WriteGeneral();
  bool ValidateAdvanced();

  // Apply: every group in turn (no decimal separator), redraws what passed.
  void Apply();
  // OK: true when every group held (the dialog then closes).
  bool Ok();
  void SetAsDefault(Page page, knRegistry& registry);
  void LoadDefaults(Page page, knRegistry& registry);

 private:
  void Fill();
  void UpdateEnabling();
  void Changed(Ctl id);
  int32_t Int(Ctl id) const;
  double Dbl(Ctl id) const;
  void Warn(const std::string& text, const std::string& title);
  bool PrecisionsHold(std::initializer_list<Ctl> ids, int32_t lo, int32_t hi) const;

  GraphDisplayOptions& graph_;
  OutputDisplayOptions& output_;
  const knSession& session_;
  Inputs inputs_;
  knPrompter& prompter_;
  std::array<Control, kNumCtl> c_;
  std::function<void(Redraw)> redraw_;
  bool applyEnabled_ = false;
  std::array<bool, 2> setDefaultsEnabled_{false, false};
  std::array<bool, 2> loadDefaultsEnabled_{true, true};
  std::string abbrev_, average_, name_;
};
