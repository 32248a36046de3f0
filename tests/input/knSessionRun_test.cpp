/*
 * Loads and runs a session in a folder holding copies of the sample data and its dictionary.
 * LoadSession and Run are handed the same knRunInputCopy, and the output goes to the path given to
 * Run. An input that cannot be loaded must raise a KnException whose message holds its path.
 */
#include "input/knSessionRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/KnException.h"
#include "input/knRunInputCopy.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

class knSessionRunTest : public ::testing::Test {
 protected:
  knSessionRunTest() {
    // The process id keeps parallel test processes apart. Within one process the name repeats, and
    // copy_file throws if its target exists, so the destructor has to remove the folder between
    // tests.
    folder = std::filesystem::temp_directory_path() / ("knSessionRun." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(tktest::DataPath("../../samples/sample.txt"), folder / "sample.txt");
    std::filesystem::copy_file(tktest::DataPath("../../samples/sample.ini"), folder / "sample.ini");
  }
  ~knSessionRunTest() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(knSessionRunTest, TheSampleRunsIntoItsOutputFileWithNothingLeftBeside) {
  knRunInputCopy copy;
  auto session = knSessionRun::LoadSession((folder / "sample.ini").string(), copy, "test");
  const std::string output = (folder / "sample.kno").string();
  const knSessionRun::Outcome outcome = knSessionRun::Run(*session, copy, output, 2);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(outcome.numCohorts, 6);
  EXPECT_EQ(outcome.numNotAnalysed, 0);
  EXPECT_TRUE(std::filesystem::exists(output));
  // The three entries are sample.txt, sample.ini and the new sample.kno; a leftover temporary file
  // would make four.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
}

TEST_F(knSessionRunTest, AMissingInputOrAFolderIsNamed) {
  knRunInputCopy copy;
  for (const std::string& input : {(folder / "none.kns").string(), folder.string()}) {
    SCOPED_TRACE(input);
    try {
      knSessionRun::LoadSession(input, copy, "test");
      ADD_FAILURE() << "no error";
    } catch (const KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()).find(input), std::string::npos) << e.GetErrorMessage();
    }
  }
}

}  // namespace
