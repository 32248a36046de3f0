// Every committed reproducer of tests/data/fuzz/<harness>/ runs once through
// its harness (the sanitizer build reports what the release build cannot
// see); the faults they found are checked where a release build shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/dlgStandardPops.h"
#include "fuzz/TkFuzz.h"
#include "platform/knSilentPrompter.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string FuzzData(const std::string& rel) { return tktest::DataPath("fuzz/" + rel); }

// The folder of a harness's reproducers: the output-file readers share "kno".
std::string Folder(const std::string& harness) {
  for (const char* kno : {"export", "tables", "graphs", "report"})
    if (harness == kno) return "kno";
  return harness;
}

std::vector<fs::path> Reproducers(const std::string& harness) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(FuzzData(Folder(harness)), ignored))
    if (entry.is_regular_file() && entry.path().filename() != "NOTES.txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzReproducers, EveryReproducerRunsThroughItsHarness) {
  const std::vector<std::string> expected = {"registry", "instance", "textimport", "updatecheck", "stdpops",
                                             "sessionwin", "export", "tables", "graphs", "report"};
  std::vector<std::string> names;
  for (const auto& [name, harness] : tkfuzz::Harnesses()) names.push_back(name);
  for (const std::string& name : expected)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  for (const auto& [name, harness] : tkfuzz::Harnesses()) {
    int run = 0;
    for (const fs::path& file : Reproducers(name)) {
      SCOPED_TRACE(name + ": " + file.filename().string());
      const std::string bytes = tktest::ReadFileBytes(file.string());
      tkfuzz::ClearScratch();
      harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++run;
    }
    EXPECT_GT(run, 0) << name << " has no committed input";
  }
  tkfuzz::ClearScratch();
}

// Sessions and outputs holding options outside their ranges (among them
// the 2^31 - 1 lines to skip that hung the session window, and the smallest
// and largest minimum numbers of trendknots that overflowed) are refused
// where they are read, the message naming an option.
TEST(FuzzReproducers, OutOfRangeOptionsAreRefusedNamingThem) {
  const struct {
    const char* file;
    size_t skip;  // leading harness bytes
  } cases[] = {{"sessionwin/timeout-trend-lines", 1},
               {"sessionwin/perm-options-knots", 1},
               {"kno/min-knots-overflow.kno", 0},
               {"kno/start-time-cast.kno", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = tktest::ReadFileBytes(FuzzData(c.file));
    const std::string path = tkfuzz::WriteScratch("case.kno", bytes.substr(c.skip));
    const std::string message = tktest::MessageOf([&] { knSession session(path.c_str(), nullptr); });
    EXPECT_EQ(message.find("Corrupt file '" + path + "': option NV_"), 0u) << message;
    if (c.skip == 0) {
      const std::string output = tktest::MessageOf([&] { knCalcHandler handler(path.c_str(), nullptr); });
      EXPECT_NE(output.find("': option NV_"), std::string::npos) << output;
    }
  }
  tkfuzz::ClearScratch();
}

// The population INT64_MIN (a clamped huge number) shows with its sign.
TEST(FuzzReproducers, SmallestPopulationIsPreviewedWithItsSign) {
  const std::string bytes = tktest::ReadFileBytes(FuzzData("stdpops/negation-int64-min"));
  const auto& files = dlgStandardPops::BuiltInFiles();
  const std::string folder = tkfuzz::Scratch() + "/stdpops";
  fs::create_directories(folder);
  tkfuzz::WriteScratch(std::string("stdpops/") + files[static_cast<uint8_t>(bytes[0]) % files.size()].file,
                       bytes.substr(1));
  knSilentPrompter prompter;
  dlgStandardPops dialog(prompter, folder, {}, false);
  ASSERT_EQ(dialog.GetFileList().size(), 1u);
  dialog.ChooseFile(0);
  ASSERT_FALSE(dialog.GetPreview().empty());
  EXPECT_EQ(dialog.GetPreview()[0].second, "-9,223,372,036,854,775,808");
  tkfuzz::ClearScratch();
}

}  // namespace
