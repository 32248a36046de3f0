/*
 * Exercises an ordered collection of value groups: sorting, equality, lookup by value, resetting
 * and the binary record. Group() gives a group's three labels distinct texts, so fields that are
 * swapped or lost show up. Equality looks at the groups' labels and values alone, and the tests
 * use that both to ignore other changes and to compare a group list that was read back. The record
 * fixture pairs Sample() with hand-written SampleBytes(), then reads shortened and damaged copies
 * that must raise an exception.
 */
#include "session/knClusterFormat.h"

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

// The start and end labels derive from the label, so "5+" gives "5+ start" and "5+ end".
// SampleBytes() spells out these same texts.
knAdjustVarFormat Group(const char* label, std::initializer_list<int32_t> values) {
  knAdjustVarFormat g;
  g.label = label;
  g.startLabel = KnString(label) << " start";
  g.endLabel = KnString(label) << " end";
  for (int32_t v : values) g.values.AddElement(v);
  return g;
}

// Joins the labels in group order with single spaces, so one string comparison checks the whole
// order.
std::string Labels(const knClusterFormat& f) {
  std::string s;
  for (int32_t i = 0; i < f.GetNumFormats(); ++i) s += std::string(i ? " " : "") + f.GetFormat(i).label.GetCString();
  return s;
}

TEST(knClusterFormat, SortFormatsOrdersByFirstValueAndKeepsTies) {
  struct Case {
    std::initializer_list<int32_t> firsts;
    // Labels are given out in insertion order. For {5, 1, 5, 0} that is a=5, b=1, c=5, d=0, which
    // sorts to "d b a c": a stays before c because ties keep their order. The empty and
    // single-group cases cover the ends of the loop bounds.
    const char* expected;
  } cases[] = {{{10, 0, 5}, "b c a"}, {{5, 1, 5, 0}, "d b a c"}, {{}, ""}, {{3}, "a"}, {{2, 2, 2}, "a b c"}};
  for (const Case& c : cases) {
    knClusterFormat f;
    char label[2] = "a";
    for (int32_t first : c.firsts) {
      f.AddFormat(Group(label, {first, first + 1}));
      // The one-letter buffer is changed in place for the next group, so the expected orders hold
      // only if the group keeps its own copy of the text.
      ++label[0];
    }
    // Taken before sorting, so a failure message shows the order the groups had on input.
    SCOPED_TRACE(Labels(f));
    f.SortFormats();
    EXPECT_EQ(Labels(f), c.expected);
  }
}

TEST(knClusterFormat, SortFormatsSwapsWholeGroups) {
  knClusterFormat f;
  // Fills fields of different kinds, a list, a number and texts, because a sort that moved just
  // the label and values would leave the others attached to the wrong group.
  knAdjustVarFormat late = Group("late", {9, 10});
  late.minCount = 3.0;
  late.valueLabels.AddElement("nine");
  f.AddFormat(late);
  f.AddFormat(Group("early", {1}));
  f.SortFormats();
  const knAdjustVarFormat moved = f.GetFormat(1);
  EXPECT_STREQ(moved.label.GetCString(), "late");
  EXPECT_STREQ(moved.startLabel.GetCString(), "late start");
  EXPECT_EQ(moved.values.GetNumElements(), 2u);
  EXPECT_EQ(moved.minCount, 3.0);
  EXPECT_STREQ(moved.valueLabels[0].GetCString(), "nine");
}

TEST(knClusterFormat, EqualityComparesOnlyTheGroupsLabelsAndValues) {
  knClusterFormat a;
  a.AddFormat(Group("x", {1, 2}));
  a.AddFormat(Group("y", {3}));
  knClusterFormat b = a;
  b.name = "other";
  b.cohortIndex = 7;
  b.auxValue = 4;
  // Works on a copy of the group, changes fields that equality must ignore, and puts the copy back
  // below.
  knAdjustVarFormat g = b.GetFormat(0);
  g.valueLabels.AddElement("ignored");
  g.meanCount = 12.0;
  g.isCompressed = true;
  b.RemoveFormat(0);
  b.formats.AddElement(g);
  // The changed group was appended behind "y". Its first value 1 is lower than 3, so sorting
  // returns it to the front; equality goes by position and would fail without this.
  b.SortFormats();
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);

  struct Change {
    const char* what;
    void (*apply)(knAdjustVarFormat&);
  } changes[] = {
      {"label", [](knAdjustVarFormat& x) { x.label = "z"; }},
      {"start label", [](knAdjustVarFormat& x) { x.startLabel = "z"; }},
      {"end label", [](knAdjustVarFormat& x) { x.endLabel = "z"; }},
      {"value", [](knAdjustVarFormat& x) { x.values.PutElement(9, 1); }},
      {"value count", [](knAdjustVarFormat& x) { x.values.AddElement(4); }},
  };
  // Each change starts from a fresh copy of a, so exactly one difference is present at a time and
  // the traced name says which field was not compared.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    knClusterFormat d = a;
    c.apply(d.formats[0]);
    EXPECT_TRUE(a != d);
  }
  // Dropping the last group leaves the remaining one equal to its counterpart, so this fails
  // unless the number of groups is compared too.
  knClusterFormat shorter = a;
  shorter.RemoveFormat(1);
  EXPECT_TRUE(a != shorter);
}

TEST(knClusterFormat, FindFormatIndexGivesTheFirstGroupHoldingTheValue) {
  knClusterFormat f;
  f.AddFormat(Group("a", {0, 1, 2}));
  f.AddFormat(Group("b", {3, 4}));
  f.AddFormat(Group("c", {4, 5}));
  EXPECT_EQ(f.FindFormatIndex(0), 0);
  // Value 4 is in both "b" and "c"; the search goes by group order and returns the lower index, 1.
  EXPECT_EQ(f.FindFormatIndex(4), 1);
  EXPECT_EQ(f.FindFormatIndex(5), 2);
  // -1 means that no group holds the value, and ContainsValue gives false in that case.
  EXPECT_EQ(f.FindFormatIndex(6), -1);
  EXPECT_TRUE(f.ContainsValue(3));
  EXPECT_FALSE(f.ContainsValue(-1));
}

TEST(knClusterFormat, ClearEmptiesEverythingAndResetValuesOnlyTheIndexAndAux) {
  knClusterFormat f;
  f.cohortIndex = 3;
  f.auxValue = 8;
  f.name = "mine";
  f.AddFormat(Group("a", {1}));
  // The reset is applied to a copy, so the same filled object can then be used to test Clear.
  knClusterFormat reset = f;
  reset.ResetValues();
  EXPECT_EQ(reset.cohortIndex, -1);
  EXPECT_EQ(reset.auxValue, 0);
  EXPECT_EQ(reset.name, "mine");
  EXPECT_EQ(reset.GetNumFormats(), 1);
  f.Clear();
  EXPECT_EQ(f.cohortIndex, -1);
  EXPECT_EQ(f.auxValue, 0);
  EXPECT_TRUE(f.name.empty());
  EXPECT_EQ(f.GetNumFormats(), 0);
}

TEST(knClusterFormat, AnIndexOutsideTheGroupsRaisesTheVectorRangeError) {
  knClusterFormat f;
  f.AddFormat(Group("a", {1}));
  EXPECT_THROW(f.GetFormat(1), KnException);
  EXPECT_THROW(f.RemoveFormat(-1), KnException);
  // Neither failed call may alter the list, so the one group is still there.
  EXPECT_EQ(f.GetNumFormats(), 1);
}

class knClusterFormatRecord : public tktest::TempDir {
 protected:
  // Closes the file before reading the bytes back, so the returned string is the complete record.
  std::string Write(const knClusterFormat& f) {
    const std::string path = PathOf("out.bin");
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    f.Write(&file);
    file.Close();
    return tktest::ReadFileBytes(path);
  }
  void Read(const std::string& bytes, knClusterFormat& f) {
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    f.Read(&file);
  }
  // Sets several fields that the record does not hold, such as value labels, firstIndex and
  // meanCount. The layout comparison would fail if one of them were written.
  static knClusterFormat Sample() {
    knClusterFormat f;
    f.cohortIndex = 2;
    f.name = "Ages";
    f.auxValue = -5;
    knAdjustVarFormat g = Group("0-4", {0, 1});
    g.valueLabels.AddElement("not stored");
    g.firstIndex = 0;
    g.meanCount = 4.0;
    g.isNewFormat = true;
    f.AddFormat(g);
    f.AddFormat(Group("5+", {2}));
    return f;
  }
  // The order is cohort index, name, auxiliary value and group count, then for each group its
  // three labels, a value count and the values. The damaged-record test computes byte offsets from
  // this order, so a change here needs new offsets there.
  static std::string SampleBytes() {
    return Bytes()
        .I32(2).Str("Ages").I32(-5).I32(2)
        .Str("0-4").Str("0-4 start").Str("0-4 end").I32(2).I32(0).I32(1)
        .Str("5+").Str("5+ start").Str("5+ end").I32(1).I32(2)
        .b;
  }
};

TEST_F(knClusterFormatRecord, RoundTripsInTheStoredLayoutWithUnstoredFieldsAtDefaults) {
  EXPECT_EQ(Write(Sample()), SampleBytes());
  knClusterFormat read;
  // A group left from before would make the count 3 instead of 2 if Read did not empty the list
  // first.
  read.AddFormat(Group("stale", {9}));
  Read(SampleBytes(), read);
  EXPECT_EQ(read.cohortIndex, 2);
  EXPECT_EQ(read.name, "Ages");
  EXPECT_EQ(read.auxValue, -5);
  ASSERT_EQ(read.GetNumFormats(), 2);
  // This holds although the sample's value labels and meanCount differ, since equality skips them;
  // the checks below cover those fields separately.
  EXPECT_TRUE(read == Sample());
  const knAdjustVarFormat g = read.GetFormat(0);
  EXPECT_EQ(g.valueLabels.GetNumElements(), 0u);
  EXPECT_EQ(g.firstIndex, -1);
  EXPECT_EQ(g.lastIndex, -1);
  EXPECT_EQ(g.minCount, -1.0);
  EXPECT_EQ(g.maxCount, -1.0);
  EXPECT_EQ(g.meanCount, -1.0);
  EXPECT_FALSE(g.isCompressed);
  EXPECT_FALSE(g.isNewFormat);
}

TEST_F(knClusterFormatRecord, ARecordWithoutGroupsEmptiesTheFormats) {
  knClusterFormat empty;
  // A default object stores cohort index -1, an empty name and two zeros, so the unset index
  // survives a round trip as -1.
  EXPECT_EQ(Write(empty), Bytes().I32(-1).Str("").I32(0).I32(0).b);
  knClusterFormat read = Sample();
  Read(Bytes().I32(-1).Str("").I32(0).I32(0).b, read);
  EXPECT_EQ(read.GetNumFormats(), 0);
  EXPECT_EQ(read.cohortIndex, -1);
}

TEST_F(knClusterFormatRecord, ACutOffOrDamagedRecordRaisesTheCorruptFileException) {
  // Regression: reads past the end gave zeros and empty texts.
  const std::string full = SampleBytes();
  std::string damaged = full;
  // The group count follows the 4-byte index, the 5-byte name and the 4-byte auxiliary value, so
  // it starts at offset 13. With its lowest and highest bytes set to 0x7f the count 2 becomes
  // 0x7f00007f, or 2130706559. It is still positive, so a check for negative counts would not
  // catch it.
  damaged[4 + 5 + 4] = '\x7f';  // group count low byte
  damaged[4 + 5 + 4 + 3] = '\x7f';
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const std::string bytes = cut == full.size() ? damaged : full.substr(0, cut);
    SCOPED_TRACE(cut);
    knClusterFormat f;
    try {
      Read(bytes, f);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
      // The message also has to contain the file name, so a user can tell which file is
      // unreadable.
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "in.bin"), nullptr);
    }
  }
}

}  // namespace
