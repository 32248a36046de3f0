/*
 * Checks the label text built for clusters of groups. A range label runs from the start label of
 * its first group to the end label of its last, and a members label joins such pieces with commas.
 * The tests share one four-group list whose third entry has empty start and end labels.
 */
#include "engine/clustering/ClusterLabels.h"

#include <gtest/gtest.h>

#include "core/KnException.h"

namespace {

knAdjustVarFormat Group(const char* label, const char* first, const char* last) {
  knAdjustVarFormat g;
  g.label = label;
  g.startLabel = first;
  g.endLabel = last;
  return g;
}

KnVector<knAdjustVarFormat> FourGroups() {
  KnVector<knAdjustVarFormat> groups;
  groups.AddElement(Group("0-9", "0-4", "5-9"));
  groups.AddElement(Group("10-19", "10-14", "15-19"));
  groups.AddElement(Group("20-29", "", ""));
  groups.AddElement(Group("30-39", "30-34", "35-39"));
  return groups;
}

TEST(ClusterLabels, RangesRunFromTheFirstCategoryToTheLastCategory) {
  const KnVector<knAdjustVarFormat> groups = FourGroups();
  EXPECT_STREQ(GetClusterRangeLabel(groups, 1, 2).GetCString(), "0-4 to 15-19");
  // A one-group range prints the start label alone, so 15-19 does not appear here.
  EXPECT_STREQ(GetClusterRangeLabel(groups, 2, 2).GetCString(), "10-14");
  // Empty category labels give way to the group's label.
  EXPECT_STREQ(GetClusterRangeLabel(groups, 3, 3).GetCString(), "20-29");
  // The fallback also applies at the end of a range: group 3 has no end label.
  EXPECT_STREQ(GetClusterRangeLabel(groups, 2, 3).GetCString(), "10-14 to 20-29");
  EXPECT_STREQ(GetClusterLabel(1, GetClusterRangeLabel(groups, 1, 3)).GetCString(), "Cluster 1 (0-4 to 20-29)");
  EXPECT_STREQ(GetMADWDComparisonLabel("0-4 to 5-9", "10-14").GetCString(), "(0-4 to 5-9) VS. (10-14)");
  // Group numbers start at 1, so 5 is the first end past the four groups.
  EXPECT_THROW(GetClusterRangeLabel(groups, 1, 5), KnException);
}

TEST(ClusterLabels, UnorderedClusterIsLabelledByItsMembersOnly) {
  const KnVector<knAdjustVarFormat> groups = FourGroups();
  // {1, 3} must not read as a range that takes in group 2.
  EXPECT_STREQ(GetClusterMembersLabel(groups, {3, 1}).GetCString(), "0-4, 20-29");
  // Groups 1 and 2 are neighbours and merge into one range; group 4 stands apart and shows its
  // start label.
  EXPECT_STREQ(GetClusterMembersLabel(groups, {1, 2, 4}).GetCString(), "0-4 to 15-19, 30-34");
  // A run of consecutive groups keeps the range label.
  EXPECT_STREQ(GetClusterMembersLabel(groups, {2, 3, 4}).GetCString(), GetClusterRangeLabel(groups, 2, 4).GetCString());
}

}  // namespace
