// frmSession: UpdateControls (session to controls) and UpdateSession
// (controls to session).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnText.h"
#include "core/KnVersion.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "input/knCohortManager.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "session/knSessionTools.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

const char kClass[] = "frmSession";

// A box read as a number with the window's separators; a text that is not a
// number raises (the pre-run checks keep that from a run or a save).
double BoxNumber(const frmControl& box, const char* what, char thousands, char decimal) {
  // The second reading is tried only when the first fails, so a text valid both ways takes the
  // window's separators. An empty box fails both and raises; callers that allow an empty box test
  // for it before they call.
  double value = 0.0;
  // Texts the window writes itself (".05", ".10") use the full stop.
  if (!T::IsValidNumber(box.text, thousands, decimal, &value) && !T::IsValidNumber(box.text, ',', '.', &value)) {
    KnException::Generate(("Input string '" + box.text + "' was not in a correct format (" + what + ").").c_str(),
                          kClass);
  }
  return value;
}

// Reads a whole number in the 16-bit range, although it returns 32 bits: "32767" passes and
// "40000" raises. The window's separators play no part here, so "1,000" raises as well.
int32_t BoxInt16(const frmControl& box, const char* what) {
  const std::string text = KnTrim(box.text);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An empty text needs its own test, because strtol reads it as 0 and stops at the terminator, as
  // it would after a complete number. A text such as "12a" stops at the "a". A number too large
  // for long comes back as the limit of long: where that is wider than 16 bits, the range test
  // refuses it.
  if (text.empty() || *end != '\0' || value < -32768 || value > 32767) {
    KnException::Generate(("Input string '" + box.text + "' was not in a correct format (" + what + ").").c_str(),
                          kClass);
  }
  return static_cast<int32_t>(value);
}

// Exactly the given radio ends up checked; nullptr matches none of them and clears the whole
// group.
void CheckOnly(std::initializer_list<frmControl*> radios, frmControl* on) {
  for (frmControl* r : radios) r->checked = (r == on);
}

std::string PlainNumber(double value) { return T::WithoutTrailingZeros(value); }

// A level between 0 and 1 without its leading zero (".05", as the box's
// default reads).
std::string LevelText(double value) {
  std::string text = PlainNumber(value);
  // 0.05 becomes ".05". The length test leaves "0" alone, and "1" or a negative value does not
  // begin with "0.".
  if (text.size() > 2 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  return text;
}

}  // namespace

// ---- UpdateSession ------------------------------------------------------------

void frmSession::UpdateSession() {
  KnWithCallpath("UpdateSession()", kClass, [&] {
    inputPage_.CheckForByVarFormats();
    // The cohorts of the current input, built again.
    DropCohortManager();
    // Comes first because WriteTrendknotOptions asks the new manager for its largest number of
    // observations.
    CreateCohortManager(inputPage_.CalculatesAgeAdjustedRates());
    // Leaves the session's options as they were before the call. The caller finds out by looking
    // at the cohort manager, as ReadyToSave does.
    if (cohortManager_ == nullptr || !cohortManager_->GetCreationSuccessful()) return;
    // In this order: a box that is not a number raises, so the first such
    // box is the one reported.
    WriteCohortSelection();
    WriteInputFileOptions();
    // Has to precede the two steps that build on the slots: WriteTrendknotOptions looks up the
    // independent variable's format through its slot, and WriteDependentType may replace the
    // dependent slot filled here.
    WriteRoleSlots();
    WriteTrendknotOptions();
    WriteDataOptions();
    WriteJumpOptions();
    WriteDependentType();
    WriteAutocorrelation();
    WriteModelSelection();
    WriteDelayOptions();
    WritePermutationOptions();
    WriteComparisonOptions();
    WriteMadwdAndResamples();
    WriteShift();
    WriteClusteringOptions();
    WriteSelectedNodesAndExcludedPoints();
    SetAAPCMethod();
    aapcPage_.UpdateAAPCRanges();
  });
}

// The cohort labels and which cohorts run.
void frmSession::WriteCohortSelection() {
  S& s = *session_;
  RebuildCohortLabels();
  // Only an empty selection is filled, with every cohort set to run; a choice already made is kept
  // as it is.
  if (s.GetUserSelectedUseCohortSize() == 0) {
    const int32_t n = static_cast<int32_t>(s.GetCohortLabelVector().GetNumElements());
    for (int32_t i = 0; i < n; ++i) s.PushBackUserSelectedCohortVector(true);
  }
  RefreshCohortsSelectedLabel();
}

// The data file, its separators and the role lists' names.
void frmSession::WriteInputFileOptions() {
  S& s = *session_;
  s.SetString(S::SV_PROGRAM_VERSION, PROGRAM_VERSION);
  s.SetString(S::SV_FILE_VERSION, FILE_VERSION);
  s.SetBool(S::NV_HAS_COLUMN_HEADERS, c_.columnHeaders.checked);
  s.SetString(S::SV_INPUT_FILE, c_.inputFile.text.c_str());
  s.SetString(S::SV_SESSION_NOTE, c_.sessionNote.text.c_str());
  s.SetString(S::SV_VCV_FILE, c_.matrixFile.text.c_str());
  // Entry 3 of the interval list stands for a name the user types, so the text box is stored then;
  // for the other entries the entry's own text is the name. UpdateControls shows the typed name
  // again only for index 3.
  s.SetString(S::SV_INTERVAL_NAME,
              (c_.intervalType.selected == 3 ? c_.intervalName.text : c_.intervalType.Text()).c_str());
  s.SetString(S::SV_RATE_VAR, c_.rate.Text().c_str());
  s.SetString(S::SV_SE_VAR, c_.standardError.Text().c_str());
  s.SetString(S::SV_COUNT_VAR, c_.count.Text().c_str());
  s.SetString(S::SV_POP_VAR, c_.population.Text().c_str());
  s.SetString(S::SV_ADJUST_VAR, c_.adjustment.Text().c_str());
  s.SetString(S::SV_STDPOP_VAR, c_.stdPop.Text().c_str());
  s.SetString(S::SV_DELAY_VAR, c_.delay.Text().c_str());
  s.SetString(S::SV_DELAY_SE_VAR, c_.delaySE.Text().c_str());
  // A list without a selection holds -1, which is stored as the first entry.
  s.SetInt(S::NV_INTERVAL_INDEX, std::max(0, c_.intervalType.selected));
  // Codes as DelimiterChar reads them. If no radio of the group is checked, the session keeps its
  // former delimiter; the missing-value group below works the same way.
  if (c_.delimTab.checked) s.SetInt(S::NV_FIELD_DELIMITER, 0);
  else if (c_.delimSpace.checked) s.SetInt(S::NV_FIELD_DELIMITER, 1);
  else if (c_.delimComma.checked) s.SetInt(S::NV_FIELD_DELIMITER, 2);
  else if (c_.delimSemicolon.checked) s.SetInt(S::NV_FIELD_DELIMITER, 3);
  if (c_.missingSpace.checked) s.SetInt(S::NV_MISSING_CHAR, 0);
  else if (c_.missingPeriod.checked) s.SetInt(S::NV_MISSING_CHAR, 1);
  else if (c_.missingNA.checked) s.SetInt(S::NV_MISSING_CHAR, 2);
  // The two codes run in opposite directions: a decimal comma is 1, whereas a thousands period is
  // 0. UpdateControls tests for the same values.
  s.SetInt(S::NV_DECIMAL_SEPARATOR, c_.decimalComma.checked ? 1 : 0);
  s.SetInt(S::NV_THOUSANDS_SEPARATOR, c_.thousandsPeriod.checked ? 0 : 1);
}

// The trendknot counts (the maximum estimated unless typed), the fit method and the
// spacing of the trendknots.
void frmSession::WriteTrendknotOptions() {
  S& s = *session_;
  s.SetInt(S::NV_MIN_KNOTS, BoxInt16(c_.minKnots, "Minimum"));
  // The estimate goes through the box, so the user sees the number that is stored. cohortManager_
  // cannot be null here, because UpdateSession returns early without a successfully built one.
  if (!maxKNSet_) {
    const int32_t n = cohortManager_->GetMaxNumObs();
    c_.maxKnots.text = std::to_string(EstimatedMaxTrendknots(n));
  }
  s.SetInt(S::NV_MAX_KNOTS, BoxInt16(c_.maxKnots, "Maximum"));
  int32_t trendLines = 0;
  // Slot positions count from 1, and a position of 0 or less means that no column is assigned.
  if (s.GetKNVarPosition(S::KV_INDEPENDENT) > 0 && s.GetKNVar(S::KV_INDEPENDENT).HasFormat()) {
    const KnFormat* f = s.GetKNVar(S::KV_INDEPENDENT).GetFormat();
    for (int32_t i = 0; i < f->GetNumLines(); ++i) {
      // Counts the format lines whose label contains the flag anywhere, not only at its start.
      if (f->GetLabel(i).Find(S::DELETE_LINE_FLAG) >= 0) ++trendLines;
    }
  }
  s.SetInt(S::NV_NUM_TREND_LINES, trendLines);
  s.SetInt(S::NV_FIT_METHOD, c_.gridSearch.checked ? 0 : 1);
  s.SetInt(S::NV_MIN_OBS_END, BoxInt16(c_.minObsEnd, "Minimum observations from an end"));
  s.SetInt(S::NV_MIN_OBS_BETWEEN, BoxInt16(c_.minObsBetween, "Minimum observations between"));
  s.SetInt(S::NV_GRID_POINTS_BETWEEN, BoxInt16(c_.gridPoints, "Grid points"));
}

// The independent variable's precision, the rates' unit and whether the
// dependent variable is calculated.
void frmSession::WriteDataOptions() {
  S& s = *session_;
  s.SetInt(S::NV_INDEP_VAR_PRECISION, indVarPrecision_);
  {
    std::string perN = c_.ratesPerN.Text();
    // strtol stops at the first comma: "100,000" would be read as 100. With the commas removed it
    // gives 100000. An empty list text leaves the stored unit alone.
    perN.erase(std::remove(perN.begin(), perN.end(), ','), perN.end());
    if (!perN.empty()) s.SetInt(S::NV_RATES_PER_N, static_cast<int32_t>(std::strtol(perN.c_str(), nullptr, 10)));
  }
  s.SetBool(S::NV_DEPVAR_CALCULATED, inputPage_.GetRunType() == RT_CALCULATE);
}

// The jump and comparability-ratio model.
void frmSession::WriteJumpOptions() {
  S& s = *session_;
  const char thousands = inputPage_.GetThousandsCharFromForm();
  const char decimal = inputPage_.GetDecimalCharFromForm();
  if (c_.advJump.checked) {
    const bool j = c_.jumpModel.checked, r = c_.compRatio.checked, st = c_.includeStandard.checked;
    int32_t code = 0;
    // The larger combinations are tested first, since each also satisfies the smaller ones below.
    // Jump with ratio gives 3, ratio with standard 5, and all three 6. The standard box alone
    // matches no line and stays 0. UpdateControls takes the code apart again into the same three
    // boxes.
    if (j && r && st) code = 6;
    else if (r && st) code = 5;
    else if (j && st) code = 4;
    else if (j && r) code = 3;
    else if (j) code = 1;
    else if (r) code = 2;
    s.SetInt(S::NV_JUMP_CR_MODEL, code);
    // -1 stands for an empty box, here and for the two values below; UpdateControls turns it back
    // into an empty text or "N/A".
    s.SetDouble(S::NV_JUMP_LOCATION,
                KnTrim(c_.jumpLocation.text).empty() ? -1.0 : BoxNumber(c_.jumpLocation, "Jump location", thousands, decimal));
    s.SetDouble(S::NV_COMPARABILITY_RATIO,
                KnTrim(c_.crBox.text).empty() ? -1.0 : BoxNumber(c_.crBox, "Comparability Ratio", thousands, decimal));
    const std::string v = KnTrim(c_.crVariance.text);
    s.SetDouble(S::NV_CR_VARIANCE, v.empty() || v == "N/A" ? -1.0
                                                           : BoxNumber(c_.crVariance, "Variance", thousands, decimal));
  } else {
    // Only the code is reset. Location, ratio and variance keep their stored values.
    s.SetInt(S::NV_JUMP_CR_MODEL, 0);
  }
}

// The dependent variable's type.
void frmSession::WriteDependentType() {
  S& s = *session_;
  {
    const int32_t code = inputPage_.DetermineDepVarType();
    // A negative code means that no type could be determined, and the stored type then stays.
    if (code >= 0 && s.GetInt(S::NV_DEPVAR_TYPE) != code) s.SetInt(S::NV_DEPVAR_TYPE, code);
    s.SetResponseIsCount(code == S::DV_COUNT);
    // For this type the selected count column becomes the dependent variable, whatever
    // WriteRoleSlots put into the slot before.
    if (code == S::DV_OTHER && c_.count.enabled && c_.count.visible && c_.count.HasSelection()) {
      s.SetKNVarPosition(S::KV_DEPENDENT, inputPage_.ColumnOf(c_.count));
      s.SetKNVarName(S::KV_DEPENDENT, c_.count.Text().c_str());
    }
  }
}

// The autocorrelation of the errors.
void frmSession::WriteAutocorrelation() {
  S& s = *session_;
  {
    std::string phi = KnTrim(c_.correlation.text);
    // This box takes either decimal sign regardless of the window's separators: "0,3" is rewritten
    // as "0.3", in the box as well, and then read with the full stop.
    std::replace(phi.begin(), phi.end(), ',', '.');
    c_.correlation.text = phi;
    double value = 0.0;
    // BoxNumber is called only for its exception. It reads the same text with the same separators,
    // so it fails just as the test before it did.
    if (!phi.empty() && !T::IsValidNumber(phi, ',', '.', &value)) BoxNumber(c_.correlation, "correlation", ',', '.');
    s.SetDouble(S::NV_AUTOCORR_PHI, phi.empty() ? 0.0 : value);
  }
  // Entry 3 of the error model is the variance-covariance matrix; it decides alone and the
  // autocorrelation radios are not looked at. UpdateControls leaves all three radios unchecked for
  // code 3.
  if (c_.errorModel.selected == 3) s.SetInt(S::NV_AUTOCORRELATION, 3);
  else s.SetInt(S::NV_AUTOCORRELATION, c_.autoGiven.checked ? 2 : c_.autoEstimated.checked ? 1 : 0);
}

// The log transformation and the model selection method.
void frmSession::WriteModelSelection() {
  S& s = *session_;
  s.SetBool(S::NV_LOG_MODEL, c_.logYes.checked);
  {
    // 0 is the permutation test. Its own radio is not read: the code simply stays when none of the
    // other five is checked.
    int32_t sel = 0;
    if (c_.selDataDependent.checked) sel = 4;
    else if (c_.selBIC.checked) sel = 1;
    else if (c_.selBIC3.checked) sel = 3;
    else if (c_.selWBIC.checked) sel = 6;
    else if (c_.selModifiedBIC.checked) sel = 2;
    s.SetInt(S::NV_MODEL_SELECTION, sel);
  }
}

// The delay-adjusted run types.
void frmSession::WriteDelayOptions() {
  S& s = *session_;
  if (inputPage_.GetRunType() == RT_DELAY_NON_DELAY) {
    s.SetInt(S::NV_DELAY_MODE, 2);
    s.SetInt(S::NV_DELAY_DATA, 1);
  } else if (inputPage_.GetRunType() == RT_DELAY) {
    s.SetInt(S::NV_DELAY_MODE, 1);
  } else {
    s.SetInt(S::NV_DELAY_MODE, 0);
    s.SetInt(S::NV_DELAY_DATA, 0);
  }
  if (c_.delaySE.enabled && c_.delaySE.visible && c_.delaySE.HasSelection()) {
    s.SetKNVarPosition(S::KV_DELAY_SE, inputPage_.ColumnOf(c_.delaySE));
    s.SetKNVarName(S::KV_DELAY_SE, c_.delaySE.Text().c_str());
  }
}

// The permutation test.
void frmSession::WritePermutationOptions() {
  S& s = *session_;
  const char thousands = inputPage_.GetThousandsCharFromForm();
  const char decimal = inputPage_.GetDecimalCharFromForm();
  // 0 is the B-value, 1 curtailed and 2 fixed, the last also standing when neither of the first
  // two radios is checked.
  s.SetInt(S::NV_PERM_PVALUE_METHOD, c_.bValue.checked ? 0 : c_.curtailed.checked ? 1 : 2);
  s.SetDouble(S::NV_PERM_OVERALL_ALPHA, BoxNumber(c_.levelBox, "Overall significance level", thousands, decimal));
  s.SetInt(S::NV_NUM_PERMUTATIONS, BoxInt16(c_.permutations, "Number of permutations"));
}

// The advanced analysis, the pairwise comparison, the compressed adjustment
// groups and the custom groups.
void frmSession::WriteComparisonOptions() {
  S& s = *session_;
  const char thousands = inputPage_.GetThousandsCharFromForm();
  const char decimal = inputPage_.GetDecimalCharFromForm();
  // UpdateControls does not rely on this code alone: a stored jump model other than 0 selects the
  // jump radio first.
  s.SetInt(S::NV_ADVANCED_ANALYSIS,
           c_.advPairwise.checked ? 1 : c_.advClustering.checked ? 2 : c_.advJump.checked ? 3 : 0);
  s.SetInt(S::NV_COMPARISON_TYPE, c_.parallel.checked ? 0 : 1);
  s.SetDouble(S::NV_PAIRWISE_ALPHA, BoxNumber(c_.pairwiseAlpha, "Pairwise significance level", thousands, decimal));
  s.SetInt(S::NV_PAIRWISE_PERMUTATIONS, BoxInt16(c_.pairwisePermutations, "Pairwise permutations"));
  if (clusterCompression_ != nullptr) {
    const KnVector<knAdjustVarFormat> groups = clusterCompression_->GetCompressionAgeDefinitions();
    // An empty definition leaves the session's adjustment formats untouched. Clearing before this
    // test would lose them with nothing to put in their place.
    if (groups.GetNumElements() > 0) {
      s.ClearAdjustmentFormats();
      for (const knAdjustVarFormat& g : groups) s.AddAdjustmentFormat(g);
    }
  }
  s.SetBool(S::NV_CUSTOM_GROUPS, c_.customGroups.checked);
}

// MADWD and the number of resamples.
void frmSession::WriteMadwdAndResamples() {
  S& s = *session_;
  const char thousands = inputPage_.GetThousandsCharFromForm();
  const char decimal = inputPage_.GetDecimalCharFromForm();
  s.SetBool(S::NV_MADWD, c_.madwd.checked);
  if (c_.madwd.checked) {
    double ppd = 0.0;
    // Read with the window's separators only, without the second reading that BoxNumber makes, and
    // with a message of its own.
    if (!T::IsValidNumber(c_.minPpd.text, thousands, decimal, &ppd)) {
      KnException::Generate("The Psi value must be a valid number.", kClass);
    }
    s.SetDouble(S::NV_MADWD_MIN_PPD, ppd);
  } else {
    // -1 marks the value as not in use. UpdateControls fills the box only while MADWD is checked,
    // so the -1 is not shown.
    s.SetDouble(S::NV_MADWD_MIN_PPD, -1.0);
  }
  // A disabled box is not read at all, so text left in it can neither raise nor be stored.
  if (!c_.resamples.enabled) {
    s.SetInt(S::NV_NUM_RESAMPLES, DEFAULT_RESAMPLES);
  } else {
    const double r = BoxNumber(c_.resamples, "Resamples", thousands, decimal);
    // The limits are applied while the value is still a double. Converting first would be
    // undefined for a number too large for int32_t, such as 1e12; this way it becomes
    // MAX_RESAMPLES.
    s.SetInt(S::NV_NUM_RESAMPLES, static_cast<int32_t>(std::clamp(r, double(MIN_RESAMPLES), double(MAX_RESAMPLES))));
  }
}

// The shift of the data points; a text that is not a number is set to zero.
void frmSession::WriteShift() {
  S& s = *session_;
  const char thousands = inputPage_.GetThousandsCharFromForm();
  const char decimal = inputPage_.GetDecimalCharFromForm();
  {
    const std::string text = KnTrim(c_.shift.text);
    double shift = 0.0;
    // Tries the same two readings as BoxNumber, but a failure does not raise: the user is told,
    // the box is set to "0" and the update goes on. An empty box gives 0 without a message.
    if (!text.empty() && !T::IsValidNumber(text, thousands, decimal, &shift) &&
        !T::IsValidNumber(text, ',', '.', &shift)) {
      shift = 0.0;
      c_.shift.text = "0";
      prompter_.Message("Invalid value for Shift Data Points.  Shift Data Points set to zero.", "Warning!",
                        knButtons::Ok, knIcon::Warning);
    }
    s.SetDouble(S::NV_SHIFT_DATA_POINTS, shift);
  }
}

// The compression and the multi-group clustering.
void frmSession::WriteClusteringOptions() {
  S& s = *session_;
  const char thousands = inputPage_.GetThousandsCharFromForm();
  const char decimal = inputPage_.GetDecimalCharFromForm();
  {
    std::string number = KnTrim(c_.compressionNumber.text);
    // Treated like the correlation: a comma becomes a full stop in the box too, so "2,5" is read
    // as 2.5 whatever separators the window uses. An empty box is stored as 0.
    std::replace(number.begin(), number.end(), ',', '.');
    c_.compressionNumber.text = number;
    s.SetDouble(S::NV_COMPRESSION_NUMBER,
                number.empty() ? 0.0 : BoxNumber(c_.compressionNumber, "Compression number", ',', '.'));
  }
  s.SetInt(S::NV_COMPRESSION_DIRECTION, c_.forward.checked ? 0 : 1);
  s.SetInt(S::NV_NUM_CLUSTERS, BoxInt16(c_.numClusters, "Maximum number of clusters"));
  s.SetInt(S::NV_CLUSTER_ORDER, c_.ordinal.checked ? 0 : 1);
  // 2 is WBIC, 0 the permutation test, and 1 (BIC) whatever else is checked.
  s.SetInt(S::NV_CLUSTER_SELECTION, c_.clusterWbic.checked ? 2 : c_.clusterPermutation.checked ? 0 : 1);
  // Read even while the MADWD box for clusters is unchecked, so the box has to hold a number at
  // all times; UpdateControls fills it for both states.
  s.SetDouble(S::NV_CLUSTER_ETA, BoxNumber(c_.eta, "eta", thousands, decimal));
  s.SetBool(S::NV_CLUSTER_MADWD, c_.clusterMadwd.checked);
}

// The cohorts chosen in the tree and the excluded data points.
void frmSession::WriteSelectedNodesAndExcludedPoints() {
  S& s = *session_;
  // Emptied first because this function runs again at each update; otherwise the same paths would
  // pile up. The excluded points below are handled in the same way.
  s.ClearSelectedNodesVector();
  for (const auto& path : selectedNodes_) {
    KnVector<KnString> v;
    for (const std::string& p : path) v.AddElement(KnString(p.c_str()));
    s.AddSelectedNodesVector(v);
  }
  s.SetBool(S::NV_HAS_EXCLUDED_POINTS, !inputPage_.ExcludedValues().empty());
  s.SetInt(S::NV_NUM_EXCLUDED_POINTS, static_cast<int32_t>(inputPage_.ExcludedValues().size()));
  // These two fields belong to the older way of storing exclusions. At -1 they match none of the
  // branches that test them in UpdateControls, so the points listed by value below are not added a
  // second time on loading.
  s.SetInt(S::NV_OLD_EXCLUDE_LAST, -1);
  s.SetInt(S::NV_OLD_EXCLUDE_LAST2, -1);
  s.SetInt(S::NV_FIRST_INCLUDED_INDEX, inputPage_.GetFirstIncludedPointIndex());
  s.SetInt(S::NV_LAST_INCLUDED_INDEX, inputPage_.GetLastIncludedPointIndex());
  s.ClearExcludedDataPointsVector();
  for (const std::string& x : inputPage_.ExcludedValues()) s.PushBackExcludedDataPoint(KnString(x.c_str()));
}

// Stores which column plays which role. Several roles feed the dependent slot, and the last write
// wins, so the order of the blocks decides the result. A role without a usable column is passed
// over here and its slot is not cleared.
void frmSession::WriteRoleSlots() {
  S& s = *session_;
  const int32_t numVars = s.GetNumVars();
  // With withName false only the position moves; the name already in the slot stays.
  auto write = [&](int32_t role, const frmList& list, bool withName) {
    const int32_t column = inputPage_.ColumnOf(list);
    // Positions count from 1. Anything outside the session's variables is ignored, so a slot never
    // receives a column that does not exist.
    if (column < 1 || column > numVars) return;
    s.SetKNVarPosition(role, column);
    if (withName) s.SetKNVarName(role, list.Text().c_str());
  };
  // The first test accepts a list that is visible but disabled, the second does not: count,
  // population, rate and adjustment are stored even while disabled.
  auto shown = [](const frmList& list) { return list.visible && list.HasSelection(); };
  auto enabled = [](const frmList& list) { return list.enabled && list.visible && list.HasSelection(); };
  const int32_t runType = inputPage_.GetRunType();
  const int32_t code = inputPage_.DetermineDepVarType();
  if (c_.independent.HasSelection()) write(S::KV_INDEPENDENT, c_.independent, true);
  // Count, population, rate: the dependent slot is overwritten in this order.
  if (shown(c_.count)) {
    write(S::KV_COUNT, c_.count, true);
    write(S::KV_DEPENDENT, c_.count, true);
  }
  if (shown(c_.population)) {
    write(S::KV_POPULATION, c_.population, true);
    write(S::KV_DEPENDENT, c_.population, false);
  }
  if (shown(c_.rate)) {
    write(S::KV_RATE, c_.rate, true);
    write(S::KV_DEPENDENT, c_.rate, true);
  }
  if (enabled(c_.standardError)) write(S::KV_STANDARD_ERROR, c_.standardError, true);
  // An adjustment column without a format gets one of its values.
  if (shown(c_.adjustment)) {
    write(S::KV_ADJUSTMENT, c_.adjustment, true);
    const int32_t column = inputPage_.ColumnOf(c_.adjustment);
    // Variables are indexed from 0 while columns count from 1, hence the subtraction. An existing
    // format is left alone, so groups the user has defined are not replaced.
    if (column >= 1 && column <= numVars && !s.GetVar(static_cast<int16_t>(column - 1)).HasFormat()) {
      const std::vector<std::string> values = inputPage_.ReadAdjustVarValues();
      if (!values.empty()) {
        KnFormat format;
        bool integers = true;
        // One value that is not all digits makes the whole format text: "0", "5" and "85+" give
        // 'A', because of the plus sign. IsInteger also refuses "-1" and "1.5".
        for (const std::string& v : values) integers = integers && T::IsInteger(v);
        format.SetDataType(integers ? 'N' : 'A');
        for (const std::string& v : values) format.AddLine(v.c_str(), v.c_str(), -1);
        s.GetVar(static_cast<int16_t>(column - 1)).SetFormat(&format);
      }
    }
  }
  if (enabled(c_.stdPop)) write(S::KV_STANDARD_POPULATION, c_.stdPop, true);
  // A percent calculated from counts takes the count as its dependent slot.
  if (code == S::DV_PERCENT && runType == RT_CALCULATE && c_.count.HasSelection()) {
    write(S::KV_DEPENDENT, c_.count, false);
  }
  // A delay count goes to the delay-count slot, a delay rate to the
  // delay slot: the slots the run reads.
  if (enabled(c_.delay)) write(code == S::DV_COUNT ? S::KV_DELAY_COUNT : S::KV_DELAY, c_.delay, true);
  if (enabled(c_.delaySE)) write(S::KV_DELAY_SE, c_.delaySE, true);
  // The error model.
  int32_t heter = 0;
  switch (c_.errorModel.selected) {
    case 1:
      heter = S::HETER_STANDARD_ERROR;
      break;
    case 2:
      // One list entry covers two codes. The crude-rate code needs both a calculated run and the
      // crude-rate type; other Poisson cases get the plain code.
      heter = runType == RT_CALCULATE && code == S::DV_CRUDE_RATE ? S::HETER_POISSON_CRUDE_RATE : S::HETER_POISSON;
      break;
    case 3:
      heter = S::HETER_VCV_MATRIX;
      break;
    default:
      heter = S::HETER_CONSTANT;
  }
  s.SetHeterOptions(heter);
  // Again moves the dependent slot, this time with its name, to the count column, so it too must
  // come after the rate was written.
  if (heter == S::HETER_POISSON_CRUDE_RATE && c_.count.HasSelection()) write(S::KV_DEPENDENT, c_.count, true);
  // A dependent column with a generated name ("Column...") takes the
  // variable type's name.
  const int32_t dep = s.GetKNVarPosition(S::KV_DEPENDENT);
  if (dep >= 1 && dep <= numVars && runType != RT_CALCULATE &&
      KnString(s.GetVar(static_cast<int16_t>(dep - 1)).GetName()).BeginsWith("Column")) {
    s.SetKNVarName(S::KV_DEPENDENT, c_.typeOfVariable.Text().c_str());
  }
}

void frmSession::SetAAPCMethod() {
  S& s = *session_;
  // The flag for the final model only has a meaning for the empirical quantile. That branch stores
  // it and returns; the other methods set it to false, so a box left checked has no effect on
  // them. Parametric is the result when no other radio is checked.
  if (c_.ciEmpiricalQuantile.checked) {
    s.SetInt(S::NV_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
    s.SetInt(S::NV_EMPQ_METHOD, S::EMPQ_METHOD_2);
    s.SetBool(S::NV_EMPQ_FINAL_MODEL_ONLY, c_.finalModelOnly.checked);
    return;
  }
  if (c_.ciResampleT.checked) s.SetInt(S::NV_CI_METHOD, S::CI_RESAMPLE_T);
  else if (c_.ciResampleZ.checked) s.SetInt(S::NV_CI_METHOD, S::CI_RESAMPLE_Z);
  else s.SetInt(S::NV_CI_METHOD, S::CI_PARAMETRIC);
  s.SetBool(S::NV_EMPQ_FINAL_MODEL_ONLY, false);
}

// ---- UpdateControls -----------------------------------------------------------

void frmSession::RetiredNotice(const std::string& text) {
  // UpdateControls runs while opening and again when the window is shown:
  // each notice is shown once.
  if (std::find(retiredNotices_.begin(), retiredNotices_.end(), text) != retiredNotices_.end()) return;
  // Recorded before the message opens, so a further update arriving while it is shown finds the
  // text and does not repeat it.
  retiredNotices_.push_back(text);
  prompter_.Message(text, "Warning", knButtons::Ok, knIcon::Warning);
}

// The reverse of SetAAPCMethod. Unknown codes select the parametric method.
void frmSession::UpdateAAPCMethod() {
  S& s = *session_;
  const int32_t method = s.GetInt(S::NV_CI_METHOD);
  std::initializer_list<frmControl*> radios = {&c_.ciParametric, &c_.ciResampleT, &c_.ciEmpiricalQuantile,
                                               &c_.ciResampleZ};
  switch (method) {
    case S::CI_RESAMPLE_T:
      CheckOnly(radios, &c_.ciResampleT);
      break;
    case S::CI_EMPIRICAL_QUANTILE:
      CheckOnly(radios, &c_.ciEmpiricalQuantile);
      c_.finalModelOnly.checked = s.GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY);
      if (s.GetInt(S::NV_EMPQ_METHOD) == S::EMPQ_METHOD_1) {
        RetiredNotice(
            "The session you are loading was saved with the confidence interval setting of Empirical Quantile "
            "Method 1.  As of Trendknot 5.0, Empirical Quantile Method 1 is no longer available.\n\nThis session "
            "is now set to run using Empirical Quantile Method 2.  You can change the Confidence Interval method "
            "on the Methods and Parameters tab.");
        // The session itself is changed, not only the controls, so the next save stores the method
        // that the notice announces.
        s.SetInt(S::NV_EMPQ_METHOD, S::EMPQ_METHOD_2);
      }
      break;
    case S::CI_RESAMPLE_Z:
      CheckOnly(radios, nullptr);
      break;
    default:
      CheckOnly(radios, &c_.ciParametric);
  }
  // Called by hand once the radios are set, so that the page acts on the final choice.
  methodPage_.OnCIMethodClick();
}

// The reverse of the error model switch at the end of WriteRoleSlots. Both Poisson codes share
// entry 2; which of them applies is worked out again from the run type and the variable type at
// the next update. The entries must be filled before the call, since the matrix case counts them.
void frmSession::SetHeterControls(int32_t code, int32_t /*fileVersionPath*/) {
  switch (code) {
    case S::HETER_POISSON:
    case S::HETER_POISSON_CRUDE_RATE:
      c_.errorModel.selected = 2;
      break;
    case S::HETER_STANDARD_ERROR:
      c_.errorModel.selected = 1;
      break;
    case 3:
      RetiredNotice(
          "\"Input Variance\" is no longer an option so \"Input Standard Error of the Dependent Variable\" should be "
          "selected instead, using the square root of the estimate for variance.");
      c_.errorModel.selected = 1;
      break;
    case S::HETER_VCV_MATRIX:
      // The matrix is the fourth entry and is missing for calculated runs. With only three
      // entries, index 3 would point past the end, so constant variance is selected instead.
      c_.errorModel.selected = c_.errorModel.entries.size() > 3 ? 3 : 0;
      break;
    default:
      c_.errorModel.selected = 0;
  }
  inputPage_.RememberErrorModel();
}

// Relies on the list holding the columns in file order without a leading blank entry: position 3
// selects index 2. A position of 0, or one beyond the list, clears the selection.
void frmSession::SelectRole(frmList& list, int32_t role) {
  const int32_t position = session_->GetKNVarPosition(role);
  list.selected = position >= 1 && position <= static_cast<int32_t>(list.entries.size()) ? position - 1 : -1;
}

void frmSession::SelectRoleLists(bool newDataFile) {
  S& s = *session_;
  // The stored positions belong to the columns of the previous file and could pick unrelated ones
  // in a new file, so they are not applied.
  if (newDataFile) return;
  // The small margin keeps a version that equals the limit on the newer side, even if the two
  // doubles differ in their last bits.
  if (s.GetFileVersionAsDouble() >= CALC_AGE_ADJ_RATES_INTRODUCED - 1e-9) {
    SelectRole(c_.count, S::KV_COUNT);
    SelectRole(c_.population, S::KV_POPULATION);
    SelectRole(c_.rate, S::KV_RATE);
    SelectRole(c_.standardError, S::KV_STANDARD_ERROR);
    SelectRole(c_.stdPop, S::KV_STANDARD_POPULATION);
    SelectRole(c_.adjustment, S::KV_ADJUSTMENT);
    c_.customizeAdjustment.enabled = c_.adjustment.HasSelection();
    if (inputPage_.GetRunType() == RT_DELAY || inputPage_.GetRunType() == RT_DELAY_NON_DELAY) {
      // Mirrors WriteRoleSlots, which also keeps delay counts and other delay values in separate
      // slots.
      SelectRole(c_.delay, c_.typeOfVariable.selected == 2 ? S::KV_DELAY_COUNT : S::KV_DELAY);
      SelectRole(c_.delaySE, S::KV_DELAY_SE);
    }
  } else {
    SetupDependentVariable();
  }
}

// For sessions from before the separate role slots were relied on: the lists to fill are inferred
// from the stored error model code. Codes without a case here leave the lists as they are.
void frmSession::SetupDependentVariable() {
  S& s = *session_;
  switch (s.GetInt(S::NV_HETEROSCEDASTICITY)) {
    case 0: {
      const int32_t dep = s.GetKNVarPosition(S::KV_DEPENDENT);
      KnString name = dep >= 1 && dep <= s.GetNumVars() ? s.GetVar(static_cast<int16_t>(dep - 1)).GetName() : "";
      name.ToLowercase();
      // The only clue to the kind of variable is its column name: "Death Count" contains "count"
      // in lower case and goes to the count list, any other name to the rate list. Without a valid
      // dependent column the name is empty and the rate list is taken, where SelectRole then finds
      // the position.
      SelectRole(name.Find("count") >= 0 ? c_.count : c_.rate, S::KV_DEPENDENT);
      break;
    }
    case 2:
      SelectRole(c_.standardError, S::KV_STANDARD_ERROR);
      SelectRole(c_.count, S::KV_COUNT);
      SelectRole(c_.adjustment, S::KV_ADJUSTMENT);
      SelectRole(c_.population, S::KV_POPULATION);
      SelectRole(c_.stdPop, S::KV_STANDARD_POPULATION);
      break;
    case 4:
      SelectRole(c_.count, S::KV_DEPENDENT);
      SelectRole(c_.population, S::KV_POPULATION);
      break;
    case 1:
      SelectRole(c_.count, S::KV_DEPENDENT);
      break;
    default:
      break;
  }
}

// Fills the window from the session. The order carries dependencies: lists get their entries
// before an index is chosen, the run type is known before the variable types and error models that
// depend on it, and page handlers run after the controls they follow have been set. It can run
// more than once for one session, so collected values such as the excluded points are emptied
// first.
void frmSession::UpdateControls(bool newDataFile) {
  KnWithCallpath("UpdateControls()", kClass, [&] {
    S& s = *session_;
    KnString text;
    c_.inputFile.text = s.GetString(S::SV_INPUT_FILE, text);
    // Independent variable (the lists hold the column names first).
    inputPage_.LoadVariableDropDownLists();
    SelectRole(c_.independent, S::KV_INDEPENDENT);
    c_.defineIndependent.enabled = c_.independent.HasSelection();
    // Separators.
    c_.decimalComma.checked = s.GetInt(S::NV_DECIMAL_SEPARATOR) == 1;
    c_.decimalPeriod.checked = !c_.decimalComma.checked;
    c_.thousandsPeriod.checked = s.GetInt(S::NV_THOUSANDS_SEPARATOR) == 0;
    c_.thousandsComma.checked = !c_.thousandsPeriod.checked;
    // Run type.
    CheckAvailableRunTypes();
    // Undoes WriteDelayOptions and WriteDataOptions. A calculated dependent variable outranks the
    // delay settings, and the delay mode counts only when the session is marked as having delay
    // data.
    int32_t runType = RT_PROVIDED;
    if (s.GetBool(S::NV_DEPVAR_CALCULATED)) runType = RT_CALCULATE;
    else if (s.GetInt(S::NV_DELAY_DATA) == 1) {
      if (s.GetInt(S::NV_DELAY_MODE) == 2) runType = RT_DELAY_NON_DELAY;
      else if (s.GetInt(S::NV_DELAY_MODE) == 1) runType = RT_DELAY;
    }
    // CheckAvailableRunTypes has settled the entries by now. If the stored run type is not among
    // them, the provided type is shown instead.
    if (runType >= static_cast<int32_t>(c_.runType.entries.size())) runType = RT_PROVIDED;
    c_.runType.selected = runType;
    // Type of variable, rewritten from the entry shown.
    c_.typeOfVariable.entries = inputPage_.VariableTypeEntries(runType);
    const std::vector<int32_t> codes = inputPage_.VariableTypeCodes(runType);
    const auto found = std::find(codes.begin(), codes.end(), s.GetInt(S::NV_DEPVAR_TYPE));
    // codes runs parallel to the entries, so an index in one fits the other. A stored type this
    // run type does not offer falls back to the first entry, and the next statement stores that
    // entry's code, which requires at least one code.
    c_.typeOfVariable.selected = found == codes.end() ? 0 : static_cast<int32_t>(found - codes.begin());
    s.SetInt(S::NV_DEPVAR_TYPE, codes[static_cast<size_t>(c_.typeOfVariable.selected)]);
    // Delimiter.
    const int32_t delimiter = s.GetInt(S::NV_FIELD_DELIMITER);
    c_.delimTab.checked = delimiter == 0;
    c_.delimSpace.checked = delimiter == 1;
    c_.delimComma.checked = delimiter == 2;
    c_.delimSemicolon.checked = delimiter == 3;
    // Error model.
    c_.errorModel.entries = {"Constant Variance (Homoscedasticity)",
                             runType == RT_CALCULATE ? "Standard Error (Calculated)" : "Standard Error (Provided)",
                             "Poisson Variance"};
    if (runType != RT_CALCULATE) c_.errorModel.entries.push_back(VARIANCE_COVARIANCE_MATRIX_NAME);
    SetHeterControls(s.GetInt(S::NV_HETEROSCEDASTICITY), 0);
    c_.columnHeaders.checked = s.GetBool(S::NV_HAS_COLUMN_HEADERS);
    // Loaded a second time now that the run type, delimiter and header box are set, and before
    // SelectRoleLists needs the entries.
    inputPage_.LoadVariableDropDownLists();
    inputPage_.LoadByControls();
    KnString missing;
    s.GetMissingString(missing);
    // If the missing-value text is none of these three, no radio is checked, and
    // WriteInputFileOptions then keeps the stored code.
    c_.missingSpace.checked = missing == " ";
    c_.missingPeriod.checked = missing == ".";
    c_.missingNA.checked = missing == "NA";
    SelectRoleLists(newDataFile);
    inputPage_.OnTypeOfVariableChange();
    inputPage_.OnHetErrorsChangeLists();
    c_.sessionNote.text = s.GetString(S::SV_SESSION_NOTE, text);
    c_.matrixFile.text = s.GetString(S::SV_VCV_FILE, text);
    if (!c_.matrixFile.text.empty()) c_.matrixBrowse.text = "Preview...";
    c_.minKnots.text = std::to_string(s.GetInt(S::NV_MIN_KNOTS));
    c_.maxKnots.text = std::to_string(s.GetInt(S::NV_MAX_KNOTS));
    // A maximum taken from the session does not count as typed. Unless the flag is set again, the
    // next UpdateSession replaces it with the estimate for the data.
    maxKNSet_ = false;
    c_.minObsEnd.text = std::to_string(s.GetInt(S::NV_MIN_OBS_END));
    c_.minObsBetween.text = std::to_string(s.GetInt(S::NV_MIN_OBS_BETWEEN));
    c_.gridPoints.text = std::to_string(s.GetInt(S::NV_GRID_POINTS_BETWEEN));
    c_.shift.text = PlainNumber(previousShiftValue_);
    c_.resamples.text = std::to_string(s.GetInt(S::NV_NUM_RESAMPLES));
    {
      // The list shows its units with commas, so 100000 is looked up as "100,000". Entry 3 is
      // selected beforehand.
      const std::string perN = T::WithThousandsCommas(s.GetInt(S::NV_RATES_PER_N));
      c_.ratesPerN.selected = 3;
      c_.ratesPerN.Select(perN);
    }
    // Method.
    const int32_t method = s.GetInt(S::NV_FIT_METHOD);
    c_.gridSearch.checked = method == S::METHOD_GRID_SEARCH;
    c_.hudson.checked = method == S::METHOD_HUDSON;
    methodPage_.OnMethodClick();
    UpdateAAPCMethod();
    c_.madwd.checked = s.GetBool(S::NV_MADWD);
    // When MADWD is off the box is disabled and its text left alone, since the stored value is
    // then only the -1 marker.
    c_.minPpd.enabled = c_.madwd.checked;
    if (c_.madwd.checked) c_.minPpd.text = PlainNumber(s.GetDouble(S::NV_MADWD_MIN_PPD));
    c_.logYes.checked = s.GetBool(S::NV_LOG_MODEL);
    c_.logNo.checked = !c_.logYes.checked;
    methodPage_.OnLogModelClick(c_.logYes.checked);
    const int32_t ac = s.GetInt(S::NV_AUTOCORRELATION);
    c_.uncorrelated.checked = ac == 0;
    c_.autoEstimated.checked = ac == 1;
    c_.autoGiven.checked = ac == 2;
    c_.correlation.enabled = c_.autoGiven.checked;
    // Jump boxes.
    const int32_t jump = s.GetInt(S::NV_JUMP_CR_MODEL);
    // Takes the code of WriteJumpOptions apart: 5 checks the ratio and the standard, 4 the jump
    // and the standard, and 6 all three.
    c_.jumpModel.checked = jump == 1 || jump == 3 || jump == 4 || jump == 6;
    c_.compRatio.checked = jump == 2 || jump == 3 || jump == 5 || jump == 6;
    c_.includeStandard.checked = jump >= 4;
    const double location = s.GetDouble(S::NV_JUMP_LOCATION);
    // An exact comparison is enough, because -1 is stored as a literal and a double holds it
    // exactly. Other negative locations are shown.
    c_.jumpLocation.text = location != -1.0 ? PlainNumber(location) : std::string();
    advancedPage_.FillLastObsOldCoding();
    const double ratio = s.GetDouble(S::NV_COMPARABILITY_RATIO);
    c_.crBox.text = ratio > 0 ? PlainNumber(ratio) : std::string();
    const double variance = s.GetDouble(S::NV_CR_VARIANCE);
    // A variance of 0 under constant variance reads "N/A", as does a missing one; with any other
    // error model these show "0" and an empty box. WriteJumpOptions accepts both "N/A" and the
    // empty text as missing.
    if (variance >= 0) {
      std::string v = T::WithoutTrailingZeros(variance);
      if (v == "0" && c_.errorModel.selected == 0) v = "N/A";
      c_.crVariance.text = v;
    } else {
      c_.crVariance.text = c_.errorModel.selected == 0 ? "N/A" : "";
    }
    const double phi = s.GetDouble(S::NV_AUTOCORR_PHI);
    // 0 is shown as an empty box, and WriteAutocorrelation reads the empty box as 0 again.
    c_.correlation.text = phi != 0.0 ? PlainNumber(phi) : std::string();
    // Model selection.
    const int32_t sel = s.GetInt(S::NV_MODEL_SELECTION);
    std::initializer_list<frmControl*> selRadios = {&c_.selDataDependent, &c_.selBIC,         &c_.selBIC3,
                                                    &c_.selWBIC,          &c_.selModifiedBIC, &c_.selPermutation};
    switch (sel) {
      case S::SEL_DATA_DEPENDENT:
        CheckOnly(selRadios, &c_.selDataDependent);
        break;
      case S::SEL_BIC:
        CheckOnly(selRadios, &c_.selBIC);
        break;
      case S::SEL_BIC3:
        CheckOnly(selRadios, &c_.selBIC3);
        break;
      case S::SEL_WBIC:
        CheckOnly(selRadios, &c_.selWBIC);
        break;
      case S::SEL_MBIC:
        CheckOnly(selRadios, &c_.selModifiedBIC);
        break;
      case S::SEL_WBIC_ALT:
        // The stored method no longer has a radio, so the notice is given and the group is left
        // without a choice.
        RetiredNotice(WBIC_ALT_REMOVAL);
        c_.page = 1;
        CheckOnly(selRadios, nullptr);
        break;
      default:
        // Code 0 and any unknown code select the permutation test.
        CheckOnly(selRadios, &c_.selPermutation);
    }
    methodPage_.OnModelSelectionLabels();
    // Early stopping.
    const int32_t pv = s.GetInt(S::NV_PERM_PVALUE_METHOD);
    c_.bValue.checked = pv == 0;
    c_.curtailed.checked = pv == 1;
    // Any value other than 0 and 1 counts as fixed, so one radio of the group is always checked.
    c_.fixed.checked = pv != 0 && pv != 1;
    // Overall significance level.
    const double alpha = s.GetDouble(S::NV_PERM_OVERALL_ALPHA);
    c_.levelList.selected = -1;
    for (size_t i = 0; i < c_.levelList.entries.size(); ++i) {
      // Compares the doubles exactly: a level that came from the same decimal text matches, and
      // one that differs even slightly stays outside the list. The box then shows the number
      // itself, so 0.07 appears as "0.07", while a match gives the list's own form such as ".05".
      if (std::strtod(c_.levelList.entries[i].c_str(), nullptr) == alpha) c_.levelList.selected = static_cast<int32_t>(i);
    }
    c_.levelBox.text = c_.levelList.HasSelection() ? T::LevelBoxText(c_.levelList.selected) : PlainNumber(alpha);
    c_.permutations.text = std::to_string(s.GetInt(S::NV_NUM_PERMUTATIONS));
    methodPage_.UpdatePermOptions();
    // Compression and clustering.
    c_.compressionNumber.text = PlainNumber(s.GetDouble(S::NV_COMPRESSION_NUMBER));
    c_.forward.checked = s.GetInt(S::NV_COMPRESSION_DIRECTION) == 0;
    c_.backward.checked = !c_.forward.checked;
    c_.numClusters.text = std::to_string(s.GetInt(S::NV_NUM_CLUSTERS));
    c_.ordinal.checked = s.GetInt(S::NV_CLUSTER_ORDER) == 0;
    c_.nominal.checked = !c_.ordinal.checked;
    const int32_t cs = s.GetInt(S::NV_CLUSTER_SELECTION);
    c_.clusterWbic.checked = cs == 2;
    c_.clusterPermutation.checked = cs == 0;
    // The codes of WriteClusteringOptions; values other than 0 and 2 select BIC.
    c_.clusterBic.checked = cs != 0 && cs != 2;
    c_.eta.text = PlainNumber(s.GetDouble(S::NV_CLUSTER_ETA));
    c_.clusterMadwd.checked = s.GetBool(S::NV_CLUSTER_MADWD);
    c_.eta.enabled = c_.clusterMadwd.checked;
    // Advanced analysis.
    c_.advPairwise.enabled = s.GetNumByVars() > 0;
    const int32_t adv = s.GetInt(S::NV_ADVANCED_ANALYSIS);
    std::initializer_list<frmControl*> advRadios = {&c_.advNone, &c_.advPairwise, &c_.advClustering, &c_.advJump};
    // A stored jump model selects the jump analysis even if the analysis code says otherwise, so
    // its boxes, filled above, belong to the radio that is checked.
    if (jump != 0) CheckOnly(advRadios, &c_.advJump);
    else if (adv == 1) CheckOnly(advRadios, &c_.advPairwise);
    else if (adv == 2) CheckOnly(advRadios, &c_.advClustering);
    else CheckOnly(advRadios, &c_.advNone);
    c_.parallel.checked = s.GetInt(S::NV_COMPARISON_TYPE) == 0;
    c_.coincident.checked = !c_.parallel.checked;
    c_.delayLabel.visible = s.GetInt(S::NV_DELAY_DATA) == 1 && s.GetInt(S::NV_DELAY_MODE) != 0;
    c_.pairwiseAlpha.text = LevelText(s.GetDouble(S::NV_PAIRWISE_ALPHA));
    c_.pairwisePermutations.text = std::to_string(s.GetInt(S::NV_PAIRWISE_PERMUTATIONS));
    c_.customGroups.checked = s.GetBool(S::NV_CUSTOM_GROUPS);
    c_.customizeGroups.enabled = c_.customGroups.checked;
    // Bounds an index from the session to the four entries; 3 is the one whose name the user
    // types.
    c_.intervalType.selected = std::clamp(s.GetInt(S::NV_INTERVAL_INDEX), 0, 3);
    c_.intervalName.text = c_.intervalType.selected == 3 ? s.GetString(S::SV_INTERVAL_NAME, text) : "";
    inputPage_.OnIntervalTypeChange();
    // Excluded points.
    inputPage_.ExcludedValues().clear();
    const int32_t n = static_cast<int32_t>(inputPage_.GetIndependentValues().size());
    // Sessions up to this program version stored only a flag, which meant the last point. Newer
    // ones list their points, and the loop below adds those. The size tests matter because back()
    // on an empty list is undefined.
    if (s.GetBool(S::NV_HAS_EXCLUDED_POINTS) && s.GetProgramVersAsDouble() <= EXCLUDE_LAST_POINT + 1e-9 && n > 0) {
      inputPage_.ExcludedValues().push_back(inputPage_.GetIndependentValues().back());
    } else if (s.GetInt(S::NV_OLD_EXCLUDE_LAST2) > -1 && n > 1) {
      inputPage_.ExcludedValues().push_back(inputPage_.GetIndependentValues()[static_cast<size_t>(n - 2)]);
      inputPage_.ExcludedValues().push_back(inputPage_.GetIndependentValues().back());
    } else if (s.GetInt(S::NV_OLD_EXCLUDE_LAST) == 1 && n > 0) {
      inputPage_.ExcludedValues().push_back(inputPage_.GetIndependentValues().back());
    } else if (s.GetInt(S::NV_OLD_EXCLUDE_LAST) == 0 && n > 1) {
      inputPage_.ExcludedValues().push_back(inputPage_.GetIndependentValues()[static_cast<size_t>(n - 2)]);
    }
    // Added after whatever the older fields gave; the values are taken as stored and are not
    // looked up among the independent values.
    for (int32_t i = 0; i < s.GetExcludedDataPointsVectorSize(); ++i) {
      inputPage_.ExcludedValues().push_back(s.GetExcludedDataPoint(i).GetCString());
    }
    advancedPage_.SetComparisonControls();
    // Runs near the end, when the jump boxes, the error model and the analysis radios all have
    // their final values.
    advancedPage_.OnJumpModelChecked();
    inputPage_.RefreshVariableHeader();
  });
}
