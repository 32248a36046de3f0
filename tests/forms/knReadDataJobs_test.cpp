// The spreadsheet conversion job: progress texts, the debug log's rows,
// cancel. The verification of a data file: verified, a data error with its
// message, cancel.
#include "forms/knReadDataJobs.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <string>
#include <vector>

#include "core/knProgressTracker.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

class knReadDataJobsTest : public tktest::TempDir {
 protected:
  // 45 rows: a header and 44 years.
  std::string Workbook() {
    const std::string path = PathOf("b.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 0, 0, "Year", nullptr);
    worksheet_write_string(sheet, 0, 1, "Rate", nullptr);
    // Row r holds year 1970 + r and rate 10.5 + r, so the last row, 44, holds 2014 and 54.5, the
    // pair looked for in the converted text.
    for (int r = 1; r < 45; ++r) {
      worksheet_write_number(sheet, lxw_row_t(r), 0, 1970 + r, nullptr);
      worksheet_write_number(sheet, lxw_row_t(r), 1, 10.5 + r, nullptr);
    }
    // Closing is what writes the workbook to disk, so the path is of use only after this call.
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return path;
  }
};

TEST_F(knReadDataJobsTest, ConvertsRowByRowWithProgress) {
  knSession session;
  session.SetString(knSession::SV_INPUT_FILE, Workbook().c_str());
  session.SetInt(knSession::NV_FIELD_DELIMITER, 2);
  knProgressTracker tracker;
  std::vector<std::string> log;
  const std::string text = PathOf("b.txt");
  ASSERT_TRUE(knReadDataJobs::CreateExcelTextFile(session, text, tracker,
                                                  [&](const std::string& line) { log.push_back(line); }));
  // The log gets a line at every twentieth row, so 45 rows give two lines, while the tracker's own
  // text goes on to the last row.
  EXPECT_EQ(log, (std::vector<std::string>{"  Importing Excel Row 20 of 45...", "  Importing Excel Row 40 of 45..."}));
  EXPECT_EQ(std::string(tracker.GetProcessText().GetCString()), "Importing Excel Row 45 of 45...");
  const std::string written = tktest::ReadFileBytes(text);
  EXPECT_EQ(written.substr(0, 10), "Year,Rate\n");
  EXPECT_NE(written.find("2014,54.5"), std::string::npos);
}

TEST_F(knReadDataJobsTest, CancelAndUnreadableWorkbook) {
  knSession session;
  session.SetString(knSession::SV_INPUT_FILE, Workbook().c_str());
  knProgressTracker tracker;
  // The tracker is cancelled before the conversion starts. The empty log callback also has to be
  // accepted.
  tracker.SetIsCancelled(true);
  EXPECT_FALSE(knReadDataJobs::CreateExcelTextFile(session, PathOf("c.txt"), tracker, {}));
  tktest::WriteFileBytes(PathOf("bad.xlsx"), "not a workbook");
  session.SetString(knSession::SV_INPUT_FILE, PathOf("bad.xlsx").c_str());
  // The first tracker stays cancelled and would make the call fail for that reason, so the
  // unreadable workbook gets a new one.
  knProgressTracker fresh;
  std::vector<std::string> log;
  EXPECT_FALSE(knReadDataJobs::CreateExcelTextFile(session, PathOf("d.txt"), fresh,
                                                   [&](const std::string& line) { log.push_back(line); }));
  // Stops the test here if the log is empty, because calling back on an empty vector is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "  Failed pReadExcel->CreateTextFileBegin()");
}

// A session on a CSV of Sex, Year and Rate with Year independent and Sex the
// by-variable.
knSession& VerifySession(knSession& session, const std::string& path, const std::string& text) {
  tktest::WriteFileBytes(path, text);
  session.SetString(knSession::SV_INPUT_FILE, path.c_str());
  session.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  session.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  // The variables are made from the file, so path, delimiter and header flag must be set before
  // this call.
  session.CreateVariblesFromDataFile();
  // Positions count from 1, so 2 is Year, whereas GetVar counts from 0 and its first variable is
  // Sex.
  session.SetKNVarPosition(knSession::KV_INDEPENDENT, 2);
  session.AddByVar(session.GetVar(0));
  return session;
}

// Gives n rows for one Sex value, with years running from 2000 and a constant rate.
std::string Years(int sex, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(sex) + "," + std::to_string(2000 + i) + ",1.5\n";
  return text;
}

TEST_F(knReadDataJobsTest, VerifiesTheDataFile) {
  using R = knReadDataJobs::VerifyResult;
  std::string message;
  {
    knSession session;
    knProgressTracker tracker;
    VerifySession(session, PathOf("good.csv"), "Sex,Year,Rate\n" + Years(1, 8) + Years(2, 8));
    EXPECT_EQ(knReadDataJobs::VerifyInputFile(session, tracker, message), R::Verified) << message;
    EXPECT_TRUE(session.GetByVar(0).HasFormat());  // built from the data
  }
  {
    knSession session;
    knProgressTracker tracker;
    // Eight rows against seven make the by-groups unequal, which is the data error expected.
    VerifySession(session, PathOf("bad.csv"), "Sex,Year,Rate\n" + Years(1, 8) + Years(2, 7));
    EXPECT_EQ(knReadDataJobs::VerifyInputFile(session, tracker, message), R::DataError);
    // rfind with position 0 can match only at the start, so the message may continue after this
    // sentence.
    EXPECT_EQ(message.rfind("The number of observations must be equal for all By-Groups!", 0), 0u) << message;
  }
  {
    knSession session;
    knProgressTracker tracker;
    // The data are the same as in the verified case, so only the cancelled tracker can account for
    // the result.
    tracker.SetIsCancelled(true);
    VerifySession(session, PathOf("cancel.csv"), "Sex,Year,Rate\n" + Years(1, 8) + Years(2, 8));
    EXPECT_EQ(knReadDataJobs::VerifyInputFile(session, tracker, message), R::Cancelled);
  }
}

}  // namespace
