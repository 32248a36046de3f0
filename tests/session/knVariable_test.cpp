/*
 * Checks a variable made up of a name, a position and an optional format, both in memory and as a
 * binary record. The in-memory tests establish that a variable keeps its own copy of the format
 * and that labels are looked up according to the format's data type. The record tests compare
 * written bytes with hand-built ones and read records back, where the version number passed to
 * Read decides how the bytes are decoded. Most of them share one three-line format, in which
 * values and line indexes differ.
 */
#include "session/knVariable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"
#include "support/RecordBytes.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::Bytes;

// Lines 1 = "One", 2 = "Two", 5 = "Five", data type as given.
KnFormat SexFormat(char type = 'I') {
  KnFormat f;
  f.SetDataType(type);
  f.SetWholeFormat("1=One\n2=Two\n5=Five\n", true);
  return f;
}

std::string WholeText(const KnFormat& f) {
  KnString text;
  f.GetWholeFormat(text);
  // The result is converted to std::string as it is returned, so it stays valid after the local
  // KnString is gone.
  return text.GetCString();
}

// Ownership is tested by changing the source after each copy. The caller's format is cut to one
// line, yet the variable still has three; then the variable's own lines are deleted, and its
// copies still have three. A shared pointer to the format would fail one of these steps.
TEST(knVariable, ConstructionCopiesTheFormatAndTheVariableOwnsItsCopy) {
  KnFormat format = SexFormat();
  knVariable v("Sex", 3, &format);
  format.SetWholeFormat("9=Nine\n", true);
  // This has to hold before the next line, as GetFormat raises an exception when there is no
  // format.
  ASSERT_TRUE(v.HasFormat());
  EXPECT_EQ(v.GetFormat()->GetNumLines(), 3);

  knVariable copy(v);
  knVariable assigned;
  assigned = v;
  v.GetFormat()->DeleteAllLines();
  EXPECT_EQ(copy.GetFormat()->GetNumLines(), 3);
  EXPECT_EQ(assigned.GetFormat()->GetNumLines(), 3);
  // Assigning a variable to itself must not free the format it is about to copy.
  assigned = assigned;
  EXPECT_EQ(assigned.GetFormat()->GetNumLines(), 3);
  EXPECT_STREQ(assigned.GetName(), "Sex");
  EXPECT_EQ(assigned.GetPosition(), 3);
}

TEST(knVariable, EqualityNeedsEqualNamesPositionsAndFormats) {
  const KnFormat format = SexFormat();
  const knVariable base("Sex", 2, &format);
  KnFormat other = SexFormat();
  other.SetWholeFormat("1=One\n", true);
  // Each row differs from the base in one respect. The name row shows that case matters, and the
  // last row has a format on both sides that differs only in its lines.
  struct Case {
    const char* what;
    knVariable v;
    bool equal;
  } cases[] = {
      {"copy", knVariable("Sex", 2, &format), true},
      {"name", knVariable("sex", 2, &format), false},
      {"position", knVariable("Sex", 3, &format), false},
      {"no format", knVariable("Sex", 2, nullptr), false},
      {"other format", knVariable("Sex", 2, &other), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(base == c.v, c.equal);
    // The comparison is repeated with the sides swapped, which matters for the row without a
    // format: a missing format has to be handled on the left as well as on the right.
    EXPECT_EQ(c.v == base, c.equal);
  }
  EXPECT_TRUE(knVariable("Year", 1, nullptr) == knVariable("Year", 1, nullptr));
}

// ClearFormat and SetFormat with null remove only the format, while Clear also empties the name
// and sets the position to -1.
TEST(knVariable, ClearFreeAndSetFormat) {
  const KnFormat format = SexFormat();
  knVariable v("Sex", 2, &format);
  v.ClearFormat();
  EXPECT_FALSE(v.HasFormat());
  EXPECT_STREQ(v.GetName(), "Sex");
  v.SetFormat(&format);
  EXPECT_TRUE(v.HasFormat());
  v.SetFormat(nullptr);
  EXPECT_FALSE(v.HasFormat());
  v.SetFormat(&format);
  v.Clear();
  EXPECT_FALSE(v.HasFormat());
  EXPECT_STREQ(v.GetName(), "");
  EXPECT_EQ(v.GetPosition(), -1);
}

// Regression: SetFormat deleted the current format before copying the given
// one, so handing a variable its own format read freed memory.
TEST(knVariable, SetFormatWithItsOwnFormatKeepsIt) {
  const KnFormat format = SexFormat();
  knVariable v("Sex", 2, &format);
  v.SetFormat(v.GetFormat());
  ASSERT_TRUE(v.HasFormat());
  // Comparing the whole text shows that the content survived, which HasFormat alone would not.
  EXPECT_EQ(WholeText(*v.GetFormat()), WholeText(format));
}

TEST(knVariable, GetFormatWithoutAFormatRaisesNamingTheVariable) {
  const knVariable v("Year", 1, nullptr);
  try {
    v.GetFormat();
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "No Format found for variable Year.");
    EXPECT_STREQ(e.GetSource(), "knVariable");
    EXPECT_NE(std::strstr(e.GetCallpath(), "GetFormat()"), nullptr);
  }
}

TEST(knVariable, GetLabelLooksTheValueUpOrTakesItAsTheLineIndex) {
  const KnFormat numeric = SexFormat('I');
  const KnFormat byIndex = SexFormat('A');
  const knVariable v("Sex", 2, &numeric);
  const knVariable a("Sex", 2, &byIndex);
  struct Case {
    const knVariable* var;
    int32_t value;
    bool asIndex;
    const char* expected;
  } cases[] = {{&v, 1, false, "One"}, {&v, 5, false, "Five"}, {&v, 5, true, "2"},
               {&a, 0, false, "One"}, {&a, 2, false, "Five"}, {&a, 1, true, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.asIndex ? " as index" : ""));
    // The old content makes sure that the label is replaced, not appended to. The returned pointer
    // and the KnString are both checked because callers may use either.
    KnString label = "old";
    EXPECT_STREQ(c.var->GetLabel(c.value, label, c.asIndex), c.expected);
    EXPECT_STREQ(label.GetCString(), c.expected);
  }
  // This overload does not search by value. Index 1 is the second line, "Two", whereas a search
  // for value 1 would give "One".
  EXPECT_STREQ(v.GetLabel(1).GetCString(), "Two");  // line index form
}

TEST(knVariable, GetLabelFailuresNameTheValueOrLine) {
  const KnFormat numeric = SexFormat('I');
  const KnFormat byIndex = SexFormat('A');
  const knVariable v("Sex", 2, &numeric);
  const knVariable a("Sex", 2, &byIndex);
  const knVariable none("Year", 1, nullptr);
  struct Case {
    const knVariable* var;
    int32_t value;
    const char* message;
  } cases[] = {
      {&none, 4, "Requesting label for value 4 of variable Year which has no format."},
      {&v, 3, "Requesting line -1 of format for variable Sex which has only 3 lines."},
      {&a, 3, "Requesting line 3 of format for variable Sex which has only 3 lines."},
      {&a, -1, "Requesting line -1 of format for variable Sex which has only 3 lines."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    KnString label;
    try {
      c.var->GetLabel(c.value, label);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), "knVariable");
    }
  }
  EXPECT_THROW(v.GetLabel(3), KnException);
}

// Gives the record tests a temporary directory and two helpers that go through real files: one
// returns the bytes a variable writes, the other builds a variable from given bytes and a version.
class knVariableRecord : public tktest::TempDir {
 protected:
  std::string Write(const knVariable& v) {
    const std::string path = PathOf("out.bin");
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    v.Write(&file);
    // The file is closed before its bytes are read back, so that output still held in a buffer is
    // not missed.
    file.Close();
    return tktest::ReadFileBytes(path);
  }
  knVariable Read(const std::string& bytes, double version) {
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    knVariable v;
    v.Read(&file, version);
    // The read position must be at the end of the data, which proves that decoding used up exactly
    // one record. A reader that skipped or misjudged a field could still return plausible values.
    // If Read raises an exception, this check is not reached.
    EXPECT_EQ(file.Tell64(), static_cast<int64_t>(bytes.size()));
    return v;
  }
};

TEST_F(knVariableRecord, AVariableWithoutAFormatIsNameThenPositionThenFalse) {
  const std::string bytes = Bytes().CStr("Year").I16(1).Byte(0).b;
  EXPECT_EQ(Write(knVariable("Year", 1, nullptr)), bytes);
  const knVariable read = Read(bytes, 5.4);
  EXPECT_STREQ(read.GetName(), "Year");
  EXPECT_EQ(read.GetPosition(), 1);
  EXPECT_FALSE(read.HasFormat());
}

TEST_F(knVariableRecord, AFormatIsStoredWithItsTypeLetterAndWholeText) {
  const KnFormat format = SexFormat('I');
  const knVariable v("Sex", 2, &format);
  const std::string text = WholeText(format);
  // The byte 1 says that a format follows; then come its type letter and its text. A record
  // without a format stops after a 0 in that place.
  const std::string bytes = Bytes().CStr("Sex").I16(2).Byte(1).Byte('I').CStr(text.c_str()).b;
  EXPECT_EQ(Write(v), bytes);
  const knVariable read = Read(bytes, 5.4);
  EXPECT_TRUE(read == v);
  EXPECT_EQ(read.GetFormat()->GetDataType(), 'I');
}

TEST_F(knVariableRecord, OlderRecordsDecodeByVersion) {
  // Before 4.32 there is no type byte and the format is numeric ("N").
  const knVariable v42 = Read(Bytes().CStr("Sex").I16(2).Byte(1).CStr("1=One\n2=Two\n").b, 4.2);
  ASSERT_TRUE(v42.HasFormat());
  EXPECT_EQ(v42.GetFormat()->GetDataType(), 'N');
  EXPECT_EQ(v42.GetFormat()->GetNumLines(), 2);

  // Before 4.8 each value line ended with "=" before the line break; the
  // "=" goes. From 4.8 on the text is taken unchanged. (A format that is not
  // "N" takes everything after the first "=" as its label.)
  const std::string stored = Bytes().CStr("Sex").I16(2).Byte(1).Byte('I').CStr("1=One=\n2=Two=\n").b;
  struct Case {
    // 4.79 and 4.8 lie on either side of the change, so a boundary moved or compared the wrong way
    // round would show up.
    double version;
    const char* label;
  } cases[] = {{4.5, "Two"}, {4.79, "Two"}, {4.8, "Two="}, {5.4, "Two="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const knVariable v = Read(stored, c.version);
    ASSERT_EQ(v.GetFormat()->GetNumLines(), 2);
    EXPECT_STREQ(v.GetFormat()->GetLabel(1).GetCString(), c.label);
  }

  // An empty text leaves the format without lines.
  const knVariable empty = Read(Bytes().CStr("Sex").I16(2).Byte(1).Byte('A').CStr("").b, 5.4);
  ASSERT_TRUE(empty.HasFormat());
  EXPECT_EQ(empty.GetFormat()->GetNumLines(), 0);
  EXPECT_EQ(empty.GetFormat()->GetDataType(), 'A');
}

TEST_F(knVariableRecord, ACutOffRecordRaisesTheCorruptFileException) {
  const KnFormat format = SexFormat('I');
  const std::string full = Write(knVariable("Sex", 2, &format));
  // Tries each length from an empty file up to one byte short of the full record, so the cut falls
  // inside and between all the fields. The full length is left out because it would read
  // successfully.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    try {
      Read(full.substr(0, cut), 5.4);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
      // The message must also name the file being read, which is the one the Read helper creates.
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "in.bin"), nullptr);
    }
  }
}

}  // namespace
