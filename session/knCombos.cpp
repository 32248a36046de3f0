/*
 * Holds cohorts as lists of value indexes and turns them into text through the session's
 * by-variables. A comparison stores cohort indexes, not values, so its label is found in two
 * steps: comparison to cohorts, then cohorts to value labels. GetLabel and GetLabelParts take a
 * combined index and branch to a combination or comparison helper. GetComboLabel and
 * ComparisonLabel write the shared label buffer, while the functions returning lists of parts
 * leave it alone. Write and Read share one entry layout, and Read also rebuilds the cohort-index
 * list, which is not stored.
 */
#include "session/knCombos.h"

#include <utility>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnProgressInterface.h"
#include "session/knRecordReader.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"
#include "session/knVariable.h"

namespace {

const char kClass[] = "knCombos";

// Format version from which the record holds a comparison count.
const double kComparisonsAdded = 3.3;

// Smallest stored entry: Int, Short, Long n, Long (and no values).
const int32_t kMinEntryBytes = 14;

// Runs before the session is first used, so a null pointer ends in an exception with a clear
// message. ComparisonLabel and the two parts helpers do not call it and rely on GetLabel and
// GetLabelParts having done so.
void CheckSession(const knSession* pSession) {
  if (pSession == nullptr) KnException::Generate("No session given for the cohort labels.", kClass);
}

void JoinParts(const KnVector<KnString>& parts, uint32_t count, const char* separator, KnString& joined) {
  joined.Clear();
  // The separator goes in front of each part but the first, so a single part stands alone and a
  // count of 0 gives empty text.
  for (uint32_t k = 0; k < count; ++k) {
    if (k > 0) joined << separator;
    joined << parts[k];
  }
}

// Label of a value of by-variable position k, as the variable's format gives
// it (or its line index with asIndex).
KnString ValueLabel(const knSession* pSession, int32_t k, int32_t value, bool asIndex) {
  KnString label;
  pSession->GetByVar(static_cast<int16_t>(k)).GetLabel(value, label, asIndex);
  return label;
}

// ReadEntry mirrors these fields, so order and widths must change in both. An entry with two
// values takes 4 + 2 + 4 + 4 + 8 = 22 bytes.
void WriteEntry(KnIO_File* pIO, const KnVector<int32_t>& values) {
  pIO->WriteInt(0);
  pIO->WriteShort(0);
  pIO->WriteLong(static_cast<int32_t>(values.GetNumElements()));
  pIO->WriteLong(0);
  for (int32_t value : values) pIO->WriteInt(value);
}

KnVector<int32_t> ReadEntry(KnIO_File* pIO, knRecordReader& reader) {
  pIO->ReadInt();
  pIO->ReadShort();
  // Offset of the length itself, noted before it is read and handed to CheckCount along with the 4
  // bytes each value takes. The check comes before the loop, so a damaged length is caught before
  // values are collected.
  const int64_t start = pIO->Tell64();
  const int32_t n = pIO->ReadLong();
  pIO->ReadLong();
  reader.CheckCount(n, 4, start);
  KnVector<int32_t> values;
  for (int32_t k = 0; k < n; ++k) values.AddElement(pIO->ReadInt());
  return values;
}

}  // namespace

knCombos::knCombos(int32_t numByVars) : numByVars_(numByVars) {
  if (numByVars > MAX_BY_VARS)
    KnException::GenerateNotificationWithHelpf("Cannot have more than %d by variables.", kClass, MAX_BY_VARS);
}

// ---- filling -----------------------------------------------------------------

void knCombos::AddCombination(KnVector<int32_t> values) {
  // The expected length is numByVars_ as it stands now, so Reset must set a new number before
  // lists of that size are added.
  if (static_cast<int32_t>(values.GetNumElements()) != numByVars_)
    KnException::Generatef("Combination vector does not contain %d elements.", "AddCombination()", numByVars_);
  combinations_.AddElement(values);
}

// The cohort indexes are not looked up until a label is built, so the pair may be added before its
// cohorts.
void knCombos::AddComparison(const KnVector<int32_t>& pair) { comparisons_.AddElement(pair); }

void knCombos::AddClusterCohortLabel(const KnVector<KnString>& parts) { clusterCohortLabels_.AddElement(parts); }

void knCombos::ClearClusterCohortLabels() { clusterCohortLabels_.RemoveAllElements(); }

void knCombos::ResetComparisons() { comparisons_.RemoveAllElements(); }

void knCombos::AddCohortIndices(KnVector<int32_t> indices) {
  KnWithCallpath("AddCohortIndices", kClass, [&] { cohortIndices_.AddElement(indices); });
}

void knCombos::ResetCohortIndices() {
  KnWithCallpath("ResetCohortIndices", kClass, [&] { cohortIndices_.RemoveAllElements(); });
}

KnVector<KnVector<int32_t>> knCombos::GetCohortIndices() const {
  return KnWithCallpath("GetComparison()", kClass, [&]() -> KnVector<KnVector<int32_t>> { return cohortIndices_; });
}

void knCombos::Reset(int32_t numByVars) {
  KnWithCallpath("Reset", kClass, [&] {
    combinations_.RemoveAllElements();
    comparisons_.RemoveAllElements();
    // These entries are indexes into the two lists just emptied and would point at nothing if they
    // stayed.
    cohortIndices_.RemoveAllElements();
    numByVars_ = numByVars;
  });
}

// ---- counts and lists --------------------------------------------------------

KnVector<int32_t> knCombos::GetCombination(int32_t i) const { return combinations_[static_cast<uint32_t>(i)]; }

KnVector<int32_t> knCombos::GetComparison(int32_t i) const { return comparisons_[static_cast<uint32_t>(i)]; }

KnVector<int32_t> knCombos::GetComboOrComparison(int32_t i) const {
  // With 4 combinations and 2 comparisons, 3 gives combination 3 and 5 gives comparison 1, while 6
  // asks for comparison 2 and raises the index error.
  if (i < GetNumCombinations()) return GetCombination(i);
  if (GetNumComparisons() == 0) return KnVector<int32_t>();
  return GetComparison(i - GetNumCombinations());
}

bool knCombos::IsCompareModel(int32_t i) const {
  // Comparisons occupy C .. C+P-1; a bound of 2C-1 would misclassify them
  // once P exceeds C.
  const int32_t c = GetNumCombinations();
  // With C = 3 and P = 5 the comparisons are 3 to 7. Without combinations the answer is false for
  // every index, even if comparisons exist.
  return c != 0 && i >= c && i < c + GetNumComparisons();
}

// ---- labels -------------------------------------------------------------------

KnVector<KnString> knCombos::GetCohortLabelEachLevel(int32_t i, const knSession* pSession) {
  return KnWithCallpath("GetCohortLabelEachLevel(int, knSession *)", kClass, [&]() -> KnVector<KnString> {
    CheckSession(pSession);
    const KnVector<int32_t>& values = combinations_[static_cast<uint32_t>(i)];
    KnVector<KnString> parts;
    const int32_t n = pSession->GetNumByVars();
    for (int32_t k = 0; k < n; ++k) parts.AddElement(ValueLabel(pSession, k, values[k], false));
    return parts;
  });
}

KnVector<KnString> knCombos::GetCohortLabelEachLevel(int32_t a, int32_t b, const knSession* pSession) {
  KnVector<KnString> parts = GetCohortLabelEachLevel(a, pSession);
  for (const KnString& part : GetCohortLabelEachLevel(b, pSession)) parts.AddElement(part);
  return parts;
}

const char* knCombos::GetComboLabel(int32_t i, const knSession* pSession, bool asIndex, bool compact) {
  return KnWithCallpath("GetComboLabel", kClass, [&]() -> const char* {
    CheckSession(pSession);
    const KnVector<int32_t>& values = combinations_[static_cast<uint32_t>(i)];
    int32_t n = pSession->GetNumByVars();
    // The test for n > 0 keeps n from becoming negative. In a delay run with a single by-variable
    // n falls to 0 and the label is empty.
    if (n > 0 && (pSession->IsDelayRun() || pSession->IsJumpRunWithMultipleTypes())) --n;
    labelBuffer_.Clear();
    for (int32_t k = 0; k < n; ++k) {
      if (k > 0) labelBuffer_ << (compact ? "/" : " / ");
      labelBuffer_ << ValueLabel(pSession, k, values[k], asIndex);
    }
    return labelBuffer_.GetCString();
  });
}

const char* knCombos::ComparisonLabel(int32_t c, const knSession* pSession, bool asIndex) {
  return KnWithCallpath("GetComparisonLabel", kClass, [&]() -> const char* {
    const KnVector<int32_t>& pair = comparisons_[static_cast<uint32_t>(c)];
    const KnVector<int32_t>& first = combinations_[static_cast<uint32_t>(pair[0])];
    const KnVector<int32_t>& second = combinations_[static_cast<uint32_t>(pair[1])];
    const int32_t n = pSession->GetNumByVars();
    // Built aside and copied to the buffer at the end, so a lookup that throws leaves the previous
    // label whole.
    KnString label;
    for (int32_t k = 0; k < n; ++k) {
      if (k > 0) label << " / ";
      label << ValueLabel(pSession, k, first[k], asIndex);
    }
    // Only the last value of b is named; differences in its earlier by-variables do not show.
    // Values M, W against M, B read M / W vs. B.
    label << " vs. " << ValueLabel(pSession, n - 1, second[static_cast<uint32_t>(n - 1)], asIndex);
    labelBuffer_ = label;
    return labelBuffer_.GetCString();
  });
}

const char* knCombos::GetLabel(int32_t i, const knSession* pSession, bool asIndex) {
  CheckSession(pSession);
  const int32_t numCombos = GetNumCombinations();
  const int32_t total = GetNumComboCompare();
  // A negative index also takes this branch, where the cast to unsigned turns it into a huge one
  // and the vector raises its index error.
  if (i < numCombos) return GetComboLabel(i, pSession, asIndex, false);
  if (i < total) return ComparisonLabel(i - numCombos, pSession, asIndex);
  KnException::Generatef("Label index (%d) greater than number of comparisons and combinations combined (%d).",
                         "GetLabel()", i, total);
}

KnVector<KnString> knCombos::ComboLabelParts(int32_t i, const knSession* pSession, bool asIndex,
                                             KnString& joined) const {
  return KnWithCallpath("GetComboLabelParts", kClass, [&]() -> KnVector<KnString> {
    const KnVector<int32_t>& values = combinations_[static_cast<uint32_t>(i)];
    int32_t n = pSession->GetNumByVars();
    if (pSession->IsDelayRun()) --n;
    if (pSession->IsJumpRunWithMultipleTypes()) --n;
    KnVector<KnString> parts;
    for (int32_t k = 0; k < n; ++k) parts.AddElement(ValueLabel(pSession, k, values[k], asIndex));
    // Joined before the custom group is added, which is what keeps the group out of joined.
    JoinParts(parts, parts.GetNumElements(), " / ", joined);
    if (pSession->GetBool(knSession::NV_CUSTOM_GROUPS)) {
      // The custom groups are the session's adjustment formats, taken in
      // turn; with none there is no group to name, so the part is left out.
      const int32_t numGroups = pSession->GetNumAdjustmentFormats();
      // Cohort 4 with 3 groups takes group 4 % 3 = 1. The test for zero also prevents a division
      // by zero in the remainder.
      if (numGroups > 0) parts.AddElement(pSession->GetAdjustmentFormat(i % numGroups).label);
    }
    return parts;
  });
}

KnVector<KnString> knCombos::ComparisonLabelParts(int32_t c, const knSession* pSession, bool asIndex,
                                                  KnString& joined) const {
  return KnWithCallpath("GetComparisonLabelParts", kClass, [&]() -> KnVector<KnString> {
    const KnVector<int32_t>& pair = comparisons_[static_cast<uint32_t>(c)];
    const KnVector<int32_t>& first = combinations_[static_cast<uint32_t>(pair[0])];
    const int32_t n = pSession->GetNumByVars();
    KnVector<KnString> parts;
    for (int32_t k = 0; k < n; ++k) parts.AddElement(ValueLabel(pSession, k, first[k], asIndex));
    JoinParts(parts, parts.GetNumElements(), " / ", joined);
    return parts;
  });
}

KnVector<KnString> knCombos::GetLabelParts(int32_t i, const knSession* pSession, bool asIndex, KnString& joined) {
  CheckSession(pSession);
  // In this mode i counts cluster cohorts from 0 and is not a combined index, so combinations and
  // comparisons are not consulted.
  if (pSession->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2) {
    const int32_t numCluster = static_cast<int32_t>(clusterCohortLabels_.GetNumElements());
    if (i < 0 || i >= numCluster)
      KnException::Generatef("Cohort index (%d) greater than number of cluster cohorts (%d).", "GetLabel()", i,
                             numCluster);
    const KnVector<KnString>& parts = clusterCohortLabels_[static_cast<uint32_t>(i)];
    JoinParts(parts, parts.GetNumElements(), " / ", joined);
    return parts;
  }
  const int32_t numCombos = GetNumCombinations();
  const int32_t total = GetNumComboCompare();
  if (i < numCombos) return ComboLabelParts(i, pSession, asIndex, joined);
  if (i < total) return ComparisonLabelParts(i - numCombos, pSession, asIndex, joined);
  KnException::Generatef("Label index (%d) greater than number of comparisons and combinations combined (%d).",
                         "GetLabel()", i, total);
}

KnString knCombos::LastVarLabel(int32_t cohort, int32_t position, const knSession* pSession) const {
  const int32_t value = combinations_[static_cast<uint32_t>(cohort)][static_cast<uint32_t>(position)];
  const knVariable& variable = pSession->GetByVar(static_cast<int16_t>(position));
  KnString label;
  // Without a format there is no label text to look up, so the number itself becomes the text.
  if (variable.HasFormat())
    variable.GetLabel(value, label, false);
  else
    label = value;
  return label;
}

KnVector<KnString> knCombos::GetComparisonLastVarLabels(int32_t c, const knSession* pSession) const {
  CheckSession(pSession);
  const KnVector<int32_t>& pair = comparisons_[static_cast<uint32_t>(c)];
  const int32_t last = pSession->GetNumByVars() - 1;
  KnVector<KnString> labels;
  labels.AddElement(LastVarLabel(pair[0], last, pSession));
  labels.AddElement(LastVarLabel(pair[1], last, pSession));
  return labels;
}

KnVector<KnString> knCombos::GetIndivCompLabels(const KnVector<int32_t>& cohorts, const knSession* pSession) const {
  return KnWithCallpath("GetIndivCompLabels", kClass, [&]() -> KnVector<KnString> {
    CheckSession(pSession);
    const int32_t last = pSession->GetNumByVars() - 1;
    KnVector<KnString> labels;
    const uint32_t count = cohorts.GetNumElements();
    // Written as j + 1 < count because count - 1 would wrap to 4294967295 for an empty list.
    // Cohorts 0, 1, 2 give labels for 0 and 1; a single cohort gives none.
    for (uint32_t j = 0; j + 1 < count; ++j) labels.AddElement(LastVarLabel(cohorts[j], last, pSession));
    return labels;
  });
}

// ---- storage -----------------------------------------------------------------------

void knCombos::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    // Both counts come ahead of all entries, because an entry carries no mark telling a
    // combination from a comparison.
    pIO->WriteLong(GetNumCombinations());
    pIO->WriteLong(GetNumComparisons());
    for (const KnVector<int32_t>& values : combinations_) WriteEntry(pIO, values);
    for (const KnVector<int32_t>& pair : comparisons_) WriteEntry(pIO, pair);
    pIO->WriteInt(numByVars_);
  });
}

void knCombos::Read(KnIO_File* pIO, KnProgressInterface* pTracker, double version) {
  KnWithCallpath("Read()", kClass, [&] {
    knRecordReader reader(pIO);
    const int32_t numCombos = reader.ReadCount(kMinEntryBytes);
    int32_t numComparisons = 0;
    // When the test fails no count is consumed, so the next bytes are taken as the first
    // combination entry and the comparison list stays empty.
    if (CompareVersionNumbers(version, kComparisonsAdded) <= 0) numComparisons = reader.ReadCount(kMinEntryBytes);

    // Read into locals first, so a damaged record leaves the object as it was.
    KnVector<KnVector<int32_t>> combinations;
    KnVector<KnVector<int32_t>> comparisons;
    for (int32_t i = 0; i < numCombos; ++i) combinations.AddElement(ReadEntry(pIO, reader));
    for (int32_t c = 0; c < numComparisons; ++c) comparisons.AddElement(ReadEntry(pIO, reader));
    const int32_t numByVars = pIO->ReadInt();
    // All reading is done by now, so the three members change together.
    combinations_ = std::move(combinations);
    comparisons_ = std::move(comparisons);
    numByVars_ = numByVars;

    // Must precede the loops, or a second Read on the same object would keep the old entries in
    // front.
    ResetCohortIndices();
    for (int32_t i = 0; i < numCombos; ++i) {
      KnVector<int32_t> single;
      single.AddElement(i);
      AddCohortIndices(single);
    }
    // Coarse progress: about five steps over the comparisons.
    const int32_t stride = numComparisons < 5 ? 1 : static_cast<int32_t>(numComparisons / 5.0);
    for (int32_t c = 0; c < numComparisons; ++c) {
      AddCohortIndices(comparisons_[static_cast<uint32_t>(c)]);
      if (pTracker != nullptr) {
        // For 12 comparisons the stride is 12 / 5.0 = 2.4, cut to 2, which gives 6 steps. Below 5
        // comparisons it is set to 1, since 3 / 5.0 would be cut to 0 and this remainder would
        // divide by zero.
        if ((c + 1) % stride == 0) pTracker->StepBy(1);
        // Cancelling cuts only the cohort-index list short: every comparison has been read and
        // stored already, and the file stands at the end of the record.
        if (pTracker->GetIsCancelled()) break;
      }
    }
  });
}
