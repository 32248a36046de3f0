/*
 * Checks how a click on a sample link ends in an opened session. The page looks for a bundled
 * copy, then for files already in the data folder, and otherwise asks and downloads what is
 * missing. The fixture's callback collects the opened paths in opened_, while the prompter and
 * downloader of the base class play the user and the web site. Answers are queued before the click
 * because the question is asked during it, and a served file arrives only when the test calls
 * Deliver().
 */
#include "forms/knSampleSessions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellContextTest.h"

namespace {

class knSampleSessionsTest : public tktest::knShellContextTest {
 protected:
  knSampleSessions Page() {
    // The callback holds the fixture and not the page, so a call made after the page is gone would
    // still land in opened_ and be noticed.
    return knSampleSessions(context_, [this](const std::string& session) { opened_.push_back(session); });
  }
  std::vector<std::string> opened_;
};

TEST_F(knSampleSessionsTest, MissingJumpSampleIsFetchedThenOpened) {
  downloader_.Serve("https://site.test/trendknot/jump/Sample.Jump.CR.Standard.Data.txt", "year\trate\n");
  downloader_.Serve("https://site.test/trendknot/jump/Sample.Jump.CR.Standard.Session.kns", "session");
  knSampleSessions page = Page();
  prompter_.AnswerMessage(knAnswer::Yes);
  page.LoadSampleClick(SAMPLE_JUMP);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Missing Sample Files");
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "Trendknot could not find the following files needed to load the sample session:\n\n" +
                PathOf("data/Sample/Sample.Jump.CR.Standard.Data.txt") + "\n" +
                PathOf("data/Sample/Sample.Jump.CR.Standard.Session.kns") +
                "\n\nWould you like to download them and load the sample?");
  // The click only starts the fetch. Until Deliver() runs, the page must stay busy and the session
  // must not be opened with its files still missing.
  EXPECT_TRUE(page.IsBusy());
  EXPECT_TRUE(opened_.empty());
  downloader_.Deliver();
  EXPECT_FALSE(page.IsBusy());
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], PathOf("data/Sample/Sample.Jump.CR.Standard.Session.kns"));
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("data/Sample/Sample.Jump.CR.Standard.Data.txt")), "year\trate\n");
  // Present now: opened at once, no question, no fetch.
  page.LoadSampleClick(SAMPLE_JUMP);
  EXPECT_EQ(opened_.size(), 2u);
  // Both requests come from the first click, one for the data file and one for the session file;
  // the second click added none.
  EXPECT_EQ(downloader_.Requests().size(), 2u);
}

TEST_F(knSampleSessionsTest, OnlyTheMissingFileIsFetched) {
  ASSERT_EQ(std::system(("mkdir -p " + PathOf("data/Sample")).c_str()), 0);
  // With the data file in place before the click, only the session file counts as missing.
  tktest::WriteFileBytes(PathOf("data/Sample/Sample.Data.txt"), "data");
  downloader_.Serve("https://site.test/trendknot/Sample.Session.kns", "session");
  knSampleSessions page = Page();
  prompter_.AnswerMessage(knAnswer::Yes);
  page.LoadSampleClick(SAMPLE_STANDARD);
  // The question lists missing files only, so the name of the file already on disk must not appear
  // in it.
  EXPECT_EQ(prompter_.GetAsked()[0].text.find("Sample.Data.txt"), std::string::npos);
  downloader_.Deliver();
  ASSERT_EQ(downloader_.Requests().size(), 1u);
  EXPECT_EQ(downloader_.Requests()[0].url, "https://site.test/trendknot/Sample.Session.kns");
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(knSampleSessionsTest, DeclinedFailedOrOfflineFetchOpensNothing) {
  knSampleSessions page = Page();
  prompter_.AnswerMessage(knAnswer::No);
  page.LoadSampleClick(SAMPLE_CRUDE_RATE);
  EXPECT_TRUE(downloader_.Requests().empty());

  // Only the data file is on the site: the error message, nothing opened,
  // no half file left behind.
  downloader_.Serve("https://site.test/trendknot/age/Sample.Age.Adjusted.Rate.Calculation.Data.txt", "d");
  // Two answers are needed here, in this order: Yes to the download question, then Ok to the error
  // message that follows the failed delivery.
  prompter_.AnswerMessage(knAnswer::Yes);
  prompter_.AnswerMessage(knAnswer::Ok);
  page.LoadSampleClick(SAMPLE_AGE_ADJUSTED);
  downloader_.Deliver();
  // The three entries are the declined question, the accepted question and, at index 2, the error.
  ASSERT_EQ(prompter_.GetAsked().size(), 3u);
  EXPECT_EQ(prompter_.GetAsked()[2].caption, "Error");
  EXPECT_EQ(prompter_.GetAsked()[2].text, "An error occurred while downloading the sample files from the internet.");
  EXPECT_TRUE(opened_.empty());

  downloader_.SetNetworkAvailable(false);
  prompter_.AnswerMessage(knAnswer::Yes);
  prompter_.AnswerMessage(knAnswer::Ok);
  page.LoadSampleClick(SAMPLE_CRUDE_RATE);
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Error");
  // The last caption was already "Error" before this click, so the used-up script is what shows
  // that the question and the message both came. No Deliver() is called: offline, the error comes
  // during the click itself.
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(knSampleSessionsTest, FetchEndingAfterThePageClosedDoesNothing) {
  downloader_.Serve("https://site.test/trendknot/Sample.Data.txt", "d");
  downloader_.Serve("https://site.test/trendknot/Sample.Session.kns", "s");
  {
    // The inner scope destroys the page while its fetch is still pending, so the later Deliver()
    // finds no page to report to and must not reach the callback.
    knSampleSessions page = Page();
    prompter_.AnswerMessage(knAnswer::Yes);
    page.LoadSampleClick(SAMPLE_STANDARD);
  }
  downloader_.Deliver();
  EXPECT_TRUE(opened_.empty());
}

}  // namespace

namespace {

// The samples that come with the program open at once, nothing asked or
// fetched; a type without one is fetched as before.
TEST_F(knSampleSessionsTest, TheBundledSamplesOpenWithoutAFetch) {
  const std::string bundled = PathOf("bundled");
  ASSERT_EQ(std::system(("mkdir -p " + bundled).c_str()), 0);
  for (const char* name : {"sample.ini", "sample.txt", "journey_jump.ini", "journey_jump.txt"})
    tktest::WriteFileBytes(bundled + "/" + name, "x");
  knSampleSessions page = Page();
  // The tests above never set this folder, and there the same standard and jump samples are
  // downloaded instead.
  page.SetBundledFolder(bundled);
  page.LoadSampleClick(SAMPLE_STANDARD);
  page.LoadSampleClick(SAMPLE_JUMP);
  EXPECT_EQ(opened_, (std::vector<std::string>{bundled + "/sample.ini", bundled + "/journey_jump.ini"}));
  EXPECT_TRUE(prompter_.GetAsked().empty());
  EXPECT_TRUE(downloader_.Requests().empty());
  // Without its data file the bundled sample does not count.
  std::remove((bundled + "/journey_jump.txt").c_str());
  // An empty string is the answer for "no bundled session", although journey_jump.ini itself is
  // still there.
  EXPECT_EQ(page.BundledSession(SAMPLE_JUMP), "");
  prompter_.AnswerMessage(knAnswer::No);
  page.LoadSampleClick(SAMPLE_CRUDE_RATE);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Missing Sample Files");
  EXPECT_EQ(opened_.size(), 2u);
  // The program's own place: "samples" beside it, else under the prefix.
  EXPECT_EQ(knSampleSessions::BundledFolder(PathOf("")), PathOf("") + "/../share/trendknot/samples");
  ASSERT_EQ(std::system(("mkdir -p " + PathOf("prog/samples")).c_str()), 0);
  EXPECT_EQ(knSampleSessions::BundledFolder(PathOf("prog")), PathOf("prog") + "/samples");
}

}  // namespace
