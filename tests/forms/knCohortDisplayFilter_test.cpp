/*
 * Checks the filter that decides which cohorts and models a cohort tree displays. The first tests
 * set the filter's fields directly and ask for single decisions, the selection summary or a
 * comparison of two filters. The defaults tests go through a registry instead: one call stores the
 * panel's boxes, a registry object opened on the same paths reads them into a new filter, and one
 * test builds a tree with that filter. That path matters because a box may be stored, skipped or
 * read back differently depending on whether its category is enabled.
 */
#include "forms/knCohortDisplayFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/knCohortTree.h"
#include "forms/knRegistry.h"
#include "support/TkTestSupport.h"

namespace {

using Filter = knCohortDisplayFilter;

TEST(knCohortDisplayFilterTest, ModelAndStatusTest) {
  // The four flags after the label are the filter's view settings, and view picks all models (0),
  // the final selected one (1) or the number in specific (2). best and k are the cohort's final
  // model and the model being asked about, and the last three flags give the cohort's status.
  struct Case {
    const char* what;
    bool valid, invalid, excluded, madwd;
    int32_t view, specific;
    int32_t best, k;
    bool bad, excl, failsMadwd;
    bool shown;
  };
  // The rows fix the order of the checks. A cohort both excluded and bad follows the excluded
  // setting, so it shows although invalid is off. Bad cohorts ignore valid, and a cohort failing
  // MADWD shows k = 1 under final only although best is 2, because its own setting decides before
  // the model is compared.
  const Case cases[] = {
      {"all models", true, true, true, true, 0, 0, 2, 1, false, false, false, true},
      {"valid off", false, true, true, true, 0, 0, 2, 2, false, false, false, false},
      {"final only, other", true, true, true, true, 1, 0, 2, 1, false, false, false, false},
      {"final only, best", true, true, true, true, 1, 0, 2, 2, false, false, false, true},
      {"specific, match", true, true, true, true, 2, 3, 0, 3, false, false, false, true},
      {"specific, other", true, true, true, true, 2, 3, 0, 2, false, false, false, false},
      {"excluded before bad", true, false, true, true, 0, 0, -1, 0, true, true, false, true},
      {"excluded hidden", true, true, false, true, 0, 0, -1, 0, false, true, false, false},
      {"bad hidden", true, false, true, true, 0, 0, -1, 0, true, false, false, false},
      {"bad shown with valid off", false, true, true, true, 0, 0, -1, 0, true, false, false, true},
      {"fails MADWD hidden", true, true, true, false, 0, 0, 1, 1, false, false, true, false},
      {"fails MADWD shown despite final only", true, true, true, true, 1, 0, 2, 1, false, false, true, true},
  };
  for (const Case& c : cases) {
    Filter f;
    f.bViewValidCohorts = c.valid;
    f.bViewInvalidCohorts = c.invalid;
    f.bViewExcludedCohorts = c.excluded;
    f.bViewInvalidModels = c.madwd;
    f.iValidCohortsToView = c.view;
    f.iSpecificModelTrendknotIndex = c.specific;
    EXPECT_EQ(f.ShowCohortKN(c.best, c.k, c.bad, c.excl, c.failsMadwd), c.shown) << c.what;
  }
}

// The text matches part of a value without regard to case, so "hIt" finds "White". The second
// argument switches the text check and the third the check against the lists, which is why the
// same Male and Black cohort passes once the argument concerned is false.
TEST(knCohortDisplayFilterTest, ByVariableTest) {
  Filter f;
  f.sFilterText = "hIt";
  EXPECT_TRUE(f.ShowCohortByVar({"Male", "White"}, true, true));
  EXPECT_FALSE(f.ShowCohortByVar({"Male", "Black"}, true, true));
  EXPECT_TRUE(f.ShowCohortByVar({"Male", "Black"}, false, true));
  f.sFilterText.clear();
  f.bViewSpecificByVars = true;
  f.hasByVarLists = true;
  // Names and values are parallel lists, paired by position. Values under one name are
  // alternatives, while different names must all be met: Male with White or Other passes, Female
  // fails on Sex and Black fails on Race.
  f.lstSpecificByVarNames = {"Sex", "Race", "Race"};
  f.lstSpecificByVarValues = {"Male", "White", "Other"};
  EXPECT_TRUE(f.ShowCohortByVar({"Male", "White"}, true, true));
  EXPECT_TRUE(f.ShowCohortByVar({"Male", "Other"}, true, true));
  EXPECT_FALSE(f.ShowCohortByVar({"Female", "White"}, true, true));
  EXPECT_FALSE(f.ShowCohortByVar({"Male", "Black"}, true, true));
  EXPECT_TRUE(f.ShowCohortByVar({"Male", "Black"}, true, false));
  EXPECT_TRUE(f.HidesAnything());
  EXPECT_FALSE(Filter().HidesAnything());
}

// The count is the product of the number of values chosen per name, here 2 x 3 = 6. With the
// argument true, the last name's n values count as n(n-1)/2 pairs instead.
TEST(knCohortDisplayFilterTest, SelectedByVarSummary) {
  Filter f;
  EXPECT_EQ(f.GetSelectedByVarNames(false), "All Cohorts Selected");
  f.bViewSpecificByVars = true;
  // The flag alone selects nothing: until hasByVarLists is set as well, the summary still reports
  // all cohorts.
  EXPECT_EQ(f.GetSelectedByVarNames(false), "All Cohorts Selected");
  f.hasByVarLists = true;
  f.lstSpecificByVarNames = {"Sex", "Sex", "Race", "Race", "Race"};
  f.lstSpecificByVarValues = {"M", "F", "W", "B", "O"};
  EXPECT_EQ(f.GetSelectedByVarNames(false), "6 Cohorts Selected");
  EXPECT_EQ(f.GetSelectedByVarNames(true), "6 Cohorts Selected");  // 2 x (3 pairs)
  f.lstSpecificByVarNames = {"Race", "Race", "Race"};
  f.lstSpecificByVarValues = {"W", "B", "O"};
  EXPECT_EQ(f.GetSelectedByVarNames(true), "3 Cohorts Selected");
  // One value forms no pair, 1 x 0 / 2 = 0. This case tells the two ways of counting apart, since
  // three values give 3 either way.
  f.lstSpecificByVarNames = {"Race"};
  f.lstSpecificByVarValues = {"W"};
  EXPECT_EQ(f.GetSelectedByVarNames(true), "0 Cohorts Selected");
}

TEST(knCohortDisplayFilterTest, IsValueDifferent) {
  const Filter base;
  EXPECT_FALSE(base.IsValueDifferent(Filter(base)));
  Filter enable = base;
  // Whether a box can be used is not part of the filter's value, so a change in it alone must not
  // count as a difference.
  enable.bViewMultipleCohortsSimultaneouslyEnabled = false;
  EXPECT_FALSE(base.IsValueDifferent(enable));
  Filter lists = base;
  // Having lists differs from having none, even while both lists are still empty.
  lists.hasByVarLists = true;
  EXPECT_TRUE(base.IsValueDifferent(lists));
  Filter other = lists;
  other.lstSpecificByVarNames = {"Sex"};
  other.lstSpecificByVarValues = {"M"};
  EXPECT_TRUE(lists.IsValueDifferent(other));
  Filter text = base;
  text.sFilterText = "x";
  EXPECT_TRUE(base.IsValueDifferent(text));
}

class knCohortDisplayFilterDefaultsTest : public tktest::TempDir {
 protected:
  // Each call opens a new registry on the same two paths, so a later one can find what an earlier
  // one stored.
  knRegistry Registry() const { return knRegistry(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str())); }
};

TEST_F(knCohortDisplayFilterDefaultsTest, SetAsDefaultsOpensTheNextWindowWithFinalModelsOnly) {
  {
    knRegistry registry = Registry();
    const Filter fresh = Filter::FromDefaults(registry);
    EXPECT_TRUE(fresh.bViewValidCohorts);
    EXPECT_EQ(fresh.iValidCohortsToView, Filter::kAllModels);
    EXPECT_FALSE(fresh.bViewMultipleCohortsSimultaneously);
  }
  Filter::PanelBoxes boxes;
  boxes.allModels = false;
  boxes.finalSelected = true;
  boxes.excluded = false;
  boxes.madwd = false;
  {
    knRegistry registry = Registry();
    Filter().SetAsDefaults(registry, boxes);
    EXPECT_FALSE(registry.GetFilterOption(0));
    EXPECT_TRUE(registry.GetFilterOption(1));
  }
  knRegistry registry = Registry();
  const Filter next = Filter::FromDefaults(registry);
  EXPECT_TRUE(next.bViewValidCohorts);
  EXPECT_EQ(next.iValidCohortsToView, Filter::kFinalSelectedOnly);
  EXPECT_FALSE(next.bViewExcludedCohorts);
  EXPECT_TRUE(next.bViewInvalidModels);  // "MADWD" is not read when a window opens
  // Load Defaults reads it back into the boxes, where its category is enabled.
  Filter::PanelBoxes current;
  EXPECT_FALSE(next.LoadDefaults(registry, current).madwd);
  // With its category disabled, the stored false is not applied and the box comes back checked.
  Filter noMadwd = next;
  noMadwd.bEnableInvalidModels = false;
  EXPECT_TRUE(noMadwd.LoadDefaults(registry, current).madwd);
  EXPECT_TRUE(next.LoadDefaults(registry, current).finalSelected);
  EXPECT_FALSE(next.LoadDefaults(registry, current).allModels);
}

// Set as Defaults in an output without failed or excluded cohorts (their
// boxes disabled and unchecked) keeps the stored Invalid and Excluded: the
// next output still shows its "Could Not Analyze Cohort" nodes, and a
// cohort its filter hides still counts in "n / N".
TEST_F(knCohortDisplayFilterDefaultsTest, ADisabledBoxKeepsItsStoredDefault) {
  Filter clean;
  clean.bEnableInvalidCohorts = false;
  clean.bEnableExcludedCohorts = false;
  clean.bEnableInvalidModels = false;
  clean.bViewMultipleCohortsSimultaneouslyEnabled = false;
  Filter::PanelBoxes boxes;
  boxes.invalid = boxes.excluded = boxes.madwd = boxes.multiple = false;
  boxes.allModels = false;
  boxes.finalSelected = true;
  {
    knRegistry registry = Registry();
    clean.SetAsDefaults(registry, boxes);
  }
  knRegistry registry = Registry();
  const Filter next = Filter::FromDefaults(registry);
  EXPECT_TRUE(next.bViewInvalidCohorts);
  EXPECT_TRUE(next.bViewExcludedCohorts);
  EXPECT_FALSE(next.bViewMultipleCohortsSimultaneously);
  EXPECT_EQ(next.iValidCohortsToView, Filter::kFinalSelectedOnly);  // an enabled box is stored

  // Where the boxes are enabled they are stored as checked.
  Filter().SetAsDefaults(registry, boxes);
  // A default filter has the Invalid category enabled, so the same unchecked box now replaces the
  // stored value that the clean filter had left alone.
  EXPECT_FALSE(Filter::FromDefaults(registry).bViewInvalidCohorts);

  // The one cohort of a run without by-variables counts in N, shown or not.
  knCohortTreeInput in;
  knCohortTreeInput::Cohort all;
  // Without label parts and not analysed, this cohort counts as invalid, which the defaults just
  // stored hide. It drops out of n but stays in N.
  all.analysed = false;
  in.cohorts.push_back(all);
  knCohortTree tree;
  tree.Build(in, Filter::FromDefaults(registry));
  EXPECT_EQ(tree.CountText(), "Cohorts 0 / 1");
}

TEST(knCohortDisplayFilterTest, PanelNeedsACategory) {
  Filter::PanelBoxes boxes;
  EXPECT_TRUE(Filter::AnyCategoryChecked(boxes));
  // Only these four boxes count as categories, and any one of them is enough, as madwd alone shows
  // below.
  boxes.valid = boxes.invalid = boxes.excluded = boxes.madwd = false;
  EXPECT_FALSE(Filter::AnyCategoryChecked(boxes));
  boxes.madwd = true;
  EXPECT_TRUE(Filter::AnyCategoryChecked(boxes));
}

}  // namespace
