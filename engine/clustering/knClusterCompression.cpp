/*
 * Sums each cohort's counts by year and adjustment group, then merges neighbouring groups whose
 * count in some year is at or below a threshold. Construction loads the threshold and group
 * definitions from the session. VerifyRateCalc then pulls cohorts from the source one at a time
 * and passes them to ProcessCohort, which sums the records, has CompressAgeGroups work out a
 * grouping and lets a user-defined grouping take its place. Messages and groupings are appended
 * while yearly sums are stored by cohort number, so ProcessCohort has to be called with n = 1, 2,
 * 3 in turn for the three lists to line up.
 */
#include "engine/clustering/knClusterCompression.h"

#include <algorithm>
#include <cmath>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnProgressInterface.h"
#include "session/knSession.h"
#include "session/knVariable.h"

namespace {

constexpr const char* kClass = "knClusterCompression";

// sum += value, where a missing value makes the sum missing for good and a
// value that is not a number or is negative is not added.
void addValue(double& sum, double value) {
  if (sum == knClusterCompression::kMissing) return;
  // kMissing is itself negative, so this test has to come before the one that drops negative
  // values; otherwise a missing value would be skipped as if it were zero.
  if (value == knClusterCompression::kMissing) {
    sum = knClusterCompression::kMissing;
    return;
  }
  if (std::isnan(value) || value < 0.0) return;
  sum += value;
}

// Sums of counts already summed: missing stays missing.
void addSum(double& sum, double value) {
  // There is no filter for negative or NaN values here, because the inputs are sums that addValue
  // has already filtered.
  if (sum == knClusterCompression::kMissing || value == knClusterCompression::kMissing) {
    sum = knClusterCompression::kMissing;
    return;
  }
  sum += value;
}

// The three sums are independent: a missing population leaves the count usable.
void addCounts(knClusterCompression::Counts& sum, const knClusterCompression::Counts& value) {
  addSum(sum.dCount, value.dCount);
  addSum(sum.dPopulation, value.dPopulation);
  addSum(sum.dStdPopulation, value.dStdPopulation);
}

// Number of lines of the format of the role's variable; 0 without one.
int32_t formatLines(const knSession& session, int32_t role) {
  if (session.GetKNVarPosition(role) <= 0) return 0;
  const knVariable& variable = session.GetKNVar(role);
  return variable.HasFormat() ? variable.GetFormat()->GetNumLines() : 0;
}

}  // namespace

knClusterCompression::knClusterCompression(knSession* pSession) {
  if (pSession == nullptr)
    KnException::Generate("Cannot create a knClusterCompression without a valid session pointer.", kClass);
  m_pSession = pSession;
  m_iState = 0;
  m_bCancelled = false;
  m_dThreshold = 0.0;
  // This has to precede Setup, which may overwrite it with -1. The helper gives 0 both for an
  // absent variable and for one without a format.
  m_iNumAdjGroups = formatLines(*pSession, knSession::KV_ADJUSTMENT);
  m_iNumIndepValues = static_cast<int16_t>(formatLines(*pSession, knSession::KV_INDEPENDENT));
  // Setup's helpers read m_pSession rather than a parameter, so the member has to be assigned
  // before this call.
  Setup(pSession);
}

void knClusterCompression::Setup(knSession* pSession) {
  KnWithCallpath("Setup()", kClass, [&] {
    m_bAgeAdjusted = pSession->GetBool(knSession::NV_DEPVAR_CALCULATED) && pSession->GetInt(knSession::NV_DEPVAR_TYPE) == 4;
    m_dThreshold = pSession->GetDouble(knSession::NV_COMPRESSION_NUMBER);
    m_vUserDefinedCompressions = pSession->GetUserDefinedCohortClusterFormats();
    SetupAgeGroupVariable();
  });
}

void knClusterCompression::SetupAgeGroupVariable() {
  KnWithCallpath("SetupAgeGroupVariable()", kClass, [&] {
    SetupBaseAdjustmentVarFormat();
    const KnVector<knAdjustVarFormat> overall = m_pSession->GetAllClusterFormats();
    // When both lists are empty, no definition is in use: records are still summed by initial
    // group, but the computed grouping comes out empty.
    m_vDefinitionsInUse = overall.GetNumElements() > 0 ? overall : m_vBaseDefinitions;
  });
}

void knClusterCompression::SetupBaseAdjustmentVarFormat() {
  KnWithCallpath("SetupBaseAdjustmentVarFormat()", kClass, [&] {
    // Clearing first keeps a repeated setup from appending the same lines twice, and leaves the
    // list empty on the early returns below.
    m_vBaseDefinitions.RemoveAllElements();
    if (m_pSession->GetKNVarPosition(knSession::KV_ADJUSTMENT) <= 0 ||
        !m_pSession->GetBool(knSession::NV_DEPVAR_CALCULATED))
      return;
    const knVariable& adjustment = m_pSession->GetKNVar(knSession::KV_ADJUSTMENT);
    if (!adjustment.HasFormat()) {
      m_iNumAdjGroups = -1;
      return;
    }
    const KnFormat* format = adjustment.GetFormat();
    for (int32_t i = 0; i < format->GetNumLines(); ++i) {
      knAdjustVarFormat definition;
      definition.label = format->GetLabel(i);
      definition.startLabel = definition.label;
      definition.endLabel = definition.label;
      definition.firstIndex = i;
      definition.lastIndex = i;
      // The value is the 0-based line index, which ProcessCohort matches against a record's
      // position in its year. The third line gets the value 2 and so collects records[y][2].
      definition.values.AddElement(i);
      m_vBaseDefinitions.AddElement(definition);
    }
  });
}

bool knClusterCompression::VerifyRateCalc(CohortSource& source, KnProgressInterface* pTracker) {
  return KnWithCallpath("VerifyRateCalc()", kClass, [&] {
    m_vYearAgeGroupCountsByCohort.clear();
    const int32_t total = source.ComputeNumberOfCohorts();
    int32_t n = 0;
    CohortRecords records;
    KnString failText;
    for (;;) {
      // Cancelling is polled between cohorts, so a cohort is either processed in full or not at
      // all. Results gathered so far stay in place and the return value is still true;
      // GetIsJobCanceled tells the two endings apart.
      if (pTracker != nullptr && pTracker->GetIsCancelled()) {
        m_bCancelled = true;
        break;
      }
      records.clear();
      failText = "";
      if (!source.ReadInNextCohort(records, failText)) break;
      // A by-group without records takes no number, message or grouping, so the numbers of the
      // processed cohorts run without gaps.
      if (!records.empty()) {
        ++n;
        ProcessCohort(n, failText, records);
      }
      if (pTracker != nullptr && total > 0) {
        KnString text("Processing Cohort ");
        text << n << " of " << total;
        pTracker->SetProcessText(text.GetCString());
        // The position counts the cohort after this one: (n + 1) / T x 100,
        // which exceeds 100 at the last cohort and is passed on unclamped.
        pTracker->SetPosition(static_cast<int32_t>((n + 1) * 100.0 / total));
      }
    }
    return true;
  });
}

void knClusterCompression::ProcessCohort(int32_t n, const KnString& failText, const CohortRecords& records) {
  KnWithCallpath("ProcessCohort()", kClass, [&] {
    // Growing the list before the failure check gives a failed cohort an empty slot too, so
    // position n - 1 exists for it.
    if (static_cast<int32_t>(m_vYearAgeGroupCountsByCohort.size()) < n) m_vYearAgeGroupCountsByCohort.resize(n);
    if (failText.GetLength() > 0) {
      m_vCohortMessages.AddElement(failText);
      // A failed cohort still adds an empty grouping, which keeps groupings and messages at one
      // entry per cohort in the same order.
      knClusterFormat empty;
      empty.cohortIndex = n;
      m_vClusterFormats.AddElement(empty);
      return;
    }
    m_vCohortMessages.AddElement(KnString(""));
    // Initial group -> the first definition that lists it; -1: ignored.
    int32_t initialGroups = 0;
    // Years may hold different numbers of records, so the widest year sets the size and shorter
    // years leave zero sums at the end.
    for (const std::vector<Counts>& block : records)
      initialGroups = std::max(initialGroups, static_cast<int32_t>(block.size()));
    std::vector<int32_t> definitionOf(static_cast<size_t>(initialGroups), -1);
    const int32_t D = static_cast<int32_t>(m_vDefinitionsInUse.GetNumElements());
    // Walking from the last definition down lets the lowest index write last and win. If
    // definition 0 lists {0, 1} and definition 1 lists {1, 2}, group 1 is first given to 1 and
    // then to 0.
    for (int32_t d = D - 1; d >= 0; --d) {
      const knAdjustVarFormat& definition = m_vDefinitionsInUse[static_cast<uint32_t>(d)];
      for (uint32_t v = 0; v < definition.values.GetNumElements(); ++v) {
        const int32_t g = definition.values[v];
        if (g >= 0 && g < initialGroups) definitionOf[static_cast<size_t>(g)] = d;
      }
    }
    YearGroupCounts sums(records.size(), std::vector<Counts>(static_cast<size_t>(D)));
    // Sums by initial group are kept beside those by definition because a user grouping lists
    // initial groups, including ones that no definition in use covers.
    YearGroupCounts initialSums(records.size(), std::vector<Counts>(static_cast<size_t>(initialGroups)));
    for (size_t y = 0; y < records.size(); ++y) {
      for (size_t i = 0; i < records[y].size(); ++i) {
        const Counts& value = records[y][i];
        Counts& initial = initialSums[y][i];
        addValue(initial.dCount, value.dCount);
        addValue(initial.dPopulation, value.dPopulation);
        addValue(initial.dStdPopulation, value.dStdPopulation);
        const int32_t d = definitionOf[i];
        if (d < 0) continue;
        Counts& sum = sums[y][static_cast<size_t>(d)];
        addValue(sum.dCount, value.dCount);
        addValue(sum.dPopulation, value.dPopulation);
        addValue(sum.dStdPopulation, value.dStdPopulation);
      }
    }
    // This runs even when a user grouping exists, because it appends the entry that is overwritten
    // below. The compression age definitions keep the computed groups in that case.
    CompressAgeGroups(sums, m_vDefinitionsInUse);
    knClusterFormat user;
    // Cohort numbers start at 1 here, while the session tags its groupings from 0.
    if (GetUserDefinedCompression(n - 1, user)) {
      sums = CompressAgeGroupsUserDefined(initialSums, user);
      // The user's grouping replaces the computed one.
      m_vClusterFormats[m_vClusterFormats.GetNumElements() - 1] = user;
    }
    // Without a user grouping these are the sums per definition in use, before merging; with one
    // they are per user group.
    m_vYearAgeGroupCountsByCohort[static_cast<size_t>(n - 1)] = sums;
  });
}

// One low year is enough: with threshold 5, counts {12, 5, 20} qualify because 5 is not above it.
// A missing count of -1e30 is also low for any threshold above that, and stays missing after
// merging, so it ends with all groups joined into one.
bool knClusterCompression::AtOrBelowThreshold(const WorkingGroup& group) const {
  for (double count : group.counts)
    if (count <= m_dThreshold) return true;
  return false;
}

// Both groups must cover the same years and be neighbours, since the joined range [a, b] claims
// everything between its ends. Taking the minimum and maximum makes it work in either direction.
void knClusterCompression::Absorb(WorkingGroup& into, const WorkingGroup& from) {
  for (size_t y = 0; y < into.counts.size(); ++y) addSum(into.counts[y], from.counts[y]);
  into.a = std::min(into.a, from.a);
  into.b = std::max(into.b, from.b);
}

// The index stays put after a merge, so the enlarged group is tested again before moving on. With
// threshold 5 and one year, {3, 4, 10, 2} becomes {7, 10, 2} and the pass returns false, because
// the final 2 has nothing after it.
bool knClusterCompression::InternalCompressForward(std::vector<WorkingGroup>& groups) const {
  size_t i = 0;
  while (i < groups.size()) {
    if (!AtOrBelowThreshold(groups[i])) {
      ++i;
      continue;
    }
    // The last group has no next group to take in.
    if (i + 1 == groups.size()) return false;
    Absorb(groups[i], groups[i + 1]);
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  return true;
}

// After a merge the loop steps down onto the group that took the counts in, so it is tested with
// its new total. With threshold 5, {10, 2, 4, 3} becomes {10, 2, 7} and then {12, 7}.
bool knClusterCompression::InternalCompressBackward(std::vector<WorkingGroup>& groups) const {
  for (size_t i = groups.size(); i-- > 0;) {
    if (!AtOrBelowThreshold(groups[i])) continue;
    // The first group has no group before it to merge into.
    if (i == 0) return false;
    Absorb(groups[i - 1], groups[i]);
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

// A failed forward pass leaves just the last group low, and the backward pass folds it into its
// predecessor: {7, 10, 2} becomes {7, 12}. The second result can be ignored, since a group that is
// still low is then the only one left.
void knClusterCompression::CompressForward(std::vector<WorkingGroup>& groups) const {
  if (!InternalCompressForward(groups)) InternalCompressBackward(groups);
}

void knClusterCompression::CompressBackward(std::vector<WorkingGroup>& groups) const {
  if (!InternalCompressBackward(groups)) InternalCompressForward(groups);
}

void knClusterCompression::SetCountStatistics(KnVector<knAdjustVarFormat>& groups,
                                              const std::vector<std::vector<double>>& yearly) const {
  // Average over the independent values of the format; over the years of the
  // data when the independent variable has no format (the format's count
  // would be 0).
  const int32_t years = static_cast<int32_t>(yearly.empty() ? 0 : yearly[0].size());
  const int32_t divisor = m_iNumIndepValues > 0 ? m_iNumIndepValues : years;
  for (uint32_t k = 0; k < groups.GetNumElements(); ++k) {
    // Entry k of yearly must describe groups[k]; the caller builds both from the same working
    // groups in the same order.
    const std::vector<double>& counts = yearly[k];
    knAdjustVarFormat& group = groups[k];
    if (counts.empty()) continue;
    double lo = counts[0];
    double hi = counts[0];
    double sum = 0.0;
    for (double c : counts) {
      lo = std::min(lo, c);
      hi = std::max(hi, c);
      sum += c;
    }
    group.minCount = lo;
    group.maxCount = hi;
    // Format values without data count as zero in the mean. Counts 6 and 10 under a four-line
    // format give 16 / 4 = 4, which lies below the minimum of 6.
    group.meanCount = divisor > 0 ? sum / divisor : 0.0;
  }
}

KnVector<knAdjustVarFormat> knClusterCompression::CompressAgeGroups(const YearGroupCounts& sums,
                                                                    const KnVector<knAdjustVarFormat>& definitions) {
  return KnWithCallpath("CompressAgeGroups()", kClass, [&] {
    const int32_t D = static_cast<int32_t>(definitions.GetNumElements());
    std::vector<WorkingGroup> groups(static_cast<size_t>(D));
    for (int32_t d = 0; d < D; ++d) {
      groups[d].a = d;
      groups[d].b = d;
      for (const std::vector<Counts>& year : sums) {
        if (static_cast<int32_t>(year.size()) != D)
          KnException::Generatef("A year holds the sums of %d groups, but there are %d group definitions.", kClass,
                                 static_cast<int>(year.size()), static_cast<int>(D));
        // Only the count decides on merging; populations play no part.
        groups[d].counts.push_back(year[static_cast<size_t>(d)].dCount);
      }
    }
    bool anyLow = false;
    for (const WorkingGroup& group : groups) anyLow = anyLow || AtOrBelowThreshold(group);
    KnVector<knAdjustVarFormat> out;
    if (!anyLow) {
      out = definitions;
    } else {
      if (m_pSession->GetInt(knSession::NV_COMPRESSION_DIRECTION) == 0) {
        CompressForward(groups);
      } else {
        CompressBackward(groups);
      }
      for (const WorkingGroup& group : groups) {
        const knAdjustVarFormat& first = definitions[static_cast<uint32_t>(group.a)];
        knAdjustVarFormat merged = first;
        // The copied definition may already carry the flag, so it is cleared here and set again
        // only for a run of several definitions.
        merged.isCompressed = false;
        if (group.b > group.a) {
          const knAdjustVarFormat& last = definitions[static_cast<uint32_t>(group.b)];
          merged.label = first.label;
          // Only the outer labels are joined: "0-4", "5-9" and "10-14" give "0-4 to 10-14".
          merged.label << " to " << last.label;
          merged.startLabel = first.startLabel;
          merged.endLabel = last.endLabel;
          merged.lastIndex = last.lastIndex;
          // The member values of every merged definition, so that the group
          // names the initial groups it holds.
          merged.values.RemoveAllElements();
          merged.valueLabels.RemoveAllElements();
          for (int32_t d = group.a; d <= group.b; ++d) {
            const knAdjustVarFormat& member = definitions[static_cast<uint32_t>(d)];
            for (uint32_t v = 0; v < member.values.GetNumElements(); ++v) merged.values.AddElement(member.values[v]);
            for (uint32_t v = 0; v < member.valueLabels.GetNumElements(); ++v)
              merged.valueLabels.AddElement(member.valueLabels[v]);
          }
          merged.isCompressed = true;
        }
        out.AddElement(merged);
      }
    }
    std::vector<std::vector<double>> yearly;
    for (const WorkingGroup& group : groups) yearly.push_back(group.counts);
    SetCountStatistics(out, yearly);
    // Each cohort overwrites this list, so it describes the latest one; the earlier groupings
    // remain in m_vClusterFormats.
    m_vComprAgeDefinitions = out;
    knClusterFormat grouping;
    grouping.formats = out;
    m_vClusterFormats.AddElement(grouping);
    return out;
  });
}

knClusterCompression::YearGroupCounts knClusterCompression::CompressAgeGroupsUserDefined(
    const YearGroupCounts& initialSums, const knClusterFormat& userGrouping) const {
  return KnWithCallpath("CompressAgeGroupsUserDefined()", kClass, [&] {
    const int32_t K = userGrouping.GetNumFormats();
    YearGroupCounts out(initialSums.size(), std::vector<Counts>(static_cast<size_t>(K)));
    for (size_t y = 0; y < initialSums.size(); ++y) {
      for (int32_t k = 0; k < K; ++k) {
        const knAdjustVarFormat& group = userGrouping.formats[static_cast<uint32_t>(k)];
        for (uint32_t v = 0; v < group.values.GetNumElements(); ++v) {
          const int32_t g = group.values[v];
          // An unknown group raises an error here, whereas ProcessCohort passes over definition
          // values outside the data.
          if (g < 0 || static_cast<size_t>(g) >= initialSums[y].size())
            KnException::Generatef("The user-defined group %s lists the adjustment group %d, which the data do "
                                   "not have.",
                                   kClass, group.label.GetCString(), static_cast<int>(g));
          // A group listed in two user groups counts in both, and one listed in none is left out.
          addCounts(out[y][static_cast<size_t>(k)], initialSums[y][static_cast<size_t>(g)]);
        }
      }
    }
    return out;
  });
}

KnString knClusterCompression::GetCohortErrorMessage(int index) const {
  return KnWithCallpath("GetCohortErrorMessage(int)", kClass, [&] {
    const int count = static_cast<int>(m_vCohortMessages.GetNumElements());
    if (index < 0 || index >= count) {
      KnString message("The cohort index ");
      message << static_cast<int32_t>(index) << " is greater than the number of cohort message elements:  "
              << static_cast<int32_t>(count)
              << ".  This is a zero-based vector, so the index of the first cohort must be 0.";
      KnException::Generate(message.GetCString(), kClass);
    }
    return m_vCohortMessages[static_cast<uint32_t>(index)];
  });
}

// The first entry tagged with the cohort wins, and the output argument is left untouched when
// there is none.
bool knClusterCompression::GetUserDefinedCompression(int cohortIndex, knClusterFormat& compression) const {
  for (uint32_t i = 0; i < m_vUserDefinedCompressions.GetNumElements(); ++i) {
    if (m_vUserDefinedCompressions[i].cohortIndex == cohortIndex) {
      compression = m_vUserDefinedCompressions[i];
      return true;
    }
  }
  return false;
}

bool knClusterCompression::GetUserDefinedCompression(int cohortIndex) const {
  knClusterFormat unused;
  return GetUserDefinedCompression(cohortIndex, unused);
}
