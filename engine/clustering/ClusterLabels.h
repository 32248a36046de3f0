#pragma once
// The label texts of clusters of by-groups.
//
// Range of groups g0..g1 (1-based): g0's first-category label (its label when
// that is empty); when g0 < g1, " to " and g1's last-category label (its
// label when that is empty). A cluster that is not one run of consecutive
// groups (unordered clustering) is labelled by its members: the range of each
// run of consecutive members, joined by ", ", so that the label names exactly
// the groups the cluster holds.
// Thread safety: no state.

#include <cstdint>
#include <vector>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "session/knAdjustVarFormat.h"

// The range label of groups g0..g1; group g is groupFormats[g - 1].
KnString GetClusterRangeLabel(const KnVector<knAdjustVarFormat>& groupFormats, int32_t g0, int32_t g1);

// The label of the member groups (1-based, any order): the ranges of their
// runs of consecutive groups, joined by ", ". One run gives its range label.
KnString GetClusterMembersLabel(const KnVector<knAdjustVarFormat>& groupFormats, const std::vector<int32_t>& members);

// "Cluster " + number (1-based) + " (" + range + ")".
KnString GetClusterLabel(int32_t clusterNumber, const KnString& range);

// "(" + range of the first cluster + ")" + " VS. " + "(" + range of the second + ")".
KnString GetMADWDComparisonLabel(const KnString& firstRange, const KnString& secondRange);
