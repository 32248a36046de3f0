/*
 * Checks the holders that collect rows for the report: rows stay in the order they were added, and
 * the getter hands out the holder's own list.
 */
#include "report/ReportFeedLists.h"

#include <gtest/gtest.h>

#include "report/ReportTestFeeds.h"

namespace {

using namespace ReportFeeds;

TEST(Cohort_List_Main, GetCohortListReturnsTheSameListBeforeAndAfterAnAdd) {
  Cohort_List_Main holder;
  std::vector<Cohort_ID_Info>& before = holder.GetCohortList();
  EXPECT_TRUE(before.empty());
  // The reference taken before this call must show the new row, which fails if the getter returns
  // a copy.
  holder.AddCohortID(3, 1, Text("Both Sexes"), Text("Number of Trendknots:  1"), Text(""), true, -1, -1, 1, Text(""));
  std::vector<Cohort_ID_Info>& after = holder.GetCohortList();
  // The address of the vector stays the same; its elements may still move when it grows, so
  // element references should not be kept across an add.
  EXPECT_EQ(&before, &after);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].Cohort_ID(), 3);
  EXPECT_EQ(before[0].Cohort_Label(), Text("Both Sexes"));
}

TEST(ReportFeedLists, AddsKeepInsertionOrder) {
  Session_ByVars_Main by_vars;
  by_vars.AddSessionByVar(Text("Sex"));
  by_vars.AddSessionByVar(Text("Race"));
  ASSERT_EQ(by_vars.GetByVars().size(), 2u);
  EXPECT_EQ(by_vars.GetByVars()[1].ByVar(), Text("Race"));

  ModelSelMeth_List methods;
  methods.AddModelSelectionMethodItem(0, 1, -1, -1, 1, Text("Cohort"), Text("BIC"), Text(""), Text(""), Text(""),
                                      Text("28"), Text(""), Text("-3.1"), Text(""), Text(""));
  EXPECT_EQ(methods.GetModelSelectionMethodItems()[0].DegreeFreedom(), Text("28"));

  Session_Info_Main session;
  session.AddSessionInfo(tktest::SessionItem({"Sex"}));
  EXPECT_EQ(session.GetSessionInfo()[0].ByVarsAsDelimString(), "Sex");
}

}  // namespace
