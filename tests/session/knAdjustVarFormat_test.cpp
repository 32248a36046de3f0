/*
 * Tests how a list of value groupings is stored in two consecutive forms. The old form keeps the
 * first and last value plus the label, and the new form adds the exact values and the value
 * labels. The old list creates the entries and the new list then refines them by position, so both
 * writing and reading must handle the old form first. The fixture's helpers keep that order and
 * also check that reading ends exactly at the end of the data.
 */
#include "session/knAdjustVarFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/RecordBytes.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::Bytes;

// Sets just the label, the values and the optional value labels; the remaining fields keep their
// defaults, which the round-trip test relies on.
knAdjustVarFormat Format(const char* label, std::initializer_list<int32_t> values,
                         std::initializer_list<const char*> labels = {}) {
  knAdjustVarFormat f;
  f.label = label;
  for (int32_t v : values) f.values.AddElement(v);
  for (const char* l : labels) f.valueLabels.AddElement(l);
  return f;
}

// Flattens the values to one text, for example {1, 4, 7} to "1 4 7", so that a single comparison
// covers both count and order. An empty list gives an empty string.
std::string ValuesOf(const knAdjustVarFormat& f) {
  std::string s;
  for (int32_t v : f.values) s += (s.empty() ? "" : " ") + std::to_string(v);
  return s;
}

// The value -1 marks an index or count as unset, which keeps it apart from a real zero. Other
// tests rely on these defaults to recognise fields that are not stored.
TEST(knAdjustVarFormat, DefaultsMarkEverythingUnset) {
  const knAdjustVarFormat f;
  EXPECT_TRUE(f.label.GetIsEmpty());
  EXPECT_EQ(f.firstIndex, -1);
  EXPECT_EQ(f.lastIndex, -1);
  EXPECT_EQ(f.values.GetNumElements(), 0u);
  EXPECT_EQ(f.minCount, -1.0);
  EXPECT_EQ(f.maxCount, -1.0);
  EXPECT_EQ(f.meanCount, -1.0);
  EXPECT_FALSE(f.isCompressed);
  EXPECT_FALSE(f.isNewFormat);
}

class knAdjustVarFormatLists : public tktest::TempDir {
 protected:
  // With newForm false the output ends after the old list, which gives the tests data that holds
  // first and last values but no exact list.
  std::string WriteBoth(const KnVector<knAdjustVarFormat>& formats, bool newForm = true) {
    const std::string path = PathOf("out.bin");
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    knAdjustVarFormat::WriteListOldForm(&file, formats);
    if (newForm) knAdjustVarFormat::WriteListNewForm(&file, formats);
    file.Close();
    return tktest::ReadFileBytes(path);
  }
  // The formats vector starts empty, so the entries in the result come from the old list; the new
  // list can then only fill in entries that exist.
  KnVector<knAdjustVarFormat> ReadBoth(const std::string& bytes, bool newForm) {
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    KnVector<knAdjustVarFormat> formats;
    knAdjustVarFormat::ReadListOldForm(&file, formats);
    if (newForm) knAdjustVarFormat::ReadListNewForm(&file, formats);
    // The position must equal the byte count. Without this check a reader that stopped early, or
    // skipped the surplus entries of the new list, could still return the right formats.
    EXPECT_EQ(file.Tell64(), static_cast<int64_t>(bytes.size()));
    return formats;
  }
};

TEST_F(knAdjustVarFormatLists, TheOldFormStoresTheFirstAndLastValueAndTheNewFormTheWholeList) {
  KnVector<knAdjustVarFormat> formats;
  formats.AddElement(Format("3-6", {3, 4, 5, 6}, {"3", "4", "5", "6"}));
  // The gaps in 1, 4, 7 are what the old form cannot express, so this entry tells the two forms
  // apart, while 3 to 6 survives either way.
  formats.AddElement(Format("odd", {1, 4, 7}));
  // The old list uses 16-bit numbers: a count, then first, last and label for each entry. The new
  // list uses 32-bit numbers: a count, then for each entry the value count, the values, the label
  // count and the labels. Entry "odd" has no value labels, so its part ends in a zero count.
  const std::string expected = Bytes()
                                   .I16(2).I16(3).I16(6).Str("3-6").I16(1).I16(7).Str("odd")
                                   .I32(2)
                                   .I32(4).I32(3).I32(4).I32(5).I32(6).I32(4).Str("3").Str("4").Str("5").Str("6")
                                   .I32(3).I32(1).I32(4).I32(7).I32(0)
                                   .b;
  EXPECT_EQ(WriteBoth(formats), expected);

  const KnVector<knAdjustVarFormat> oldOnly = ReadBoth(WriteBoth(formats, false), false);
  ASSERT_EQ(oldOnly.GetNumElements(), 2u);
  EXPECT_EQ(ValuesOf(oldOnly[0]), "3 4 5 6");
  // First 1 and last 7 are expanded to the full run, so 2, 3, 5 and 6 appear although they were
  // not in the original group.
  EXPECT_EQ(ValuesOf(oldOnly[1]), "1 2 3 4 5 6 7");
  EXPECT_STREQ(oldOnly[1].label.GetCString(), "odd");

  const KnVector<knAdjustVarFormat> both = ReadBoth(expected, true);
  ASSERT_EQ(both.GetNumElements(), 2u);
  EXPECT_EQ(ValuesOf(both[0]), "3 4 5 6");
  // The new list replaces the expanded run 1 to 7 with the exact values; adding to it would leave
  // the old values in place.
  EXPECT_EQ(ValuesOf(both[1]), "1 4 7");
  ASSERT_EQ(both[0].valueLabels.GetNumElements(), 4u);
  EXPECT_STREQ(both[0].valueLabels[3].GetCString(), "6");
  EXPECT_EQ(both[0].firstIndex, -1);
  EXPECT_EQ(both[0].minCount, -1.0);
}

// First 5 and last 2 describe an empty run. The entry itself is kept with its label, so the
// positions of later entries, which the new list depends on, do not shift.
TEST_F(knAdjustVarFormatLists, AnOldEntryWithFirstAboveLastHasNoValues) {
  const KnVector<knAdjustVarFormat> formats = ReadBoth(Bytes().I16(1).I16(5).I16(2).Str("odd").b, false);
  ASSERT_EQ(formats.GetNumElements(), 1u);
  EXPECT_EQ(formats[0].values.GetNumElements(), 0u);
  EXPECT_STREQ(formats[0].label.GetCString(), "odd");
}

// With no values there is no first or last element to take, so the writer must neither fail nor
// store a range that expands to something on reading.
TEST_F(knAdjustVarFormatLists, AFormatWithoutValuesComesBackWithoutValues) {
  KnVector<knAdjustVarFormat> formats;
  formats.AddElement(Format("empty", {}));
  const KnVector<knAdjustVarFormat> read = ReadBoth(WriteBoth(formats, false), false);
  ASSERT_EQ(read.GetNumElements(), 1u);
  EXPECT_EQ(read[0].values.GetNumElements(), 0u);
}

TEST_F(knAdjustVarFormatLists, ANewEntryWithoutAMatchingFormatIsReadAndDropped) {
  // The old list has one entry, covering 0 to 1. The new list has two: value 9 without labels,
  // then values 5 and 6 with label "x". The second has no partner and must still be consumed to
  // keep the file position right.
  const std::string bytes = Bytes()
                                .I16(1).I16(0).I16(1).Str("a")
                                .I32(2).I32(1).I32(9).I32(0).I32(2).I32(5).I32(6).I32(1).Str("x")
                                .b;
  const KnVector<knAdjustVarFormat> formats = ReadBoth(bytes, true);  // also checks the whole file was read
  ASSERT_EQ(formats.GetNumElements(), 1u);
  EXPECT_EQ(ValuesOf(formats[0]), "9");
}

TEST_F(knAdjustVarFormatLists, ACutOffOrDamagedListRaisesTheCorruptFileException) {
  KnVector<knAdjustVarFormat> formats;
  formats.AddElement(Format("3-6", {3, 6}, {"a"}));
  const std::string full = WriteBoth(formats);
  std::string damaged = full;
  damaged[2 + 6 + 4 + 3] = '\x40';  // high byte of the first value count
  // The final pass, where cut equals the full size, uses the damaged copy at its full length; the
  // earlier passes use shortened copies of the intact data.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, cut == full.size() ? damaged : full.substr(0, cut));
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    KnVector<knAdjustVarFormat> read;
    try {
      // Short cuts throw here, while cuts behind the old list get past this call and must throw in
      // the next one. One try block covers both.
      knAdjustVarFormat::ReadListOldForm(&file, read);
      knAdjustVarFormat::ReadListNewForm(&file, read);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
    }
  }
}

}  // namespace
