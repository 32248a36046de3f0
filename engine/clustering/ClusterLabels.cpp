/*
 * Label texts are built in layers: a member list is split into runs, each run becomes a range
 * label, and the resulting text is wrapped for a cluster or a comparison. Group numbers are
 * checked in groupAt, so a bad number raises an error instead of reading outside the formats.
 */
#include "engine/clustering/ClusterLabels.h"

#include <algorithm>

#include "core/KnException.h"

namespace {

const knAdjustVarFormat& groupAt(const KnVector<knAdjustVarFormat>& formats, int32_t g) {
  if (g < 1 || g > static_cast<int32_t>(formats.GetNumElements()))
    KnException::Generatef("Group %d has no format: there are %d groups.", "ClusterLabels", static_cast<int>(g),
                           static_cast<int>(formats.GetNumElements()));
  return formats.GetElement(static_cast<uint32_t>(g - 1));
}

}  // namespace

KnString GetClusterRangeLabel(const KnVector<knAdjustVarFormat>& groupFormats, int32_t g0, int32_t g1) {
  const knAdjustVarFormat& first = groupAt(groupFormats, g0);
  KnString label = first.startLabel.GetLength() == 0 ? first.label : first.startLabel;
  // With g0 equal to or above g1 only the first group's label is given, and g1 is not checked.
  if (g0 < g1) {
    const knAdjustVarFormat& last = groupAt(groupFormats, g1);
    label << " to " << (last.endLabel.GetLength() == 0 ? last.label : last.endLabel);
  }
  return label;
}

KnString GetClusterMembersLabel(const KnVector<knAdjustVarFormat>& groupFormats, const std::vector<int32_t>& members) {
  std::vector<int32_t> sorted(members);
  // Runs can only be found in ascending order: members 5, 1, 2 become the runs 1..2 and 5. A
  // repeated number ends the current run, and an empty list gives an empty label.
  std::sort(sorted.begin(), sorted.end());
  KnString label;
  size_t i = 0;
  while (i < sorted.size()) {
    size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    if (i > 0) label << ", ";
    label << GetClusterRangeLabel(groupFormats, sorted[i], sorted[j]);
    i = j + 1;
  }
  return label;
}

KnString GetClusterLabel(int32_t clusterNumber, const KnString& range) {
  KnString label("Cluster ");
  label << clusterNumber << " (" << range << ")";
  return label;
}

KnString GetMADWDComparisonLabel(const KnString& firstRange, const KnString& secondRange) {
  KnString label("(");
  label << firstRange << ")" << " VS. " << "(" << secondRange << ")";
  return label;
}
