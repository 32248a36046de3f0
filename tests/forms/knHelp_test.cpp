/*
 * Checks where help is found: on the site when there is a network, otherwise in a PDF in the data
 * folder, with a message naming that file if it is missing. The same PDF can be fetched beforehand
 * by CheckForHelpPDF. The fake downloader holds a request until Deliver is called, and only then
 * is the callback's result read.
 */
#include "forms/knHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellContextTest.h"

namespace {

class knHelpTest : public tktest::knShellContextTest {};

TEST_F(knHelpTest, OnlineHelpOpensTheTopicsPage) {
  LoadHelpPage(context_, 11);
  // Topic 46 is inside the range but has an empty path, as the loop below confirms, so it opens
  // nothing, just like a topic outside the range.
  LoadHelpPage(context_, 46);  // no page
  LoadHelpPage(context_, 64);  // outside the topics
  LoadWebPage(context_, 6);
  LoadWebPage(context_, 9);
  // Five calls open just two pages; the others must do nothing rather than open a broken address.
  ASSERT_EQ(prompter_.GetOpenedUrls().size(), 2u);
  EXPECT_EQ(prompter_.GetOpenedUrls()[0], "https://site.test/help/trendknot/index.html");
  EXPECT_EQ(prompter_.GetOpenedUrls()[1], "https://site.test/help/trendknot/index.html#support");
  for (int32_t topic = 0; topic < knSite::kNumHelpPages; ++topic) {
    EXPECT_EQ(knSite::HelpTopicPath(topic).empty(), topic == 46) << topic;
  }
}

TEST_F(knHelpTest, OfflineHelpOpensTheDocumentOrSaysWhyNot) {
  downloader_.SetNetworkAvailable(false);
  const std::string document = PathOf("data/Trendknot_Help_5.0.pdf");
  prompter_.AnswerMessage(knAnswer::Ok);
  LoadHelpPage(context_, 11);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Unable to Load Help!");
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "Could not load help.  No network detected for online help.  Trendknot could not find the help PDF "
            "file: " + document);
  // With the document in place the same call opens it as a file address instead of showing the
  // message.
  ASSERT_EQ(std::system(("mkdir -p " + PathOf("data")).c_str()), 0);
  tktest::WriteFileBytes(document, "%PDF-1.4\n");
  LoadHelpPage(context_, 11);
  ASSERT_EQ(prompter_.GetOpenedUrls().size(), 1u);
  EXPECT_EQ(prompter_.GetOpenedUrls()[0], "file://" + document);
}

TEST_F(knHelpTest, MissingHelpDocumentIsFetchedOnceAndOnlyWhenItIsAPdf) {
  const std::string address = "https://site.test/trendknot/Trendknot_Help_5.0.pdf";
  // The reply arrives but does not begin like a PDF, so it must be refused although the download
  // itself worked.
  downloader_.Serve(address, "<html>not found</html>");
  // Optional, so that a callback that was not run (no value) differs from one that reported false.
  std::optional<bool> stored;
  CheckForHelpPDF(context_, [&](bool s) { stored = s; });
  ASSERT_EQ(downloader_.Requests().size(), 1u);
  EXPECT_EQ(downloader_.Requests()[0].userAgent, "Mozilla/4.0 (compatible; MSIE 8.0)");
  downloader_.Deliver();
  EXPECT_EQ(stored, false);
  // The refused reply leaves no file, so the next check asks for the document again.
  EXPECT_FALSE(std::ifstream(PathOf("data/Trendknot_Help_5.0.pdf")).good());

  downloader_.Serve(address, "%PDF-1.7 help");
  CheckForHelpPDF(context_, [&](bool s) { stored = s; });
  downloader_.Deliver();
  EXPECT_EQ(stored, true);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("data/Trendknot_Help_5.0.pdf")), "%PDF-1.7 help");
  CheckForHelpPDF(context_);  // present: nothing fetched
  // One request for the refused reply and one for the good one; the third check added none.
  EXPECT_EQ(downloader_.Requests().size(), 2u);
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

}  // namespace
