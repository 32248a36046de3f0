/*
 * Tests the window arranging choices against a real main controller whose frames, settings and
 * prompter are fakes. The model part only maps a chosen index to a result, while Apply takes the
 * choice, the controller and the calling frame and acts on the open frames. The fakes record what
 * was asked of them, and the fixture catches the quit code.
 */
#include "forms/dlgArrangeAll.h"

#include <gtest/gtest.h>

#include "forms/knMainController.h"
#include "support/knFakeFrames.h"
#include "support/knScriptedPrompter.h"

namespace {

class dlgArrangeAllTest : public ::testing::Test {
 protected:
  dlgArrangeAllTest() : main(prompter, settings, factory) {
    // The controller is built from the factory and the factory points back to the controller, so
    // this link can only be made once both exist.
    factory.main = &main;
    main.SetQuit([this](int code) { quitCode = code; });
  }
  // Three start pages; the second asks.
  void OpenThree() {
    // A start plan without arguments opens the first frame, so the two calls below bring the count
    // to three. A failed ASSERT in this helper leaves only the helper, not the calling test.
    ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
    main.OpenNewWindow({500, 500});
    main.OpenNewWindow({600, 600});
    ASSERT_EQ(factory.frames.size(), 3u);
  }
  tktest::knFakeFrame& Frame(size_t i) { return *factory.frames.at(i); }

  // Members are constructed in declaration order, so these three must stay above main, whose
  // constructor takes them.
  tktest::knScriptedPrompter prompter;
  tktest::knFakeSettings settings;
  tktest::knFakeFactory factory;
  knMainController main;
  // Starts at -1 so that a quit with code 0 can be told from no quit.
  int quitCode = -1;
};

TEST_F(dlgArrangeAllTest, TheFiveChoicesAndTheDefault) {
  EXPECT_STREQ(dlgArrangeAll::kTitle, "Arrange Windows");
  EXPECT_EQ(dlgArrangeAll::Captions(), (std::vector<std::string>{"Cascade", "Minimize All", "Restore All",
                                                                 "Close All", "Close All Except This"}));
  dlgArrangeAll model;
  EXPECT_EQ(model.GetResult(), dlgArrangeAll::kCascade);  // none chosen
  model.Choose(dlgArrangeAll::kCloseAllExceptThis);
  EXPECT_EQ(model.GetResult(), 4);
}

TEST_F(dlgArrangeAllTest, CascadePutsTheOthersInOrderAndThisFrameOnTop) {
  OpenThree();
  // Hidden first, so the last loop proves that cascading shows the frames again.
  for (auto& f : factory.frames) f->shown = false;
  dlgArrangeAll::Apply(dlgArrangeAll::kCascade, main, Frame(1));
  // Each step is 34 in both directions. Frame 1 is skipped in the first pass and placed last, at 2
  // * 34 = 68.
  EXPECT_EQ(Frame(0).request.location, (knPoint{0, 0}));
  EXPECT_EQ(Frame(2).request.location, (knPoint{34, 34}));
  EXPECT_EQ(Frame(1).request.location, (knPoint{68, 68}));
  for (auto& f : factory.frames) EXPECT_TRUE(f->shown);
}

TEST_F(dlgArrangeAllTest, MinimizeRestoreAndClose) {
  OpenThree();
  dlgArrangeAll::Apply(dlgArrangeAll::kMinimizeAll, main, Frame(1));
  dlgArrangeAll::Apply(dlgArrangeAll::kRestoreAll, main, Frame(1));
  for (auto& f : factory.frames) {
    EXPECT_EQ(f->minimized, 1);
    EXPECT_EQ(f->restored, 1);
  }
  dlgArrangeAll::Apply(dlgArrangeAll::kCloseAllExceptThis, main, Frame(1));
  EXPECT_TRUE(Frame(0).closed);
  EXPECT_FALSE(Frame(1).closed);
  EXPECT_TRUE(Frame(2).closed);
  ASSERT_EQ(main.GetOpenFilesVector().size(), 1u);
  // Only the calling frame is left by now; closing it empties the list and leads to the quit
  // callback with 0.
  dlgArrangeAll::Apply(dlgArrangeAll::kCloseAll, main, Frame(1));
  EXPECT_TRUE(Frame(1).closed);
  EXPECT_TRUE(main.GetOpenFilesVector().empty());
  EXPECT_EQ(quitCode, 0);
}

}  // namespace
