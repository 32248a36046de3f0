/*
 * Checks the reader that guards list counts in binary files: a count is accepted when that many
 * entries can still follow it. The reader works on the caller's open file, so both move the same
 * position, and it turns on the file's checked reads for as long as it lives.
 */
#include "session/knRecordReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knRecordReaderTest : public tktest::TempDir {
 protected:
  // A file holding an Int count followed by `tail` bytes.
  std::string FileWith(int32_t count, size_t tail) {
    // The count goes in as the machine's own four bytes, so tail is exactly what is left once it
    // has been read.
    std::string bytes(reinterpret_cast<const char*>(&count), 4);
    bytes.append(tail, 'x');
    const std::string path = PathOf("list.bin");
    tktest::WriteFileBytes(path, bytes);
    return path;
  }
};

TEST_F(knRecordReaderTest, ACountIsAcceptedExactlyWhenItsEntriesFitInTheRestOfTheFile) {
  // Three entries of 4 bytes need 12 and do not fit in 8. An entry size of 0 still counts as one
  // byte, so 7 fit in 7 but 8 do not. The last product, 0x7fffffff x 8, would wrap to -8 in 32
  // bits and seem to fit.
  struct Case {
    int32_t count;
    size_t tail;
    int32_t bytesPerEntry;
    bool fits;
  } cases[] = {{0, 0, 4, true},  {2, 8, 4, true},   {3, 8, 4, false}, {2, 7, 4, false},
               {-1, 8, 4, false}, {7, 7, 0, true},  {8, 7, 0, false}, {0x7fffffff, 8, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.bytesPerEntry << " in " << c.tail);
    KnIO_File file(FileWith(c.count, c.tail).c_str(), KnIO_File::ModeRead);
    knRecordReader reader(&file);
    if (c.fits) {
      EXPECT_EQ(reader.ReadCount(c.bytesPerEntry), c.count);
      EXPECT_EQ(file.Tell64(), 4);  // the position after the count is kept
    } else {
      try {
        reader.ReadCount(c.bytesPerEntry);
        ADD_FAILURE() << "no exception";
      } catch (const KnException& e) {
        EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr);
        EXPECT_NE(std::strstr(e.GetErrorMessage(), "list.bin"), nullptr);
      }
    }
  }
}

TEST_F(knRecordReaderTest, ChecksReadsWhileItLivesAndRestoresTheFilesSetting) {
  for (bool before : {false, true}) {
    SCOPED_TRACE(before);
    KnIO_File file(FileWith(1, 1).c_str(), KnIO_File::ModeRead);
    file.SetCheckedReads(before);
    {
      // The inner block ends the reader's life before the setting is compared with its earlier
      // value.
      knRecordReader reader(&file);
      EXPECT_TRUE(file.GetCheckedReads());
      file.ReadInt();
      EXPECT_THROW(file.ReadShort(), KnException);  // one byte left
    }
    EXPECT_EQ(file.GetCheckedReads(), before);
  }
}

TEST_F(knRecordReaderTest, LaterCountsOfOneRecordAreCheckedAgainstWhatIsLeftAfterThem) {
  // A count of 1 with its Int entry, then a count of 2 with room for exactly
  // two Int entries.
  std::string bytes;
  for (int32_t v : {1, 7, 2}) bytes.append(reinterpret_cast<const char*>(&v), 4);
  bytes.append(8, 'x');
  const std::string path = PathOf("two.bin");
  tktest::WriteFileBytes(path, bytes);
  // After the second count the position is 12 and 8 bytes are left: two entries of 4 fit, two of 5
  // need 10 and do not.
  for (int32_t bytesPerEntry : {4, 5}) {
    SCOPED_TRACE(bytesPerEntry);
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    knRecordReader reader(&file);
    EXPECT_EQ(reader.ReadCount(4), 1);
    EXPECT_EQ(file.ReadInt(), 7);
    if (bytesPerEntry == 4) {
      EXPECT_EQ(reader.ReadCount(bytesPerEntry), 2);
      EXPECT_EQ(file.Tell64(), 12);
    } else {
      EXPECT_THROW(reader.ReadCount(bytesPerEntry), KnException);
    }
  }
}

}  // namespace
