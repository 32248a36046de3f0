// The AAPC ranges a session frame starts with: the program's defaults (the
// full range, the last 5 and the last 10 observations) or those saved in the
// preferences, for an INI dictionary and for a data file alike.
#include "ui/knSessionHost.h"

#include <gtest/gtest.h>

#include <string>

#include "forms/knRegistry.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

class knSessionHostAAPCTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    // The preferences go to folders inside the test's own directory, so the first part of the test
    // starts with none saved and the user's own are left alone.
    knRegistry::SetFolders(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
  }
  void TearDown() override {
    // The folders are static state that would outlast this test, so they are set away from its
    // directory before the base class tears that down.
    knRegistry::SetFolders(KnString(""), KnString(""));
    tktest::TempDir::TearDown();
  }
  // Puts the ranges into one comparable string: the full range with 5 and 10 gives "full 5 10",
  // and without the full range a dash comes first.
  static std::string Ranges(const knSession& session) {
    const knAAPCRanges& r = session.GetAAPCRanges();
    std::string text = r.GetFullRange() ? "full" : "-";
    for (int32_t n : r.GetLastObsVector()) text += " " + std::to_string(n);
    return text;
  }
  tktest::knScriptedPrompter prompter_;
};

TEST_F(knSessionHostAAPCTest, ANewSessionTakesTheProgramsOrTheSavedDefaults) {
  for (const char* file : {"sample.ini", "sample.txt"}) {
    SCOPED_TRACE(file);
    knSessionHost host(PathOf(file), prompter_, 1);
    EXPECT_EQ(Ranges(*host.GetSession()), "full 5 10");
  }
  {
    // The registry object's scope ends before the next hosts are built, so they have to pick up
    // the stored values on their own.
    knRegistry registry;
    registry.SetSingleOutputDisplayOption(OutputDisplayOptions::OO_AAPC_FULL_RANGE, 0.0);
    registry.SetSingleOutputDisplayOption(OutputDisplayOptions::OO_AAPC_END_RANGES, 64.0);
    registry.SetOutputDisplayOptionString(OutputDisplayOptions::OS_AAPC_END_RANGES, "3,7");
  }
  for (const char* file : {"sample.ini", "sample.txt"}) {
    SCOPED_TRACE(file);
    knSessionHost host(PathOf(file), prompter_, 1);
    // The full range saved as 0 gives the dash, and of the saved "3,7" just the 3 is expected.
    EXPECT_EQ(Ranges(*host.GetSession()), "- 3");
  }
}

}  // namespace
