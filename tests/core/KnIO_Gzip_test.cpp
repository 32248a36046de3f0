/*
 * Checks that the KN_gz functions deliver the same lines as KnIO_File does for the same text,
 * whether the file is compressed or plain. The fixture packs text with zlib itself, so the reader
 * is tested against independent output, and joins the pieces of long lines before comparing. A
 * second test saves a position and returns to it.
 */
#include "core/KnIO_Gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class KnIO_GzipTest : public tktest::TempDir {
 protected:
  // gzwrite reports uncompressed bytes, hence the comparison with the input size. gzclose must
  // succeed as well, because it writes out the remaining compressed data.
  void WriteGzip(const std::string& path, const std::string& bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    ASSERT_EQ(gzclose(f), Z_OK);
  }
  // Every piece KN_gzgets hands out, joined, split at "\n".
  std::vector<std::string> GzLines(const std::string& path, int bufferLength) {
    std::vector<std::string> lines;
    KnGzFile f = KN_gzopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return lines;
    std::vector<char> buffer(static_cast<size_t>(bufferLength));
    std::string current;
    while (KN_gzgets(f, buffer.data(), bufferLength) != nullptr) {
      current += buffer.data();
      // A piece without a line feed is part of a longer line and waits for the next one. The
      // emptiness test protects back() when a piece holds no text.
      if (!current.empty() && current.back() == '\n') {
        current.pop_back();
        lines.push_back(current);
        current.clear();
      }
    }
    if (!current.empty()) lines.push_back(current);
    EXPECT_NE(KN_gzeof(f), 0);
    EXPECT_EQ(KN_gzclose(f), Z_OK);
    return lines;
  }
};

TEST_F(KnIO_GzipTest, CrLfLinesReadLikeThePlainFileForAnyBufferLength) {
  const std::string text = "\xEF\xBB\xBF" "first,1\r\nsecond line,22\r\n\r\nlast,333";
  const std::string plain = PathOf("d.txt");
  const std::string packed = PathOf("d.txt.gz");
  tktest::WriteFileBytes(plain, text);
  WriteGzip(packed, text);

  std::vector<std::string> expected;
  KnIO_File f(plain.c_str(), 5);
  KnString line;
  // This loop yields exactly four lines because the text has no final line end, so reading
  // "last,333" sets end of file.
  while (!f.GetIsEOF()) {
    f.ReadLine(line);
    expected.push_back(line.GetCString());
  }
  ASSERT_EQ(expected, (std::vector<std::string>{"first,1", "second line,22", "", "last,333"}));
  // Small buffers cut at awkward places. With length 4, three characters fit beside the NUL: that
  // is the size of the byte-order mark, and "second line,22" plus its carriage return fills five
  // such pieces, leaving the line feed alone.
  for (int length : {4, 5, 8, 9, 256}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(GzLines(packed, length), expected);
    EXPECT_EQ(GzLines(plain, length), expected);  // plain files pass through
  }
}

TEST_F(KnIO_GzipTest, TellAndSeekReturnToALine) {
  const std::string packed = PathOf("p.gz");
  WriteGzip(packed, "a\r\nbb\r\nccc\r\n");
  KnGzFile f = KN_gzopen(packed.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[64];
  ASSERT_NE(KN_gzgets(f, buffer, sizeof buffer), nullptr);
  const int64_t second = KN_gztell(f);
  // Positions count uncompressed bytes with the carriage return included: "a\r\n" is 3, although
  // returned lines have the return removed. Callers must save this value and not add up line
  // lengths.
  EXPECT_EQ(second, 3);
  ASSERT_NE(KN_gzgets(f, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "bb\n");
  ASSERT_NE(KN_gzgets(f, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(KN_gzseek(f, second, SEEK_SET), second);
  ASSERT_NE(KN_gzgets(f, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "bb\n");
  KN_gzclose(f);
}

}  // namespace
