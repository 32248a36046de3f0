/*
 * Builds cohort trees from small hand-made inputs and checks the resulting records, their order,
 * texts, icons and checks. The tree is a flat list in which each parent stands before its children
 * and links to them by index, so the tests name nodes by record number or look them up by text.
 * Build applies the display filter and drops labels left without a visible node; Click and the Set
 * methods then move the checks. How many checks must remain depends on the kind of run: one for an
 * ordinary run, up to one per half for a delay run, and one or two for a comparison.
 */
#include "forms/knCohortTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Input = knCohortTreeInput;

// Makes a cohort whose parts become the tree levels and whose models run from minK to maxK.
// bestPos is a position counted from minK, not a number of trendknots: with minK 1, position 2
// means 3 trendknots.
Input::Cohort MakeCohort(std::vector<std::string> parts, int32_t minK, int32_t maxK, int32_t bestPos, int32_t blocks = 1) {
  Input::Cohort c;
  c.labelParts = std::move(parts);
  // The separator is added only once the name has text, so Male and White give "Male - White" and
  // an empty list leaves the name empty.
  for (const auto& p : c.labelParts) c.fullName += (c.fullName.empty() ? "" : " - ") + p;
  c.minKnots = minK;
  c.maxKnots = maxK;
  Input::Block b;
  b.bestModelPosition = bestPos;
  // Every block gets the same best position, so in a delay cohort both halves star the same model.
  c.blocks.assign(static_cast<size_t>(blocks), b);
  return c;
}

// Turns the records into readable lines: two dots per level, the node's text, [*] or [grey] for
// the final model's icon, and [x] for a check. Trailing spaces belong to gsText and differ between
// nodes with and without an icon, so the expected strings must keep them.
std::vector<std::string> Texts(const knCohortTree& tree) {
  std::vector<std::string> out;
  for (const auto& r : tree.Records()) {
    out.push_back(std::string(static_cast<size_t>(r.giTreeLevel) * 2, '.') + r.gsText +
                  (r.gbShowBestFitTrendknotIcon ? (r.gbBestFitTrendknotIconIsDark ? "[grey]" : "[*]") : "") +
                  (r.gbChecked ? "[x]" : ""));
  }
  return out;
}

// Returns the first record at or after from whose text begins with the given text, or -1. The
// search does not stop at the end of a branch, so starting at a label finds that label's node only
// if the branch has one. Being a prefix match, "0 Trendknots" passes over "A - 0 Trendknots".
int32_t Find(const knCohortTree& tree, const std::string& text, int32_t from = 0) {
  for (size_t i = static_cast<size_t>(from); i < tree.Records().size(); ++i) {
    if (tree.Records()[i].gsText.rfind(text, 0) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Parents always come before children, and children point back.
void ExpectConsistent(const knCohortTree& tree) {
  const auto& r = tree.Records();
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].giParentIndex >= 0) {
      // Fatal on purpose, because the parent's index is used to reach its children on the next
      // line.
      ASSERT_LT(r[i].giParentIndex, static_cast<int32_t>(i));
      const auto& siblings = r[static_cast<size_t>(r[i].giParentIndex)].children;
      EXPECT_NE(std::find(siblings.begin(), siblings.end(), static_cast<int32_t>(i)), siblings.end());
    }
    // A record without a checkbox is a label, and a label that lost all its children to the filter
    // must be gone. Message leaves such as "Could Not Analyze Cohort" therefore have to carry the
    // checkbox flag.
    if (!r[i].gbHasCheckbox) {
      EXPECT_FALSE(r[i].children.empty()) << r[i].gsText;
    }
  }
}

TEST(knCohortTreeTest, NoByVariablesGivesAll) {
  // A cohort without label parts still needs a parent for its models, and the tree names it "All".
  Input in;
  in.cohorts.push_back(MakeCohort({}, 0, 2, 1));
  knCohortTree tree;
  tree.Build(in, knCohortDisplayFilter());
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"All  ", "..0 Trendknots  ", "..1 Trendknot     [*]",
                                                   "..2 Trendknots  "}));
  EXPECT_EQ(tree.CountText(), "Cohorts 1 / 1");
  ExpectConsistent(tree);
}

TEST(knCohortTreeTest, ModelTextsAndStarFollowTheMinimum) {
  // Best position 2: with minimum 0 that is 2 trendknots, with minimum 1 it is 3.
  struct Case {
    int32_t minK;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {0, {"A  ", "..0 Trendknots  ", "..1 Trendknot  ", "..2 Trendknots     [*]", "..3 Trendknots  ", "..4 Trendknots  "}},
      {1, {"A  ", "..1 Trendknot  ", "..2 Trendknots  ", "..3 Trendknots     [*]", "..4 Trendknots  "}},
  };
  for (const Case& c : cases) {
    Input in;
    in.cohorts.push_back(MakeCohort({"A"}, c.minK, 4, 2));
    knCohortTree tree;
    tree.Build(in, knCohortDisplayFilter());
    EXPECT_EQ(Texts(tree), c.texts) << "minimum " << c.minK;
    // Selecting a cohort checks its final model, so the index read back is the real number of
    // trendknots: 0 + 2 or 1 + 2.
    tree.SetCohortIndex(0);
    EXPECT_EQ(tree.GetTrendknotIndex(), c.minK + 2);
  }
}

TEST(knCohortTreeTest, LevelsShareNodesAndBadCohortsFollowTheFilter) {
  Input in;
  in.cohorts.push_back(MakeCohort({"Male", "White"}, 0, 1, 0));
  in.cohorts.push_back(MakeCohort({"Male", "Black"}, 0, 1, 0));
  in.cohorts.push_back(MakeCohort({"Female", "White"}, 0, 1, 0));
  in.cohorts[1].analysed = false;
  in.cohorts[2].excluded = true;
  // This cohort is both excluded and not analysed, and the exclusion decides which message and
  // icon it gets.
  in.cohorts[2].analysed = false;
  knCohortTree tree;
  tree.Build(in, knCohortDisplayFilter());
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"Male  ", "..White  ", "....0 Trendknots     [*]", "....1 Trendknot  ",
                                                   "..Black    ", "....Could Not Analyze Cohort  ", "Female    ",
                                                   "..White    ", "....Excluded By User  "}));
  EXPECT_TRUE(tree.Records()[5].gbShowBadCohortIcon);
  EXPECT_TRUE(tree.Records()[8].gbShowExcludedByUserIcon);
  EXPECT_EQ(tree.CountText(), "Cohorts 3 / 3");
  ExpectConsistent(tree);

  // With both kinds hidden, Black goes and Female goes with its only child, while Male stays
  // because White is still under it. The total remains 3, since hidden cohorts count in N.
  knCohortDisplayFilter filter;
  filter.bViewInvalidCohorts = false;
  filter.bViewExcludedCohorts = false;
  tree.Build(in, filter);
  EXPECT_EQ(Texts(tree),
            (std::vector<std::string>{"Male  ", "..White  ", "....0 Trendknots     [*]", "....1 Trendknot  "}));
  EXPECT_EQ(tree.CountText(), "Cohorts 1 / 3");
  ExpectConsistent(tree);
}

TEST(knCohortTreeTest, SpecificModelFilterCanLeaveNothing) {
  Input in;
  in.cohorts.push_back(MakeCohort({"A"}, 0, 1, 0));
  in.cohorts.push_back(MakeCohort({"B"}, 0, 3, 0));
  knCohortDisplayFilter filter;
  filter.iValidCohortsToView = knCohortDisplayFilter::kSpecificModel;
  // Only B reaches 3 trendknots, so label A is removed along with its models. B's node has no star
  // because its final model has none. Asking for 4 afterwards empties the tree, and the second
  // Build leaves nothing of the first.
  filter.iSpecificModelTrendknotIndex = 3;
  knCohortTree tree;
  tree.Build(in, filter);
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"B  ", "..3 Trendknots  "}));
  filter.iSpecificModelTrendknotIndex = 4;
  tree.Build(in, filter);
  EXPECT_TRUE(tree.Records().empty());
  EXPECT_EQ(tree.CountText(), "Cohorts 0 / 2");
}

TEST(knCohortTreeTest, ManyCohortsBuildInOnePassWithTheSameTree) {
  // 2000 values under one parent: sibling look-ups through the hash map and
  // one compaction; every second cohort has no model left under the filter.
  Input in;
  // Even values have only the model with 0 trendknots and odd ones have 0 and 1, so the filter for
  // 1 keeps the 1000 odd values.
  for (int i = 0; i < 2000; ++i) in.cohorts.push_back(MakeCohort({"All", "V" + std::to_string(i)}, 0, i % 2, 0));
  knCohortDisplayFilter filter;
  filter.iValidCohortsToView = knCohortDisplayFilter::kSpecificModel;
  filter.iSpecificModelTrendknotIndex = 1;
  knCohortTree tree;
  tree.Build(in, filter);
  // One parent plus a label and a model for each kept value. The label of the j-th kept value,
  // counted from 0, is at 1 + 2j, which puts V1999 (j = 999) at 1999.
  ASSERT_EQ(tree.Records().size(), 1u + 1000u * 2u);
  EXPECT_EQ(tree.Records()[1].gsText, "V1  ");
  EXPECT_EQ(tree.Records()[2000 - 1].gsText, "V1999  ");
  EXPECT_EQ(tree.Records()[0].children.size(), 1000u);
  EXPECT_EQ(tree.GetCohortDisplayCount(), 1000);
  ExpectConsistent(tree);
}

TEST(knCohortTreeTest, OrdinaryClickAlwaysLeavesOneCheck) {
  Input in;
  in.cohorts.push_back(MakeCohort({"A"}, 0, 2, 1));
  in.cohorts.push_back(MakeCohort({"B"}, 0, 2, 0));
  knCohortTree tree;
  tree.Build(in, knCohortDisplayFilter());
  tree.SetCohortIndex(0);
  EXPECT_EQ(tree.FirstChecked(), Find(tree, "1 Trendknot"));
  // Click sequence: checked node again, another model, another cohort, a label node.
  const int32_t b2 = Find(tree, "2 Trendknots", Find(tree, "B"));
  // The records are A, its three models at 1 to 3, B at 4 and its models at 5 to 7. The clicks go
  // to 2, 1, 7 and 0, and the check ends each time at 2, 1, 7 and 7: clicking the checked node or
  // a label moves nothing.
  const std::vector<int32_t> clicks = {tree.FirstChecked(), Find(tree, "0 Trendknots"), b2, Find(tree, "A")};
  const std::vector<int32_t> expected = {Find(tree, "1 Trendknot"), Find(tree, "0 Trendknots"), b2, b2};
  for (size_t i = 0; i < clicks.size(); ++i) {
    tree.Click(clicks[i]);
    EXPECT_EQ(tree.GetNumberOfTreeChecks(), 1) << i;
    EXPECT_EQ(tree.FirstChecked(), expected[i]) << i;
  }
  EXPECT_EQ(tree.GetCohortIndex(), 1);
  EXPECT_EQ(tree.GetTrendknotIndex(), 2);
  // The change applies within the cohort that holds the check, so it lands on B's model and not on
  // the node with the same text under A.
  tree.SetTrendknotIndex(0);
  EXPECT_EQ(tree.FirstChecked(), Find(tree, "0 Trendknots", Find(tree, "B")));
}

TEST(knCohortTreeTest, DelayRunKeepsOneCheckPerHalf) {
  Input in;
  in.kind = Input::kDelay;
  in.cohorts.push_back(MakeCohort({"A"}, 0, 1, 1, 2));
  in.cohorts.push_back(MakeCohort({"B"}, 0, 1, 0, 2));
  knCohortTree tree;
  tree.Build(in, knCohortDisplayFilter());
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"A  ", "..Delay: 0 Trendknots  ", "..Delay: 1 Trendknot     [*]",
                                                   "..Non-Delay: 0 Trendknots  ", "..Non-Delay: 1 Trendknot     [*]",
                                                   "B  ", "..Delay: 0 Trendknots     [*]", "..Delay: 1 Trendknot  ",
                                                   "..Non-Delay: 0 Trendknots     [*]", "..Non-Delay: 1 Trendknot  "}));
  // Each half gets its own final model, records 2 and 4.
  tree.SetCohortIndex(0);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 2);
  // Unchecking one half leaves the other; its only check cannot go.
  tree.Click(2);
  EXPECT_FALSE(tree.Records()[2].gbChecked);
  tree.Click(4);
  EXPECT_TRUE(tree.Records()[4].gbChecked);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 1);
  // Checking the delay half again keeps the non-delay check.
  tree.Click(1);
  EXPECT_TRUE(tree.Records()[1].gbChecked);
  EXPECT_TRUE(tree.Records()[4].gbChecked);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 2);
  // Another cohort: its other half gets its final selected model.
  tree.Click(7);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 2);
  EXPECT_TRUE(tree.Records()[7].gbChecked);
  EXPECT_TRUE(tree.Records()[8].gbChecked);
  // The delay half now has 1 trendknot checked and the non-delay half 0, and the result is -1.
  EXPECT_EQ(tree.GetTrendknotIndex(), -1);
}

TEST(knCohortTreeTest, ComparisonPairsBranchesAndChecks) {
  Input in;
  in.kind = Input::kComparison;
  for (const char* v : {"A", "B", "C"}) in.cohorts.push_back(MakeCohort({"All", v}, 0, 1, 0));
  // Each row starts with the indexes of its two cohorts. The fourth value says whether the second
  // was analysed, so C can fail in one pair and not in another. The fifth says whether parallel
  // was selected, and the sixth is the best position of the parallel model.
  in.comparisons = {{0, 1, true, true, true, 1, 0, 1}, {0, 2, true, true, false, 0, 1, 0}, {1, 2, true, false, true, 0, 0, 0}};
  knCohortTree tree;
  tree.Build(in, knCohortDisplayFilter());
  std::vector<std::string> pairs;
  for (const auto& r : tree.Records()) {
    // The shared "All" node is at level 0, so the pairs are the nodes at level 1.
    if (r.giTreeLevel == 1) pairs.push_back(r.gsText);
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"A vs B  ", "A vs C  ", "B vs C  "}));
  // B vs C: C was not analysed, so no parallel branch and one excluded block.
  const int32_t bc = Find(tree, "B vs C");
  ASSERT_EQ(tree.Records()[static_cast<size_t>(bc)].children.size(), 1u);
  const int32_t np = tree.Records()[static_cast<size_t>(bc)].children[0];
  EXPECT_EQ(tree.Records()[static_cast<size_t>(np)].gsText, "Not Parallel  ");
  EXPECT_EQ(tree.Records().back().gsText, "C - Could Not Analyze Cohort  ");
  // A vs C: the parallel star is grey there (not parallel was selected).
  const int32_t ac = Find(tree, "A vs C");
  // The parallel models carry no cohort name, so this prefix finds the one under Parallel and not
  // "A - 0 Trendknots".
  const int32_t acParallel0 = Find(tree, "0 Trendknots", ac);
  EXPECT_TRUE(tree.Records()[static_cast<size_t>(acParallel0)].gbBestFitTrendknotIconIsDark);

  const int32_t abParallel = Find(tree, "1 Trendknot", Find(tree, "A vs B"));
  tree.Click(abParallel);
  // A parallel model serves both cohorts of the pair, so it needs one check, while the not
  // parallel branch needs one for each cohort. The relationship index is 0 for parallel and 1 for
  // not parallel.
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 1);
  EXPECT_EQ(tree.GetComparisonRelationshipIndex(), 0);
  // A not-parallel node: the other block gets its final selected model.
  const int32_t acA1 = Find(tree, "A - 1 Trendknot", ac);
  tree.Click(acA1);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 2);
  EXPECT_TRUE(tree.Records()[static_cast<size_t>(Find(tree, "C - 0 Trendknots", ac))].gbChecked);
  EXPECT_EQ(tree.GetComparisonRelationshipIndex(), 1);
  // Clicking a checked node changes nothing.
  tree.Click(acA1);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 2);
  // Another model of the same block replaces the first.
  tree.Click(Find(tree, "A - 0 Trendknots", ac));
  EXPECT_FALSE(tree.Records()[static_cast<size_t>(acA1)].gbChecked);
  EXPECT_EQ(tree.GetNumberOfTreeChecks(), 2);
  ExpectConsistent(tree);

  knCohortDisplayFilter finalOnly;
  finalOnly.iValidCohortsToView = knCohortDisplayFilter::kFinalSelectedOnly;
  tree.Build(in, finalOnly);
  EXPECT_EQ(Find(tree, "Not Parallel", Find(tree, "A vs B")), Find(tree, "Not Parallel"));
  EXPECT_LT(Find(tree, "Parallel"), 0 + Find(tree, "A vs C"));
}

TEST(knCohortTreeTest, NextModelWrapsAround) {
  Input in;
  in.cohorts.push_back(MakeCohort({"A"}, 0, 1, 0));
  in.cohorts.push_back(MakeCohort({"B"}, 0, 0, 0));
  knCohortTree tree;
  tree.Build(in, knCohortDisplayFilter());
  // Records: A, 0, 1, B, 0.
  const struct {
    int32_t from;
    bool forward;
    int32_t to;
  } cases[] = {{0, true, 1}, {2, true, 4}, {4, true, 1}, {1, false, 4}, {3, false, 2}, {-1, true, 1}};
  // Only models are stops, and the labels at 0 and 3 are skipped. Forward from 2 passes B to reach
  // 4, and from 4 it wraps past A to 1. Backward from 1 wraps to 4, and -1 starts before the first
  // record.
  for (const auto& c : cases) EXPECT_EQ(tree.NextModel(c.from, c.forward), c.to) << c.from << " " << c.forward;
}

}  // namespace
