/*
 * Checks a pair of label lists, their suffix and their flag through indexed access, range errors
 * and the binary record. Sample() builds the object and SampleBytes() spells out its stored form
 * by hand, so writing is compared against a fixed layout instead of against the reader. The record
 * tests go through real files in a temporary directory, and the last one cuts the record at
 * successive lengths to show that a short read raises an exception.
 */
#include "session/knAdjGroupLabels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/RecordBytes.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::Bytes;

// Must stay in step with SampleBytes(), which lists the same values in stored order. The second
// and third entries differ between the start and end lists, so mixing the lists up shows in the
// tests.
knAdjGroupLabels Sample() {
  knAdjGroupLabels l;
  for (const char* s : {"00", "01", "05"}) l.PushBackStartGroupLabel(s);
  for (const char* s : {"00", "04", "09"}) l.PushBackEndGroupLabel(s);
  l.SetSuffixLabel(" years");
  l.SetHasAdjustGroupLabels(true);
  return l;
}

// The record holds a 32-bit count followed by the start labels, the same for the end labels, then
// the suffix and the flag. The two lists carry separate counts, so their lengths may differ.
std::string SampleBytes() {
  return Bytes().I32(3).Str("00").Str("01").Str("05").I32(3).Str("00").Str("04").Str("09").Str(" years").Bool(true).b;
}

TEST(knAdjGroupLabels, LabelsAreReadAndReplacedByIndex) {
  knAdjGroupLabels l = Sample();
  EXPECT_STREQ(l.GetStartGroupLabel(1).GetCString(), "01");
  EXPECT_STREQ(l.GetEndGroupLabel(2).GetCString(), "09");
  l.SetStartGroupLabel(1, "02");
  l.SetEndGroupLabel(0, "01");
  EXPECT_STREQ(l.GetStartGroupLabel(1).GetCString(), "02");
  EXPECT_STREQ(l.GetEndGroupLabel(0).GetCString(), "01");
  // Clear has to reset all four pieces of state; the suffix and the flag are checked as well
  // because emptying the two lists alone would leave them behind.
  l.Clear();
  EXPECT_EQ(l.GetNumStartGroupLabels(), 0);
  EXPECT_EQ(l.GetNumEndGroupLabels(), 0);
  EXPECT_TRUE(l.GetSuffixLabel().GetIsEmpty());
  EXPECT_FALSE(l.GetHasAdjustGroupLabels());
}

TEST(knAdjGroupLabels, AnIndexOutsideTheListNamesTheIndexAndTheCount) {
  knAdjGroupLabels l = Sample();
  // The extra end label makes the counts differ, 3 start against 4 end, so a message that quoted
  // the wrong list's count would not match.
  l.PushBackEndGroupLabel("10");
  struct Case {
    void (*call)(knAdjGroupLabels&);
    const char* message;
    const char* source;
    const char* callpath;  // empty: none expected
  } cases[] = {
      {[](knAdjGroupLabels& x) { x.GetStartGroupLabel(3); },
       "The Start Group Label you are trying to access 3 does not exist.  The number of By-Variables is 3",
       "GetStartGroupLabel()", "GetStartGroupLabel(int) of knAdjGroupLabels"},
      {[](knAdjGroupLabels& x) { x.GetEndGroupLabel(-1); },
       "The End Group Label you are trying to access -1 does not exist.  The number of By-Variables is 4",
       "GetEndGroupLabel()", "GetEndGroupLabel(int) of knAdjGroupLabels"},
      {[](knAdjGroupLabels& x) { x.SetStartGroupLabel(5, "x"); },
       "The Start Group Label you are trying to access 5 does not exist.  The number of By-Variables is 3", nullptr,
       ""},
      {[](knAdjGroupLabels& x) { x.SetEndGroupLabel(4, "x"); },
       "The End Group Label you are trying to access 4 does not exist.  The number of By-Variables is 4", nullptr, ""},
  };
  // The captureless lambdas convert to plain function pointers, which lets getters and setters
  // share one loop. A null source skips the source check, so the setter cases verify just the
  // message and the level.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call(l);
      // ADD_FAILURE records the problem and carries on, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_EQ(e.GetLevel(), KnException::Normal);
      if (c.source) {
        EXPECT_STREQ(e.GetSource(), c.source);
      }
      if (*c.callpath) {
        EXPECT_NE(std::strstr(e.GetCallpath(), c.callpath), nullptr) << e.GetCallpath();
      }
    }
  }
  EXPECT_STREQ(l.GetStartGroupLabel(2).GetCString(), "05");  // unchanged
}

class knAdjGroupLabelsRecord : public tktest::TempDir {
 protected:
  // KnIO_File is opened by path, so the bytes are first put on disk. The file object is local and
  // goes away on return or when Read throws.
  void Read(const std::string& bytes, knAdjGroupLabels& l) {
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    l.Read(&file);
  }
};

TEST_F(knAdjGroupLabelsRecord, RoundTripsInTheStoredLayoutAndClearsBeforeReading) {
  const std::string path = PathOf("out.bin");
  {
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    Sample().Write(&file);
    // Closed before the bytes are read back, so the comparison sees the complete record.
    file.Close();
  }
  EXPECT_EQ(tktest::ReadFileBytes(path), SampleBytes());
  knAdjGroupLabels read;
  // This leftover entry would make the start count 4 instead of 3 if Read appended to the existing
  // list.
  read.PushBackStartGroupLabel("stale");
  Read(SampleBytes(), read);
  ASSERT_EQ(read.GetNumStartGroupLabels(), 3);
  ASSERT_EQ(read.GetNumEndGroupLabels(), 3);
  EXPECT_STREQ(read.GetStartGroupLabel(0).GetCString(), "00");
  EXPECT_STREQ(read.GetEndGroupLabel(1).GetCString(), "04");
  EXPECT_STREQ(read.GetSuffixLabel().GetCString(), " years");
  EXPECT_TRUE(read.GetHasAdjustGroupLabels());

  // A record with zero counts must also empty a filled object: the three labels and the true flag
  // from Sample() have to disappear.
  knAdjGroupLabels cleared = Sample();
  Read(Bytes().I32(0).I32(0).Str("").Bool(false).b, cleared);
  EXPECT_EQ(cleared.GetNumStartGroupLabels(), 0);
  EXPECT_FALSE(cleared.GetHasAdjustGroupLabels());
}

TEST_F(knAdjGroupLabelsRecord, ACutOffSectionRaisesTheCorruptFileException) {
  const std::string full = SampleBytes();
  // Runs over each proper prefix, from no bytes at all to the record without its last byte, so the
  // cut falls inside counts, texts and the flag in turn. The full length is left out because it
  // would read successfully.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    knAdjGroupLabels l;
    try {
      Read(full.substr(0, cut), l);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
    }
  }
}

}  // namespace
