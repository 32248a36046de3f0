#include "input/knRunInputCopy.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "input/dictionary/XSExportDict.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

// Temporary files go to a private folder of the test, so that what is left
// behind can be counted.
class knRunInputCopyTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    temp_ = PathOf("tmp");
    ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
    tmpdir_.emplace("TMPDIR", temp_.c_str());
  }
  void TearDown() override {
    tmpdir_.reset();
    tktest::TempDir::TearDown();
  }
  int LeftInTemp() const {
    int n = 0;
    if (DIR* d = opendir(temp_.c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }
  knSession WorkbookSession(const std::string& fixture) {
    knSession session;
    session.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    session.SetString(knSession::SV_INPUT_FILE, tktest::DataPath("input/" + fixture).c_str());
    return session;
  }

  std::string temp_;
  std::optional<tktest::ScopedEnv> tmpdir_;
};

// A workbook input gets a fresh conversion as the run's temporary input
// file; the input file stays the workbook, and the copy goes with its owner.
TEST_F(knRunInputCopyTest, AWorkbookInputIsConvertedForTheRunAndTheCopyDeleted) {
  knSession session = WorkbookSession("table.xls");
  std::string copy;
  {
    knRunInputCopy input;
    input.Prepare(session);
    copy = input.GetFileName();
    EXPECT_EQ(std::string(session.GetTempInputFileName()), copy);
    EXPECT_EQ(std::string(knRunInputCopy::GetDataFileName(session).GetCString()), copy);
    KnString name;
    session.GetString(knSession::SV_INPUT_FILE, name);
    EXPECT_EQ(std::string(name.GetCString()), tktest::DataPath("input/table.xls"));
    EXPECT_EQ(tktest::ReadFileBytes(copy), tktest::ReadFileBytes(tktest::DataPath("input/table.txt")));
  }
  EXPECT_FALSE(KnIO_FileExists(copy.c_str()));
  EXPECT_EQ(LeftInTemp(), 0);
}

// A session that has its own text copy gives the run a copy of it; the
// session's copy stays in place when the run's goes.
TEST_F(knRunInputCopyTest, ASessionsOwnTextCopyIsCopiedNotShared) {
  knSession session = WorkbookSession("table.xls");
  const std::string own = PathOf("own.txt");
  tktest::WriteFileBytes(own, "a,b\n1,2\n");
  session.SetTempInputFileName(own.c_str());
  knSession run(session);
  {
    knRunInputCopy input;
    input.Prepare(run);
    EXPECT_NE(std::string(run.GetTempInputFileName()), own);
    EXPECT_EQ(tktest::ReadFileBytes(run.GetTempInputFileName()), "a,b\n1,2\n");
  }
  EXPECT_EQ(tktest::ReadFileBytes(own), "a,b\n1,2\n");
  EXPECT_EQ(std::string(session.GetTempInputFileName()), own);
  EXPECT_EQ(LeftInTemp(), 0);
}

// Text input is left alone; a workbook that cannot be read raises with its
// name and leaves no copy behind.
TEST_F(knRunInputCopyTest, TextInputIsLeftAloneAndAnUnreadableWorkbookLeavesNothing) {
  knSession text;
  text.SetString(knSession::SV_INPUT_FILE, PathOf("data.txt").c_str());
  knRunInputCopy plain;
  plain.Prepare(text);
  EXPECT_STREQ(plain.GetFileName(), "");
  EXPECT_STREQ(text.GetTempInputFileName(), "");
  EXPECT_EQ(std::string(knRunInputCopy::GetDataFileName(text).GetCString()), PathOf("data.txt"));

  for (const char* fixture : {"crash.xls", "password.xls", "huge_size.xlsx"}) {
    SCOPED_TRACE(fixture);
    knSession session = WorkbookSession(fixture);
    knRunInputCopy input;
    try {
      input.Prepare(session);
      ADD_FAILURE() << "an unreadable workbook must raise";
    } catch (const KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()).find(std::string(fixture) + "' cannot be read"), std::string::npos)
          << e.GetErrorMessage();
    }
    EXPECT_EQ(LeftInTemp(), 0);
  }
}

// A dictionary naming a workbook is pointed at the copy, and the session
// built from it is pointed back at the workbook.
TEST_F(knRunInputCopyTest, ADictionaryReadsItsWorkbookThroughTheCopy) {
  // The bundled sample's dictionary, its data file the sample as an .xls.
  std::string ini = tktest::ReadFileBytes(tktest::DataPath("../../samples/sample.ini"));
  const std::string from = "Datafile name=sample.txt";
  ini.replace(ini.find(from), from.size(), "Datafile name=sample.xls");
  tktest::WriteFileBytes(PathOf("d.ini"), ini);
  tktest::WriteFileBytes(PathOf("sample.xls"), tktest::ReadFileBytes(tktest::DataPath("input/sample.xls")));
  XSExportDict dict(PathOf("d.ini").c_str(), true);
  knRunInputCopy input;
  input.ReadDictionaryDataThroughCopy(dict);
  const std::string copy = input.GetFileName();
  EXPECT_EQ(std::string(dict.GetDataFileName().GetCString()), copy);
  // The sample's text with the dictionary's tab; numbers as stored
  // (54.917 where the text file has 54.9170).
  EXPECT_EQ(tktest::ReadFileBytes(copy).substr(0, 82),
            "Sex\tRegion\tYear\tAge-Adjusted Rate\tStandard Error\n1\t1\t1990\t64.0749\t1.2815\n1\t1\t1991\t");
  knSession session;
  session.SetString(knSession::SV_INPUT_FILE, copy.c_str());
  input.Prepare(session);
  KnString name;
  session.GetString(knSession::SV_INPUT_FILE, name);
  EXPECT_EQ(std::string(name.GetCString()), PathOf("sample.xls"));
  EXPECT_EQ(std::string(session.GetTempInputFileName()), copy);
  EXPECT_EQ(LeftInTemp(), 1);
}

}  // namespace
