/*
 * Checks how a set of range settings is stored: a two-byte flag, then three lists, each with a
 * four-byte count before its values. The fixture's helpers go through real files, turning an
 * object into bytes and bytes into an object, so writing and reading can each be held against
 * bytes built by hand. Reading replaces the previous content completely, and a record that is too
 * short or has an impossible count must raise the corrupt-file error.
 */
#include "session/knAAPCRanges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/RecordBytes.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::Bytes;

class knAAPCRangesTest : public tktest::TempDir {
 protected:
  std::string WriteToBytes(const knAAPCRanges& ranges) {
    const std::string path = PathOf("ranges.bin");
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    ranges.Write(&file);
    file.Close();
    return tktest::ReadFileBytes(path);
  }
  // The object to read into is passed by value and returned, so a test can start from a filled one
  // without changing its own.
  knAAPCRanges ReadFromBytes(const std::string& bytes, knAAPCRanges ranges = knAAPCRanges()) {
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    ranges.Read(&file);
    return ranges;
  }
  // The length checks are fatal, so the loops never index past the shorter list. Fatal assertions
  // need a function that returns void, and they end only this helper, not the calling test.
  static void ExpectEqual(const knAAPCRanges& a, const knAAPCRanges& b) {
    EXPECT_EQ(a.GetFullRange(), b.GetFullRange());
    const auto la = a.GetLastObsVector(), lb = b.GetLastObsVector();
    ASSERT_EQ(la.GetNumElements(), lb.GetNumElements());
    for (uint32_t i = 0; i < la.GetNumElements(); ++i) EXPECT_EQ(la[i], lb[i]);
    const auto sa = a.GetStartRangeVector(), sb = b.GetStartRangeVector();
    ASSERT_EQ(sa.GetNumElements(), sb.GetNumElements());
    for (uint32_t i = 0; i < sa.GetNumElements(); ++i) EXPECT_EQ(sa[i], sb[i]);
    const auto ea = a.GetEndRangeVector(), eb = b.GetEndRangeVector();
    ASSERT_EQ(ea.GetNumElements(), eb.GetNumElements());
    for (uint32_t i = 0; i < ea.GetNumElements(); ++i) EXPECT_EQ(ea[i], eb[i]);
  }
  static knAAPCRanges Sample() {
    knAAPCRanges r;
    r.SetFullRange(true);
    KnVector<int32_t> last;
    last.AddElement(5);
    last.AddElement(10);
    r.SetLastObsVector(last);
    KnVector<double> starts, ends;
    starts.AddElement(2000.5);
    ends.AddElement(2010.0);
    ends.AddElement(2015.25);  // unequal lengths are stored as they are
    r.SetStartRange(starts);
    r.SetEndRange(ends);
    return r;
  }
  static std::string SampleBytes() {
    // The sample takes 46 bytes: 2 for the flag, 4 + 2*4 for the last observations, 4 + 8 for one
    // start and 4 + 2*8 for two ends.
    return Bytes().I16(1).I32(2).I32(5).I32(10).I32(1).F64(2000.5).I32(2).F64(2010.0).F64(2015.25).b;
  }
};

// Fourteen bytes are the flag and three zero counts, 2 + 3*4.
TEST_F(knAAPCRangesTest, ADefaultObjectWritesFourteenBytesAndReadsBackEqual) {
  const knAAPCRanges ranges;
  const std::string bytes = WriteToBytes(ranges);
  EXPECT_EQ(bytes, Bytes().I16(0).I32(0).I32(0).I32(0).b);
  ExpectEqual(ReadFromBytes(bytes), ranges);
}

// Each direction is compared with the fixed bytes. A round trip alone would miss a mistake made
// the same way in Write and Read.
TEST_F(knAAPCRangesTest, FilledRangesRoundTripInTheStoredLayout) {
  EXPECT_EQ(WriteToBytes(Sample()), SampleBytes());
  ExpectEqual(ReadFromBytes(SampleBytes()), Sample());
}

// A stored 2 comes back as true, and writing gives 1, so such a record does not keep its original
// bytes.
TEST_F(knAAPCRangesTest, AnyNonzeroStoredFlagReadsTrueAndIsWrittenAsOne) {
  const knAAPCRanges read = ReadFromBytes(Bytes().I16(2).I32(0).I32(0).I32(0).b);
  EXPECT_TRUE(read.GetFullRange());
  EXPECT_EQ(WriteToBytes(read), Bytes().I16(1).I32(0).I32(0).I32(0).b);
}

// The target starts out filled, so a list that was appended to or skipped when its count is 0
// would show as a difference.
TEST_F(knAAPCRangesTest, ReadingReplacesEveryList) {
  ExpectEqual(ReadFromBytes(Bytes().I16(0).I32(0).I32(0).I32(0).b, Sample()), knAAPCRanges());
}

TEST_F(knAAPCRangesTest, SettersReplaceTheLists) {
  knAAPCRanges r = Sample();
  KnVector<double> one;
  one.AddElement(1.0);
  r.SetStartRange(one);
  r.SetEndRange(one);
  EXPECT_EQ(r.GetStartRangeVector().GetNumElements(), 1u);
  EXPECT_EQ(r.GetEndRangeVector().GetNumElements(), 1u);
  knAAPCRanges copy(r);
  // Assigning an object to itself must not empty its lists before they are copied.
  copy = copy;
  ExpectEqual(copy, r);
}

TEST_F(knAAPCRangesTest, ACutOffRecordRaisesTheCorruptFileException) {
  // Regression: reads past the end gave zeros, so a cut-off record loaded.
  const std::string full = SampleBytes();
  // Tries each length from 0 to 45 bytes, which includes cuts that fall cleanly between two
  // fields, such as right after the flag.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    try {
      ReadFromBytes(full.substr(0, cut));
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "in.bin"), nullptr);
      EXPECT_NE(std::strstr(e.GetCallpath(), "Read(KnIO_File *pIO) of knAAPCRanges"), nullptr) << e.GetCallpath();
    }
  }
}

TEST_F(knAAPCRangesTest, AnImpossibleCountRaisesBeforeAnyAllocation) {
  // Regression: a damaged count drove a huge allocation.
  for (int32_t count : {-1, 3, 0x7fffffff}) {
    SCOPED_TRACE(count);
    try {
      // Only four bytes follow the first count. A count of 3 would need twelve, and 0x7fffffff
      // would need almost 8 GB, so the count has to be held against what the file still contains.
      ReadFromBytes(Bytes().I16(0).I32(count).I32(7).b);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
    }
  }
}

TEST_F(knAAPCRangesTest, TheFilesOwnReadModeIsRestored) {
  const std::string path = PathOf("in.bin");
  tktest::WriteFileBytes(path, SampleBytes());
  KnIO_File file(path.c_str(), KnIO_File::ModeRead);
  knAAPCRanges r;
  // After a successful read the checked mode must be off, so later reads through the same file
  // object behave as its owner expects.
  r.Read(&file);
  EXPECT_FALSE(file.GetCheckedReads());
}

}  // namespace
