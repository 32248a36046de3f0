/*
 * Saves a PDF report into a temporary folder and checks what is left there after success and after
 * failure. The tests prepare the fixture's shared sources_ and parameters_, call Save directly or
 * through SaveError, and then list the folder with Files, so a leftover extra file fails them just
 * as a wrong target does.
 */
#include "report/knReportPdfFile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "report/ReportTestFeeds.h"
#include "support/SaveChecks.h"
#include "support/TkTestSupport.h"

namespace {

using ReportDefinitions::CohortBase;

class knReportPdfFileTest : public tktest::TempDir {
 protected:
  std::set<std::string> Files() const { return tktest::FolderEntries(dir_); }
  // Saves and returns the message of the KnException raised, or "".
  std::string SaveError(const std::string& path) {
    // An exception of another type is not caught here, so it fails the calling test instead of
    // passing for an empty message.
    try {
      knReportPdfFile::Save(CohortBase(), sources_, parameters_, path, {});
    } catch (const KnException& e) {
      return e.GetErrorMessage();
    }
    return {};
  }

  ReportFeeds::ReportDataSources sources_;
  std::map<std::string, std::string> parameters_ = tktest::AllSectionsParameters();
};

TEST_F(knReportPdfFileTest, WritesTheWholeReportUnderTheTargetsName) {
  sources_.session_info.AddSessionInfo(tktest::SessionItem({"Sex"}));
  const std::string path = PathOf("report.pdf");
  // The target already exists, so the checks below also show that a save replaces it.
  tktest::WriteFileBytes(path, "an older report");
  EXPECT_EQ(knReportPdfFile::Save(CohortBase(), sources_, parameters_, path, {}), 1);
  EXPECT_EQ(tktest::ReadFileBytes(path).substr(0, 5), "%PDF-");
  EXPECT_EQ(Files(), std::set<std::string>{"report.pdf"});
}

// Regression: a failed save must leave no file under the target's name (and
// an existing file as it was), and say so.
TEST_F(knReportPdfFileTest, FailureWhileDrawingKeepsTheOldFileAndLeavesNoTemporaryFile) {
  sources_.session_info.AddSessionInfo(tktest::SessionItem({"Sex"}));
  parameters_.erase("bShowSessionInfo");
  const std::string path = PathOf("report.pdf");
  tktest::WriteFileBytes(path, "an older report");
  const std::string message = SaveError(path);
  EXPECT_NE(message.find("bShowSessionInfo"), std::string::npos) << message;
  EXPECT_NE(message.find("No file was written under that name."), std::string::npos) << message;
  EXPECT_EQ(tktest::ReadFileBytes(path), "an older report");
  EXPECT_EQ(Files(), std::set<std::string>{"report.pdf"});

  // The key is still missing from parameters_, so this save fails too, now with no earlier file
  // under the name: the folder must end up empty.
  tktest::WriteFileBytes(path, "");
  std::remove(path.c_str());
  SaveError(path);
  EXPECT_TRUE(Files().empty());
}

TEST_F(knReportPdfFileTest, UnwritableTargetIsReportedWithItsPath) {
  // The parent folders do not exist, while parameters_ keeps its full set of keys, so the path is
  // what stops this save.
  const std::string path = PathOf("no/such/folder/report.pdf");
  const std::string message = SaveError(path);
  EXPECT_NE(message.find("The report could not be saved as " + path), std::string::npos) << message;
  EXPECT_NE(message.find("No file was written under that name."), std::string::npos) << message;
  EXPECT_TRUE(Files().empty());
}

}  // namespace
