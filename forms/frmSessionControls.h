#pragma once
// frmSessionControls: the state of every control of the session window, as
// plain values: a box's or button's text, checked, enabled and visible
// flags; a list's entries and selection, in one part per page. The form
// model (frmSession) and its page models fill and read it; the Qt window
// only mirrors it. Tests set and read it
// without a display.
// Thread safety: a plain value.

#include <cstdint>
#include <string>
#include <vector>

// A box, a check box, a radio button, a label or a group.
struct frmControl {
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
};

// A drop-down list or a list box; selected is -1 for none.
struct frmList {
  std::vector<std::string> entries;
  int32_t selected = -1;
  bool enabled = true;
  bool visible = true;
  std::string caption;  // the label beside the list

  bool HasSelection() const { return selected >= 0 && selected < static_cast<int32_t>(entries.size()); }
  std::string Text() const { return HasSelection() ? entries[static_cast<size_t>(selected)] : std::string(); }
  // Selects the entry with that text; false (selection kept) when none.
  bool Select(const std::string& text) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == text) {
        selected = static_cast<int32_t>(i);
        return true;
      }
    }
    return false;
  }
};

// One column of the preview's role header row.
struct dataHeaderRowVariables {
  bool bSelected = false;
  std::string sText;
  std::string sError;
};

// One custom AAPC range row.
struct frmAAPCRow {
  frmControl start;
  frmControl end;
};

// The controls of the Input File page.
struct frmInputFileControls {
  frmControl inputFile;
  frmControl sessionNote;
  frmControl matrixFile{"", false, false, false};
  frmControl matrixBrowse{"Browse...", false, false, false};
  frmControl matrixLabel{"", false, false, false};
  frmControl matrixHelpLink{"Learn More About the Variance-Covariance Matrix", false, true, false};
  frmList intervalType{{"Annual", "Monthly", "Daily", "Other"}, 0, true, true, "Interval Type"};
  frmControl intervalName{"", false, false, false};
  frmControl delimTab, delimSpace, delimComma, delimSemicolon;
  frmControl delimiterGroup;
  frmControl missingSpace, missingPeriod, missingNA;
  frmControl missingGroup;
  frmControl decimalComma, decimalPeriod{"", true}, thousandsComma{"", true}, thousandsPeriod;
  frmControl columnHeaders;
  frmList runType{{"Calculate the Dependent Variable ", "Use Dependent Variable Provided in Data File"}, -1, true, true, ""};
  frmList typeOfVariable;
  frmList errorModel;
  frmControl errorsModelGroup;
  frmControl uncorrelated{"", true}, autoEstimated, autoGiven;
  frmControl correlation{"", false, false};
  frmControl shift{"0"};
  frmList ratesPerN{{"100", "1,000", "10,000", "100,000", "1,000,000"}, 3, true, true, ""};
  frmControl delayLabel{"", false, true, false};
  frmControl separatorLine{"", false, true, false};
  frmControl customGroups{"Use Custom Groups", false, true, false};
  frmControl customizeGroups{"Customize Groups...", false, false, false};
  frmControl stdPopSelect{"Select...", false, true, false};
  frmControl defineIndependent{"Define...", false, false};
  frmControl customizeAdjustment{"", false, false};
  frmControl headerNotice{"", false, true, false};  // a guessed header row that reads as numbers
  // Role lists.
  frmList independent, count, population, rate, standardError, adjustment, stdPop, delay, delaySE;
  // Preview grid and its role header row.
  int32_t previewLines = 20;
  std::vector<std::vector<std::string>> preview;
  std::vector<std::string> headerRow;
  std::vector<dataHeaderRowVariables> headerRecords;
  // By-variables.
  frmList byVars;
  frmControl byRemove{"Remove...", false, false};
  frmControl byDefine{"Define...", false, false};
  frmControl excludeCohorts{"Exclude...", false, false, false};
  frmControl cohortsSelected{"All cohorts to be executed.", false, true, false};
};

// The controls of the Method And Parameters page but the AAPC ranges.
struct frmMethodControls {
  frmControl minKnots{"0"}, maxKnots{"0"}, minObsEnd{"2"}, minObsBetween{"2"}, gridPoints{"0"};
  frmControl gridSearch{"", true}, hudson{"", false, false};
  frmControl logYes{"", true}, logNo;
  frmControl earlyStoppingGroup{"", false, false};
  frmControl bValue, curtailed, fixed{"", true};
  frmControl levelBox{".05"};
  frmList levelList{{"0.05", "0.1"}, -1, true, false, ""};
  frmControl permutations{"4499"};
  frmControl permutationsLabel{"Number of permutations:"};
  frmControl selDataDependent, selBIC, selBIC3, selWBIC, selModifiedBIC, selPermutation;
  frmControl ciGroup{"APC/AAPC/Tau Confidence Intervals"};
  frmControl ciParametric{"", true}, ciResampleT{"", false, true, false}, ciEmpiricalQuantile,
      ciResampleZ{"", false, true, false};
  frmControl finalModelOnly{"Final Selected Model Only", false, false};
  frmControl resamples{"5001", false, false};
  frmControl madwd, minPpd{"0.00", false, false};
};

// The AAPC segment ranges of the Method And Parameters page.
struct frmAAPCControls {
  frmControl aapcGroup{"AAPC Segment Ranges"};
  frmControl aapcLogNote{"AAPCs cannot be calculated when Log Transformation is set to No.", false, true, false};
  frmControl entireRange, entireFrom{"", false, false}, entireTo{"", false, false};
  frmControl last1, last2;
  frmList last1List, last2List;
  frmControl last1From{"", false, false}, last1To{"", false, false}, last2From{"", false, false},
      last2To{"", false, false};
  frmControl addRange{"+ Add Range"};
  std::vector<frmAAPCRow> customRanges = std::vector<frmAAPCRow>(7);
  int32_t numCustomRanges = 0;
};

// The controls of the Advanced Analysis Tools page.
struct frmAdvancedControls {
  frmControl advNone{"No Advanced Analyses", true}, advPairwise{"Pairwise Comparison", false, false},
      advClustering{"Multi-Group Clustering"}, advJump{"Jump Model/Comparability Ratio Model"};
  frmControl jumpRequires{"(Requires at least 7 observations)", false, true, false};
  frmControl finalPresentation{"Permutation Test"};
  frmControl pairwiseGroup{"", false, false};
  frmControl parallel{"", true}, coincident;
  frmControl pairwiseAlpha{".05"}, pairwisePermutations{"4499"};
  frmControl jumpGroup{"", false, false};
  frmControl jumpModel, compRatio, includeStandard{"Include Standard Trendknot Analysis", false, false};
  frmControl jumpLocation{"", false, false};
  frmList lastObsOldCoding;
  frmControl firstObsNewCoding{"", false, false};
  frmControl crBox{"", false, false}, crVariance{"", false, false};
  frmControl clusteringGroup{"", false, false};
  frmControl numClusters, ordinal{"", true}, nominal;
  frmControl clusterWbic, clusterPermutation, clusterBic{"", true};
  frmControl eta{"0", false, false}, clusterMadwd;
  frmControl clusterAdjustmentLabel;
  frmControl compressionNumber{"0"}, forward{"", true}, backward;
};

// Every control of the window: the parts of the pages, which the page
// models fill, and the window's own.
struct frmSessionControls : frmInputFileControls, frmMethodControls, frmAAPCControls, frmAdvancedControls {
  // Pages: 0 Input File, 1 Method And Parameters, 2 Advanced Analysis Tools.
  int32_t page = 0;
  std::string footnote;
};
