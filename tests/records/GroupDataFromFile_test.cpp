/*
 * Writes small comma-separated files, reads them into a table of names and a numeric matrix, and
 * checks both the table and what was printed on the way. The output capture switches the debug
 * sink on or off around the read, so the same reader is seen in both modes. The last test leaves
 * files aside and checks that tables do not share their data.
 */
#include "records/GroupDataFromFile.h"

#include <gtest/gtest.h>

#include "support/OutputCapture.h"
#include "support/TkTestSupport.h"

namespace {

class GroupDataFromFileRead : public tktest::TempDir {};

TEST_F(GroupDataFromFileRead, ReadsNamesAndRowsAfterTheHeader) {
  // The sample mixes both line endings, blanks around fields, a word in place of a number, surplus
  // fields, an empty line and a short line.
  tktest::WriteFileBytes(PathOf("g.txt"),
                         "Group ID, X, Y, SE\r\n"
                         "A ,1, 2.5 ,0.5\r\n"
                         "B,2,abc,1,extra,fields\n"
                         "\n"
                         "C,3\n");
  GroupDataFromFile t;
  const tktest::CapturedOutput got =
      tktest::CaptureOutput(true, [&] { t = GroupDataFromFile::readGroupDataFile(PathOf("g.txt")); });
  // Every line read is echoed to the debug sink, nothing to standard output.
  EXPECT_EQ(got.sink, std::vector<std::string>({"Group ID, X, Y, SE\n", "A ,1, 2.5 ,0.5\n", "B,2,abc,1,extra,fields\n",
                                                "\n", "C,3\n"}));
  EXPECT_EQ(got.out, "");
  // A line with fewer than four fields still gives its name.
  EXPECT_EQ(t.vstrNames, (std::vector<std::string>{"A ", "B", "C"}));
  // Three names but two rows: "C,3" is too short for a row, so the number of names can exceed the
  // number of rows.
  ASSERT_EQ(t.mData.Nrows(), 2);
  ASSERT_EQ(t.mData.Ncols(), 3);
  EXPECT_EQ(t.mData(1, 1), 1.0);
  EXPECT_EQ(t.mData(1, 2), 2.5);
  EXPECT_EQ(t.mData(1, 3), 0.5);
  // Row 2 comes from "B,2,abc,1,extra,fields": "abc" becomes 0, and the fields after the fourth
  // are ignored.
  EXPECT_EQ(t.mData(2, 2), 0.0);  // not a number
  EXPECT_EQ(t.mData(2, 3), 1.0);
}

TEST_F(GroupDataFromFileRead, HeaderOnlyAndMissingFilesGiveEmptyTables) {
  tktest::WriteFileBytes(PathOf("h.txt"), "Group ID, X, Y, SE\n");
  GroupDataFromFile h = GroupDataFromFile::readGroupDataFile(PathOf("h.txt"));
  EXPECT_TRUE(h.vstrNames.empty());
  EXPECT_EQ(h.mData.Nrows(), 0);
  GroupDataFromFile m;
  const tktest::CapturedOutput got =
      tktest::CaptureOutput(true, [&] { m = GroupDataFromFile::readGroupDataFile(PathOf("missing.txt")); });
  EXPECT_TRUE(m.vstrNames.empty());
  EXPECT_EQ(m.mData.Nrows(), 0);
  // A file that cannot be opened is reported through the sink alone; the caller just gets an empty
  // table.
  EXPECT_EQ(got.sink, std::vector<std::string>({"Unable to open file '" + PathOf("missing.txt") + "'\n"}));
  EXPECT_EQ(got.out, "");
}

TEST_F(GroupDataFromFileRead, WithTheSinkOffReadingPrintsNothing) {
  // The environment variable turns the sink on from outside, so silence could not be expected.
  if (KnDebugSinkEnabled()) GTEST_SKIP() << "TRENDKNOT_DEBUG=1 is set";
  tktest::WriteFileBytes(PathOf("g.txt"), "Group ID, X, Y, SE\nA,1,2,3\n");
  GroupDataFromFile t;
  const tktest::CapturedOutput got = tktest::CaptureOutput(false, [&] {
    t = GroupDataFromFile::readGroupDataFile(PathOf("g.txt"));
    GroupDataFromFile::readGroupDataFile(PathOf("missing.txt"));
  });
  EXPECT_EQ(t.mData.Nrows(), 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
}

TEST(GroupDataFromFile, SettersCopyAndCopiesAreIndependent) {
  GroupDataFromFile a;
  a.set_Names({"x", "y"});
  kn::Matrix m(2, 3);
  m = 1.0;
  a.set_Data(m);
  // Changed after set_Data, so the 1.0 below shows that the table holds its own copy.
  m(1, 1) = 5;
  EXPECT_EQ(a.mData(1, 1), 1.0);
  GroupDataFromFile b(a);
  a.mData(1, 1) = 7;
  a.set_Names({});
  EXPECT_EQ(b.mData(1, 1), 1.0);
  EXPECT_EQ(b.vstrNames.size(), 2u);
  b._delete_Pointer();
  EXPECT_EQ(b.mData.Nrows(), 0);
  EXPECT_TRUE(b.vstrNames.empty());
}

}  // namespace
