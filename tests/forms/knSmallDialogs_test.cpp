/*
 * Drives the models behind the small dialogs (tips, welcome, what's new, about and feedback)
 * without any window. The models take their starting values from the registry or from fixed texts,
 * and the "don't show" boxes reach the registry only when a close or store call is made. Links go
 * through the shell context to the prompter, which records the opened addresses.
 */
#include "forms/knSmallDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellContextTest.h"

namespace {

class knSmallDialogsTest : public tktest::knShellContextTest {
 protected:
  knRegistry& Registry() {
    // Made on first use and then kept, so that what one model stores can be read back within the
    // same test.
    if (!registry_) registry_ = std::make_unique<knRegistry>(KnString(PathOf("c").c_str()), KnString("/d"));
    return *registry_;
  }
  std::unique_ptr<knRegistry> registry_;
};

TEST_F(knSmallDialogsTest, TipsStartAfterTheStoredOneAndWrap) {
  struct Case {
    int32_t stored;
    int32_t first;
  };
  // There are three tips, 0 to 2. A stored 0 gives 1 and a stored 1 gives 2, while 2 wraps to 0; a
  // value out of range, such as 5 or -1, also starts at 0.
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 0}, Case{5, 0}, Case{-1, 0}}) {
    Registry().SetTipIndex(c.stored);
    EXPECT_EQ(knTipsModel(Registry()).GetCurrentTipIndex(), c.first) << c.stored;
  }
  Registry().SetTipIndex(2);
  knTipsModel tips(Registry());
  EXPECT_EQ(tips.Caption(), "Trendknot Tips");
  EXPECT_EQ(tips.CurrentTip().helpTopic, 48);
  tips.OnPrevTipClick();
  EXPECT_EQ(tips.GetCurrentTipIndex(), 2);
  EXPECT_EQ(tips.CurrentTip().helpTopic, 34);
  // Stepping back from 0 wrapped to 2, so two steps forward go over 0 to 1. That 1 is what OnClose
  // stores below.
  tips.OnNextTipClick();
  tips.OnNextTipClick();
  EXPECT_EQ(tips.GetCurrentTipIndex(), 1);
  EXPECT_TRUE(tips.IsLinkVisible());
  tips.OnHelpLinkClick(context_);
  EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test/help/trendknot/age-adjusted-rates.html");
  tips.SetDontShow(true);
  tips.OnClose(Registry());
  EXPECT_EQ(Registry().GetTipIndex(), 1);
  EXPECT_FALSE(Registry().GetNagOption(NAG_KN_TIPS));
}

TEST_F(knSmallDialogsTest, WelcomeAndWhatsNewStoreTheirBoxes) {
  Registry().SetTimesRun(1);
  knWelcomeModel welcome;
  welcome.OnClose(Registry());
  EXPECT_EQ(Registry().GetTimesRun(), 1);
  welcome.SetDontShow(true);
  welcome.OnClose(Registry());
  // Ticking the box raises the run count from 1 to 4. The startup rules show the welcome dialog
  // for counts 0 to 3, so 4 keeps it away.
  EXPECT_EQ(Registry().GetTimesRun(), 4);
  ASSERT_EQ(welcome.Links().size(), 3u);
  welcome.Links()[2].Open(context_);
  EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test/trendknot/samples.html");

  knNewFeaturesModel features;
  features.StoreSwitch(Registry());
  EXPECT_TRUE(Registry().GetNagOption(NAG_NEW_FEATURES));
  features.SetDontShow(true);
  features.StoreSwitch(Registry());
  EXPECT_FALSE(Registry().GetNagOption(NAG_NEW_FEATURES));
  std::vector<int32_t> topics;
  for (const auto& section : features.Sections()) {
    for (const auto& item : section.items) topics.push_back(item.helpTopic);
  }
  // Sorted because the test fixes which topics are linked, not their order on the page.
  std::sort(topics.begin(), topics.end());
  EXPECT_EQ(topics, (std::vector<int32_t>{10, 25, 57, 58, 62, 63}));
  EXPECT_EQ(features.Sections()[0].heading, "New in Trendknot 5.4.0");
}

TEST_F(knSmallDialogsTest, AboutAndFeedback) {
  knAboutModel about;
  EXPECT_EQ(about.Title(), "Trendknot 5.4.0.0 April, 2025");
  EXPECT_EQ(about.SoftwareCitation(), "Trendknot Regression Program, Version 5.4.0.0. April, 2025");
  knFeedbackModel feedback;
  EXPECT_EQ(feedback.GetChoice(), 0);
  EXPECT_EQ(feedback.ContactAddress(context_),
            "mailto:trendknot-feedback@example.org?subject=Trendknot%20Feedback%20-%20Uses%20of%20Trendknot");
  feedback.SetChoice(1);
  EXPECT_EQ(feedback.ContactAddress(context_),
            "mailto:trendknot-feedback@example.org?subject=Trendknot%20Feedback%20-%20Suggestion");
  feedback.SetChoice(2);
  feedback.OnContactClick(context_);
  EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test/help/trendknot/index.html#support");
}

}  // namespace
