/*
 * Checks the text helpers behind the session window: checksums, guesses about a data file's
 * layout, number parsing and formatting, and the search for a stored data file. Tests that need
 * files write them to a temporary folder and pass the path on, as plain text or gzip; the others
 * work on strings alone. The delimiter guess returns an index, 0 for tab, 1 for space, 2 for comma
 * and 3 for semicolon, and the header checks take the same index. Reads of the first lines share
 * two byte limits, one per line and one per read.
 */
#include "forms/frmSessionText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TkTestSupport.h"

namespace {

namespace T = frmSessionText;

class frmSessionTextTest : public tktest::TempDir {
 protected:
  // Several tests write the same name once per case, so a later write has to replace the earlier
  // content.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, text);
    return path;
  }
};

TEST(frmSessionText, Sha1KnownDigests) {
  EXPECT_EQ(T::Sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(T::Sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  // Two blocks, the padding in the second.
  EXPECT_EQ(T::Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  // A million bytes fill exactly 15,625 blocks of 64, which leaves the padding a block of its own.
  EXPECT_EQ(T::Sha1Hex(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST_F(frmSessionTextTest, FileChecksumEqualsTextChecksum) {
  std::string bytes;
  // Since 7 is odd, the low byte runs through all 256 values, zeros and line ends included, so a
  // text-mode read or a stop at a zero byte would change the sum.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  EXPECT_EQ(T::ComputeChecksumForFile(Write("b.bin", bytes)), T::Sha1Hex(bytes));
  EXPECT_THROW(T::ComputeChecksumForFile(PathOf("missing.txt")), std::exception);
}

// The first non-empty line decides. Tab wins over semicolon and comma, semicolon wins over comma
// and space, and a line without any delimiter counts as space. A file that is not there gives 0
// and does not throw, unlike the checksum.
TEST_F(frmSessionTextTest, DelimiterGuess) {
  struct Case {
    const char* text;
    int32_t delimiter;
  } cases[] = {
      {"a\tb;c,d\n", 0}, {"\n\n a;b,c\n", 3}, {"a,b\n", 2}, {"a b\n", 1}, {"2000\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(T::GuessInitialDelimiter(Write("d.txt", c.text)), c.delimiter) << c.text;
  EXPECT_EQ(T::GuessInitialDelimiter(PathOf("none.txt")), 0);
  // Through gzip.
  const std::string gz = PathOf("d.gz");
  gzFile f = gzopen(gz.c_str(), "wb");
  gzputs(f, "Year;Rate\n2000;1\n");
  gzclose(f);
  EXPECT_EQ(T::GuessInitialDelimiter(gz), 3);
}

// The two answers are not opposites: a quoted "2000" or a value like -0.5 is taken for a header
// and still reads as a number. One field that is no number, such as Year, makes the second answer
// false.
TEST_F(frmSessionTextTest, HeaderGuessAndNumericHeaderNotice) {
  struct Case {
    const char* text;
    bool headers;
    bool numbers;
  } cases[] = {
      {"Year,Rate,SE\n2000,1,2\n", true, false},
      {"2000,1.5\n", false, true},
      {"\"2000\",1.5\n", true, true},
      {"-0.5,1e-3\n", true, true},
      {"Year,1e-3\n", true, false},
  };
  for (const Case& c : cases) {
    const std::string path = Write("h.csv", c.text);
    EXPECT_EQ(T::GuessColumnHeaders(path, 2), c.headers) << c.text;
    EXPECT_EQ(T::FirstLineReadsAsNumbers(path, 2), c.numbers) << c.text;
  }
}

// Regression: the guesses read the first line whole, so a small .gz whose
// first line is gigabytes long (or a file whose lines end in CR only) took
// minutes and gigabytes. The first lines are now read within fixed bounds.
TEST_F(frmSessionTextTest, LineBombIsReadWithinThePreviewBounds) {
  const std::string longLine = "Year," + std::string(3 * T::kPreviewLineBytes, 'x');
  const std::string gz = PathOf("bomb.txt.gz");
  {
    gzFile file = gzopen(gz.c_str(), "wb9");
    const std::string text = longLine + "\n2000,1\n";
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
  }
  std::string crOnly;
  while (crOnly.size() < 2 * static_cast<size_t>(T::kPreviewBytes)) crOnly += "2000;1;2\r";
  const std::string cr = Write("cr.txt", crOnly);
  for (const std::string& path : {gz, cr}) {
    SCOPED_TRACE(path);
    // The cut line ends the read: the gzip file has a further line "2000,1", yet one line comes
    // back, and skipping the header leaves nothing.
    const std::vector<std::string> lines = T::ReadDataLines(path, 100, false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), T::kPreviewLineBytes);
    EXPECT_EQ(T::FirstNonEmptyLine(path).size(), T::kPreviewLineBytes);
    EXPECT_TRUE(T::ReadDataLines(path, 100, true).empty());
  }
  // The first delimiter lies well before the cut, so the guess still works on the shortened line.
  EXPECT_EQ(T::GuessInitialDelimiter(gz), 2);
  EXPECT_EQ(T::GuessInitialDelimiter(cr), 3);
  // Many short lines stop once the read passes the byte bound.
  const std::string line1k = std::string(1023, '1') + "\n";
  std::string many;
  while (many.size() < 2 * static_cast<size_t>(T::kPreviewBytes)) many += line1k;
  const std::string manyPath = Write("many.txt", many);
  // Each line is 1024 bytes, and reading stops after the line that passes the limit. With a limit
  // of 4096, four lines would just reach it and a fifth would pass it, hence the + 1.
  EXPECT_EQ(T::ReadDataLines(manyPath, 1 << 30, false).size(), static_cast<size_t>(T::kPreviewBytes) / 1024 + 1);
  // A negative count still reads every line.
  EXPECT_EQ(T::ReadDataLines(manyPath, -1, false).size(), many.size() / 1024);
}

// Splitting leaves the quotes in the field and keeps empty fields; removing quotes is a separate
// step that needs a pair, so a lone quote stays.
TEST(frmSessionText, SplitKeepsQuotedFields) {
  const auto fields = T::SplitFields("a,\"b,c\",,d", ',');
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], "\"b,c\"");
  EXPECT_EQ(T::Unquote(fields[1]), "b,c");
  EXPECT_EQ(fields[2], "");
  EXPECT_EQ(T::Unquote("\""), "\"");
}

// The thousands separator is passed before the decimal one, and swapping them reads "1.234,5" as
// 1234.5. Outer spaces are accepted, trailing letters are not.
TEST(frmSessionText, NumberRuleTakesTheWholeText) {
  EXPECT_FALSE(T::IsValidNumber("1a", ',', '.'));
  EXPECT_FALSE(T::IsValidNumber("", ',', '.'));
  EXPECT_FALSE(T::IsValidNumber("abc", ',', '.'));
  double v = 0;
  EXPECT_TRUE(T::IsValidNumber("1,234.5", ',', '.', &v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_TRUE(T::IsValidNumber("1.234,5", '.', ',', &v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_TRUE(T::IsValidNumber(" -0.25 ", ',', '.', &v));
  EXPECT_DOUBLE_EQ(v, -0.25);
}

TEST(frmSessionText, NumberTexts) {
  EXPECT_EQ(T::WithThousandsCommas(1000000), "1,000,000");
  EXPECT_EQ(T::WithThousandsCommas(100), "100");
  EXPECT_EQ(T::WithThousandsCommas(1234567), "1,234,567");
  EXPECT_EQ(T::WithThousandsCommas(-1234567), "-1,234,567");
  // Regression: the magnitude of INT64_MIN was taken by negation.
  EXPECT_EQ(T::WithThousandsCommas(INT64_MIN), "-9,223,372,036,854,775,808");
  EXPECT_EQ(T::WithoutTrailingZeros(0.05), "0.05");
  EXPECT_EQ(T::WithoutTrailingZeros(3.0), "3");
  EXPECT_EQ(T::WithoutTrailingZeros(0.0), "0");
  // The result is rounded at the tenth decimal, not cut: ...45678 becomes ...4568.
  EXPECT_EQ(T::WithoutTrailingZeros(0.00012345678), "0.0001234568");
}

TEST(frmSessionText, SpreadsheetNamesIgnoreCase) {
  EXPECT_TRUE(T::IsSpreadsheetName("DATA.XLSX"));
  EXPECT_TRUE(T::IsSpreadsheetName("/x/data.Xls"));
  EXPECT_FALSE(T::IsSpreadsheetName("data.xlsx.txt"));
  EXPECT_TRUE(T::IsGzipName("A.GZ"));
}

// The stored path is used when it exists; otherwise its last part, split at either kind of slash,
// is looked up in the session file's folder. The session file itself is not created here, as its
// folder is what counts. No match gives an empty string.
TEST_F(frmSessionTextTest, WindowsPathFoundBesideOwnFile) {
  const std::string data = Write("d.txt", "1\n");
  const std::string session = PathOf("s.kns");
  EXPECT_EQ(T::StoredFileName("C:\\x\\d.txt"), "d.txt");
  EXPECT_EQ(T::FindDataFile("C:\\x\\d.txt", session), data);
  EXPECT_EQ(T::FindDataFile("/elsewhere/d.txt", session), data);
  EXPECT_EQ(T::FindDataFile(data, "/nowhere/s.kns"), data);
  EXPECT_EQ(T::FindDataFile("C:\\x\\other.txt", session), "");
}

}  // namespace
