/*
 * Follows an update check from the fetched version text to the stored choice of the user.
 * ParseUpdateCheck turns the text into a type, ShowUpdateAtStart weighs that against the version
 * the user declined, and CheckForUpdates queues the downloads and reports through a callback. The
 * scripted downloader holds its requests until Deliver, which lets the tests look at the state
 * before and after the network answers.
 */
#include "forms/knUpdateCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellContextTest.h"

namespace {

TEST(knUpdateCheck, DecisionTable) {
  struct Case {
    const char* file;
    int32_t type;
    bool atStart;  // with "Version to Update" 0
  };
  // An update needs a version above 5400 and a known type: 5401 qualifies, 5400 and 5399 do not,
  // and "Patch" or a missing type gives 0. A Minor update is available but does not open the
  // dialog at the start.
  const Case cases[] = {
      {"Version=5401\r\nMinimum Version Can Update=5000\r\nUpdate Structure=1\r\nUpdate Type=Minor\r\n", 3, false},
      {"Version=5401\r\nUpdate Type=Major\r\n", 1, true},
      {"Version=5401\nUpdate Type=Major", 1, true},  // LF and no final line end
      {"Version=5400\r\nUpdate Type=Major\r\n", 0, false},
      {"Version=5399\r\nUpdate Type=Major\r\n", 0, false},
      {"Version=abc\r\nUpdate Type=Major\r\n", 0, false},
      {"Version=54x1\r\nUpdate Type=Major\r\n", 0, false},
      {"Version=5401\r\nUpdate Type=Patch\r\n", 0, false},
      {"Version=5401\r\n", 0, false},
      {"Update Type=Major\r\n", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    const knUpdateInfo info = ParseUpdateCheck(c.file);
    EXPECT_EQ(info.type, c.type) << c.file;
    EXPECT_EQ(info.IsAvailable(), c.type > 0) << c.file;
    EXPECT_EQ(ShowUpdateAtStart(info, 0), c.atStart) << c.file;
  }
  const knUpdateInfo info = ParseUpdateCheck(cases[0].file);
  EXPECT_EQ(info.version, "5401");
  EXPECT_EQ(info.minVersion, "5000");
  EXPECT_EQ(info.structure, "1");
  // Once "Do not update to this version." stored 5401, the start-up dialog stays away.
  const knUpdateInfo major = ParseUpdateCheck(cases[1].file);
  EXPECT_FALSE(ShowUpdateAtStart(major, 5401));
  // A stored 5400 does not silence 5401: declining one version leaves a later one free to show.
  EXPECT_TRUE(ShowUpdateAtStart(major, 5400));
  // The table rests on this number. Once it reaches 5401, the rows offering 5401 are no longer
  // newer and have to be raised with it.
  EXPECT_EQ(kCurrentVersionNumber, 5400);
}

class knUpdateCheckFiles : public tktest::knShellContextTest {};

TEST_F(knUpdateCheckFiles, FetchesBothFilesInTheBackgroundThenReadsTheVersionFile) {
  downloader_.Serve("https://site.test/trendknot/knVersion.txt", "Version=5401\r\nUpdate Type=Major\r\n");
  downloader_.Serve("https://site.test/trendknot/update.features.rtf", "{\\rtf1 New {\\b things}\\par}");
  // The optional tells a callback that has not run from one that ran and found no update.
  std::optional<knUpdateInfo> result;
  CheckForUpdates(context_, [&](const knUpdateInfo& info) { result = info; });
  EXPECT_FALSE(result.has_value());  // nothing waits for the network
  EXPECT_EQ(downloader_.Waiting(), 2u);
  downloader_.Deliver();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->type, UPDATE_MAJOR);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("data/update.check.txt")), "Version=5401\r\nUpdate Type=Major\r\n");

  knUpdateDialogModel model(result->version, result->minVersion, true, PathOf("data/update.features.rtf"));
  EXPECT_EQ(model.LabelText(), "Version 5.4.0.1 of Trendknot is now available for download.");
  EXPECT_EQ(model.FeaturesHtml(), "New <b>things</b><br>\n");
  EXPECT_TRUE(model.IsDoNotUpdateVisible());
  model.OnDownloadClick(context_);
  ASSERT_EQ(prompter_.GetOpenedUrls().size(), 1u);
  EXPECT_EQ(prompter_.GetOpenedUrls()[0], "https://site.test/help/trendknot/download.html");

  // Opened on the fixture's own config and data folders, so the stored choice stays inside the
  // test.
  knRegistry registry(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
  model.OnClose(registry);
  EXPECT_EQ(registry.GetVersionToUpdate(), 0);  // box not ticked
  // Closing stores the version only with the box ticked: the first close left 0, this one writes
  // 5401 as the number ShowUpdateAtStart compares.
  model.SetDoNotUpdate(true);
  model.OnClose(registry);
  EXPECT_EQ(registry.GetVersionToUpdate(), 5401);
}

TEST_F(knUpdateCheckFiles, FailedFetchIsQuietAndOfflineChecksNothing) {
  std::optional<knUpdateInfo> result;
  CheckForUpdates(context_, [&](const knUpdateInfo& info) { result = info; });
  downloader_.Deliver();  // both 404
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->IsAvailable());
  EXPECT_FALSE(result->fileRead);
  EXPECT_TRUE(prompter_.GetAsked().empty());

  downloader_.SetNetworkAvailable(false);
  result.reset();
  const size_t before = downloader_.Requests().size();
  CheckForUpdates(context_, [&](const knUpdateInfo& info) { result = info; });
  // No Deliver is needed here: offline, the callback runs before CheckForUpdates returns, and the
  // request count shows that nothing was queued.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->IsAvailable());
  EXPECT_EQ(downloader_.Requests().size(), before);

  knUpdateDialogModel model("5401", "", false, PathOf("data/none.rtf"));
  EXPECT_TRUE(model.FeaturesHtml().empty());
  EXPECT_FALSE(model.IsDoNotUpdateVisible());
}

}  // namespace
