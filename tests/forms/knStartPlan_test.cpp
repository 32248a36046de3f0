/*
 * Checks how the command line is turned into a start plan: the kind of the first window, the batch
 * flags, the file to open and the text handed over to an instance already running. The plan is
 * worked out from the argument list and an optional working folder alone, so the tests are plain
 * tables of input and expected result.
 */
#include "forms/knStartPlan.h"

#include <gtest/gtest.h>

namespace {

struct PlanCase {
  std::vector<std::string> args;
  bool multiple;
  knStartType kind;
  bool batch;
  bool exportToo;
  bool single;
  bool debug;
  std::string file;
};

TEST(knStartPlan, ArgumentListsGiveTheDesignedStart) {
  using K = knStartType;
  // Switches count only in exact case and place. "-MULT" works alone or as the second of two
  // arguments, and "-F" is not "-f". The letters after "-f" add up: e exports, s takes a single
  // session, x writes the debug log, so "-fesx" sets all four batch fields. A lone file name picks
  // the window by its last extension in any case; "x.kno.bak" gives the start page but keeps its
  // name.
  const PlanCase cases[] = {
      {{}, false, K::StartPage, false, false, false, false, ""},
      {{"-MULT"}, true, K::StartPage, false, false, false, false, ""},
      {{"A.KNS"}, false, K::SessionFromFile, false, false, false, false, "A.KNS"},
      {{"/d/r.kno"}, false, K::OutputFromFile, false, false, false, false, "/d/r.kno"},
      {{"x.kno.bak"}, false, K::StartPage, false, false, false, false, "x.kno.bak"},
      {{"data.txt"}, false, K::StartPage, false, false, false, false, "data.txt"},
      {{"-f", "l.txt"}, false, K::StartPage, true, false, false, false, ""},
      {{"-fe", "l.txt"}, false, K::StartPage, true, true, false, false, ""},
      {{"-fes", "a.dic"}, false, K::StartPage, true, true, true, false, ""},
      {{"-fesx", "a.kns"}, false, K::StartPage, true, true, true, true, ""},
      {{"-f", "missing"}, false, K::StartPage, true, false, false, false, ""},
      {{"-MULT", "x"}, false, K::StartPage, false, false, false, false, ""},
      {{"x", "-MULT"}, true, K::StartPage, false, false, false, false, ""},
      {{"-F", "l.txt"}, false, K::StartPage, false, false, false, false, ""},
      {{"-f", "l.txt", "-MULT"}, false, K::StartPage, false, false, false, false, ""},
  };
  for (const PlanCase& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += "[" + a + "]";
    SCOPED_TRACE(name);
    const knStartPlan plan = knStartPlan::FromArguments(c.args);
    EXPECT_EQ(plan.multipleInstancesAllowed, c.multiple);
    EXPECT_EQ(plan.firstFrameKind, c.kind);
    EXPECT_EQ(plan.batch, c.batch);
    EXPECT_EQ(plan.batchExport, c.exportToo);
    EXPECT_EQ(plan.batchSingle, c.single);
    EXPECT_EQ(plan.batchDebugLog, c.debug);
    EXPECT_EQ(plan.fileName, c.file);
    // Without a folder the first argument is handed over as it stands, even when it is a switch;
    // an empty list gives an empty text.
    EXPECT_EQ(plan.handOver, c.args.empty() ? "" : c.args[0]);
  }
}

// A 220-byte path used to be cut to 199 bytes, and a relative name reached
// the running instance, which works in another folder.
TEST(knStartPlan, TheHandOverIsTheAbsolutePathCutToTheLongestPathOnAUtf8Boundary) {
  const std::string long220 = "/" + std::string(219, 'a');
  EXPECT_EQ(knStartPlan::FromArguments({long220}).handOver, long220);
  const size_t max = knStartPlan::kMaxHandOverBytes;
  const std::string ascii(max + 51, 'a');
  // The limit counts bytes: 51 too many are cut off the end.
  EXPECT_EQ(knStartPlan::FromArguments({ascii}).handOver, std::string(max, 'a'));
  // "é" is two bytes: the last byte kept would split the one at bytes max-1..max.
  const std::string accented = std::string(max - 1, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(knStartPlan::FromArguments({accented}).handOver, std::string(max - 1, 'a'));
  // Here the two-byte letter ends exactly at the limit, max - 2 + 2 bytes, so nothing may be cut.
  const std::string fits = std::string(max - 2, 'a') + "\xC3\xA9";
  EXPECT_EQ(knStartPlan::FromArguments({fits}).handOver, fits);

  struct Case {
    std::vector<std::string> args;
    std::string folder;
    std::string handOver;
  };
  // A relative name is joined to the folder with a single slash, also when the folder is "/". An
  // absolute path, a switch and a name without a folder stay as they are.
  const Case cases[] = {
      {{"a.kns"}, "/home/u/data", "/home/u/data/a.kns"},
      {{"sub/a.kns"}, "/", "/sub/a.kns"},
      {{"/abs/a.kns"}, "/home/u", "/abs/a.kns"},
      {{"-MULT", "x"}, "/home/u", "-MULT"},
      {{"a.kns"}, "", "a.kns"},
      {{}, "/home/u", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handOver);
    EXPECT_EQ(knStartPlan::FromArguments(c.args, c.folder).handOver, c.handOver);
    // The rest of the plan keeps the argument as given.
    if (c.args.size() == 1) {
      EXPECT_EQ(knStartPlan::FromArguments(c.args, c.folder).fileName, c.args[0]);
    }
  }
}

}  // namespace
