#include "platform/qt/knModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A module planted in the build folder is found by the build tree's own
// programs only, never by an installed one.
TEST(knModules, OnlyProgramsOfTheBuildTreeLookInItsModuleFolder) {
  // This test runs from the build tree: beside it, the installed folder,
  // then the build tree's module folder.
  const std::vector<std::string> here = knModuleCandidates("m.so");
  ASSERT_EQ(here.size(), 3u);
  const std::string planted = here.back();
  const std::string tree = std::filesystem::path(planted).parent_path().parent_path().string();

  const std::vector<std::string> installed = knModuleCandidatesFor("/usr/local/bin/trendknot", "m.so");
  EXPECT_EQ(installed.size(), 2u);
  EXPECT_FALSE(Contains(installed, planted));
  EXPECT_EQ(installed.front(), "/usr/local/bin/m.so");
  // A folder that only begins like the build folder is not inside it.
  EXPECT_FALSE(Contains(knModuleCandidatesFor(tree + "-copy/bin/trendknot", "m.so"), planted));
  EXPECT_TRUE(Contains(knModuleCandidatesFor(tree + "/tools/tk-graph", "m.so"), planted));
  EXPECT_FALSE(Contains(knModuleCandidatesFor("", "m.so"), planted));
}

}  // namespace
