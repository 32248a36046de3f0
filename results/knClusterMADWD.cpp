/*
 * Groups pairwise comparisons by cluster and moves the whole set to and from a record file.
 * Additions search the entry list for the cluster and open a new entry when none matches, so lists
 * built that way hold one entry per cluster. The two getters take a position in that list, whereas
 * relabelling takes a cluster number. Write and Read must stay mirror images, and both leave the
 * layout of a single comparison to knClusterMADWDResult.
 */
#include "results/knClusterMADWD.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

namespace {
constexpr const char* kClass = "knClusterMADWD";
// Smallest stored sizes: an entry header (Int, Int) and a result with an
// empty label (NUL, Int, Int, Double, Bool).
constexpr int64_t kEntryMinBytes = 4 + 4;
// The sum is 18 bytes, so a stored count of 10 results needs at least 180 bytes. A field added to
// the result record must be added here too.
constexpr int64_t kResultMinBytes = 1 + 4 + 4 + 8 + 1;
}  // namespace

knClusterMADWD::knClusterMADWD() : m_dValue(0.0) {}

bool knClusterMADWD::Entry::operator==(const Entry& other) const {
  if (iClusterNumber != other.iClusterNumber) return false;
  // Equal sizes are settled first, so index i below is valid in both lists.
  if (vResults.GetNumElements() != other.vResults.GetNumElements()) return false;
  for (uint32_t i = 0; i < vResults.GetNumElements(); ++i)
    if (!(vResults[i] == other.vResults[i])) return false;
  return true;
}

bool knClusterMADWD::operator==(const knClusterMADWD& other) const {
  // Exact comparison: a NaN value makes two objects unequal, even an object and itself.
  if (m_dValue != other.m_dValue) return false;
  if (m_vEntries.GetNumElements() != other.m_vEntries.GetNumElements()) return false;
  for (uint32_t i = 0; i < m_vEntries.GetNumElements(); ++i)
    if (!(m_vEntries[i] == other.m_vEntries[i])) return false;
  return true;
}

void knClusterMADWD::AddClusterComparison(int32_t iCluster, int32_t iFirst, int32_t iSecond, double dValue,
                                          bool bFlag) {
  KnWithCallpath("AddClusterComparison()", kClass, [&] {
    KnString label("Age Group ");
    label << iFirst << " vs Age Group " << iSecond;
    const knClusterMADWDResult result(label, iFirst, iSecond, dValue, bFlag);
    // A linear search that stops at the first match. The return leaves just the lambda, which
    // skips the new entry built below. Results keep their order of insertion, and that order gives
    // SetAgeGrpLabel its comparison index.
    for (Entry& entry : m_vEntries) {
      if (entry.iClusterNumber == iCluster) {
        entry.vResults.AddElement(result);
        return;
      }
    }
    Entry entry;
    entry.iClusterNumber = iCluster;
    entry.vResults.AddElement(result);
    m_vEntries.AddElement(entry);
  });
}

void knClusterMADWD::GetClusterResults(int iIndex, int& iClusterNumber,
                                       KnVector<knClusterMADWDResult>& vComparisonResults) const {
  KnWithCallpath("void GetClusterResults(int iIndex, int& iClusterNumber, vector<knClusterMADWDResult>& "
                  "vComparisonResults)", kClass, [&] {
    // A negative index becomes a huge unsigned one (-1 turns into 4294967295) and so fails as out
    // of range. The lookup precedes the assignments, so a bad index leaves the caller's outputs as
    // they were.
    const Entry& entry = m_vEntries.GetElement(static_cast<uint32_t>(iIndex));
    iClusterNumber = entry.iClusterNumber;
    vComparisonResults = entry.vResults;
  });
}

void knClusterMADWD::GetClusterComparison(int iIndex, int& iClusterNumber, KnVector<KnString>& vLabels,
                                          KnVector<KnVector<double>>& vValues) const {
  KnWithCallpath("GetClusterComparison()", kClass, [&] {
    const Entry& entry = m_vEntries.GetElement(static_cast<uint32_t>(iIndex));
    iClusterNumber = entry.iClusterNumber;
    // Cleared after the lookup has succeeded; vLabels and vValues then grow in step, so position k
    // in both describes the same comparison.
    vLabels.RemoveAllElements();
    vValues.RemoveAllElements();
    for (const knClusterMADWDResult& result : entry.vResults) {
      vLabels.AddElement(result.GetLabel());
      KnVector<double> row;
      row.AddElement(result.GetMADWDValue());
      // The flag travels as a number to fit the row: value 0.37 with the flag set gives {0.37,
      // 1.0}.
      row.AddElement(result.GetFlag() ? 1.0 : 0.0);
      vValues.AddElement(row);
    }
  });
}

void knClusterMADWD::SetAgeGrpLabel(int iClusterNumber, int iComparisonIndex, const KnString& theNewLabel) {
  KnWithCallpath("void SetAgeGrpLabel(int iClusterNumber, int iComparisonIndex, KnString theNewLabel)", kClass, [&] {
    for (Entry& entry : m_vEntries) {
      if (entry.iClusterNumber != iClusterNumber) continue;
      // Replaces the text alone; the group numbers and the value stay, so label and numbers may
      // differ afterwards.
      entry.vResults.GetElement(static_cast<uint32_t>(iComparisonIndex)).SetLabel(theNewLabel);
      return;
    }
    // Reached when no entry matched, since a match returns from inside the loop.
    KnException::Generatef("Cluster %d has no MADWD comparisons.", kClass, iClusterNumber);
  });
}

void knClusterMADWD::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    // The entry count comes before the value, and Read takes them in the same order.
    pIO->WriteLong(static_cast<int32_t>(m_vEntries.GetNumElements()));
    pIO->WriteDouble(m_dValue);
    for (const Entry& entry : m_vEntries) {
      pIO->WriteInt(entry.iClusterNumber);
      pIO->WriteInt(static_cast<int32_t>(entry.vResults.GetNumElements()));
      for (const knClusterMADWDResult& result : entry.vResults) result.Write(pIO);
    }
    // Results flush as they are written, but with an empty list this is the one flush that happens
    // here.
    pIO->Flush();
  });
}

void knClusterMADWD::Read(KnIO_File* pIO) {
  KnWithCallpath("Read()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    knRecordReadScope scope(pIO);
    const int32_t n = pIO->ReadLong();
    m_dValue = pIO->ReadDouble();
    // Checked before the old entries are dropped: a bad count leaves them in place, though the
    // value has already been replaced.
    scope.CheckCount(n, kEntryMinBytes, kClass);
    m_vEntries.RemoveAllElements();
    for (int32_t i = 0; i < n; ++i) {
      Entry entry;
      entry.iClusterNumber = pIO->ReadInt();
      const int32_t m = pIO->ReadInt();
      // Stops a damaged count before the loop starts to read results with it.
      scope.CheckCount(m, kResultMinBytes, kClass);
      for (int32_t j = 0; j < m; ++j) {
        knClusterMADWDResult result;
        result.Read(pIO);
        entry.vResults.AddElement(result);
      }
      // Appended once complete, so a failure inside an entry leaves just the finished ones in the
      // list.
      m_vEntries.AddElement(entry);
    }
  });
}
