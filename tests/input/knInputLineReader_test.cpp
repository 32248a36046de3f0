/*
 * Reads plain and gzip files line by line and checks that both give the same lines, that a reader
 * can return to an earlier line, and that damaged or absent files raise an error while empty ones
 * give no lines. Positions are taken from ReadLine and handed back to Seek.
 */
#include "input/knInputLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "InputFixture.h"
#include "core/KnException.h"

namespace {

// The destructor closes without a guard: closing must not be able to throw.
static_assert(noexcept(std::declval<knInputLineReader&>().Close()));

class knInputLineReaderTest : public tkinput::InputTest {
 protected:
  std::vector<std::string> AllLines(const std::string& path, bool gzip, std::vector<int64_t>* positions = nullptr) {
    knInputLineReader reader;
    reader.Open(path.c_str(), gzip);
    std::vector<std::string> lines;
    std::string line;
    int64_t position = 0;
    while (reader.ReadLine(line, &position)) {
      lines.push_back(line);
      if (positions != nullptr) positions->push_back(position);
    }
    return lines;
  }
};

TEST_F(knInputLineReaderTest, GzipCrLfGivesTheLinesOfThePlainLfFile) {
  const std::string longField(20000, 'x');
  const std::string lf = "A,1990,5\nB,1991," + longField + "\n\nC,1992,7";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += "\r\n";
    else crlf += c;
  }
  tktest::WriteFileBytes(PathOf("plain.txt"), lf);
  // The packed copy differs by a byte order mark, CR LF line ends and a final line break. Equal
  // results mean that none of these reaches the lines and that the last break adds no empty
  // record.
  const std::string gz = WriteGzip("packed.gz", "\xEF\xBB\xBF" + crlf + "\r\n");
  const std::vector<std::string> plain = AllLines(PathOf("plain.txt"), false);
  // The empty line counts as a line, and so does the last one, which has no line break.
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[1].size(), 7u + longField.size());  // one record, not two
  EXPECT_EQ(AllLines(gz, true), plain);
}

TEST_F(knInputLineReaderTest, PushBackAndSeekReturnToALine) {
  tktest::WriteFileBytes(PathOf("a.txt"), "one\ntwo\nthree\n");
  knInputLineReader reader;
  reader.Open(PathOf("a.txt").c_str(), false);
  std::string line;
  int64_t position = 0;
  reader.ReadLine(line);
  reader.ReadLine(line, &position);
  // The position is the byte offset where the line starts: "one" and its line feed take 4 bytes.
  EXPECT_EQ(position, 4);
  reader.PushBack();
  EXPECT_EQ(reader.Tell(), 4);
  reader.ReadLine(line);
  EXPECT_EQ(line, "two");
  reader.ReadLine(line);
  EXPECT_TRUE(reader.AtEnd());
  // Seeking must also work after the end of the file has been reached.
  reader.Seek(position);
  reader.ReadLine(line);
  EXPECT_EQ(line, "two");
}

TEST_F(knInputLineReaderTest, DamagedInputGivesAClearErrorOrNoLines) {
  EXPECT_TRUE(AllLines(WriteGzip("empty.gz", ""), true).empty());
  tktest::WriteFileBytes(PathOf("empty.txt"), "");
  EXPECT_TRUE(AllLines(PathOf("empty.txt"), false).empty());
  // A gzip stream cut short.
  const std::string whole = tktest::ReadFileBytes(WriteGzip("whole.gz", std::string(50000, 'y') + "\n"));
  tktest::WriteFileBytes(PathOf("cut.gz"), whole.substr(0, whole.size() / 2));
  try {
    AllLines(PathOf("cut.gz"), true);
    // FAIL returns from the test, so the handler below sees only what the reader throws.
    FAIL() << "a truncated gzip stream must raise";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("cut.gz"), std::string::npos);
  }
  EXPECT_THROW(AllLines(PathOf("missing.txt"), false), KnException);
}

}  // namespace
