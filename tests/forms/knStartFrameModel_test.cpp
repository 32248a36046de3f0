/*
 * Checks the part of a start frame that needs no window: the title and tab text for each document
 * kind, when saving is possible, and which tab comes back after the file panel. Saving goes
 * through a document host passed in by pointer. The fake host counts the attempts and can be told
 * to fail.
 */
#include "forms/knStartFrameModel.h"

#include <gtest/gtest.h>

#include "support/knFakeFrames.h"

namespace {

TEST(knStartFrameModel, TitleLabelsOfEveryKind) {
  using K = knStartType;
  // The start page has a fixed title; the name "x" and the number 3 are ignored.
  EXPECT_EQ(knStartFrameModel::InitialTitleLabel(K::StartPage, "x", "", 3), "Trendknot Regression Program");
  EXPECT_EQ(knStartFrameModel::InitialTitleLabel(K::SessionFromFile, "/d/A.KNS", "", 1), "Trendknot Session - /d/A.KNS");
  // A .dic session gets a star after its name, unlike the .KNS one above, whose extension is
  // accepted in capitals.
  EXPECT_EQ(knStartFrameModel::InitialTitleLabel(K::SessionFromFile, "/d/a.dic", "", 1),
            "Trendknot Session - /d/a.dic*");
  EXPECT_EQ(knStartFrameModel::InitialTitleLabel(K::OutputFromFile, "/d/r.kno", "", 2), "Trendknot Output - /d/r.kno");
  // The output of a run is named after its session without the folder, so "/d/s.kns" and the
  // number 4 give "s.kns - Output 4".
  EXPECT_EQ(knStartFrameModel::InitialTitleLabel(K::OutputOfRun, "", "/d/s.kns", 4), "Trendknot - s.kns - Output 4");
  EXPECT_EQ(knStartFrameModel::InitialTitleLabel(K::SessionFromOutput, "/d/r.kno", "", 5), "/d/r.kno*");
  EXPECT_EQ(knStartFrameModel::MainTabText(K::SessionFromOutput), "Session");
  EXPECT_EQ(knStartFrameModel::MainTabText(K::OutputOfRun), "Output");
  EXPECT_EQ(knStartFrameModel::MainTabText(K::StartPage), "Start");
}

// The title-bar Save used to save only kinds 1 and 2 and to grey itself out
// also when nothing was saved.
TEST(knStartFrameModel, TheTitleBarSaveSavesEveryDocumentKindAndDisablesOnlyAfterSuccess) {
  for (knStartType kind : {knStartType::SessionFromFile, knStartType::OutputFromFile, knStartType::OutputOfRun,
                           knStartType::SessionFromOutput}) {
    SCOPED_TRACE(static_cast<int>(kind));
    knStartFrameModel model(kind, 1);
    tktest::knFakeHost host("/d/x");
    model.SetTitleBarSaveEnabled(true);
    host.saveSucceeds = false;
    EXPECT_FALSE(model.TitleBarSave(&host));
    EXPECT_TRUE(model.IsTitleBarSaveEnabled());
    host.saveSucceeds = true;
    EXPECT_TRUE(model.TitleBarSave(&host));
    EXPECT_FALSE(model.IsTitleBarSaveEnabled());
    // The failed attempt counts too: both calls must have reached the host.
    EXPECT_EQ(host.saves, 2);
  }
  knStartFrameModel start(knStartType::StartPage, 0);
  // A start page has no document, so there is no host to pass and nothing to save.
  EXPECT_FALSE(start.TitleBarSave(nullptr));
}

TEST(knStartFrameModel, TheFilePanelRemembersTheTabToReturnTo) {
  knStartFrameModel model(knStartType::OutputFromFile, 1);
  EXPECT_TRUE(model.IsFileSaveEnabled());
  EXPECT_FALSE(model.IsFileOptionsEnabled());
  model.SelectTab(knStartFrameModel::TabView);
  model.SelectTab(knStartFrameModel::TabFile);
  model.LeaveFilePanel();
  EXPECT_EQ(model.GetCurrentTab(), knStartFrameModel::TabView);
  EXPECT_FALSE(knStartFrameModel(knStartType::StartPage, 0).IsFileSaveEnabled());
  // Each further window moves 34 to the right and 34 down: 0, 34, 68.
  EXPECT_EQ(knStartFrameModel::CascadePositions(3), (std::vector<knPoint>{{0, 0}, {34, 34}, {68, 68}}));
}

}  // namespace
