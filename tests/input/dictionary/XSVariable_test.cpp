/*
 * Pins down how a named variable with an optional format copies itself, looks up labels,
 * classifies its name and survives a trip through a binary file. The in-memory tests share a
 * two-line format in which 0 is Male and 1 is Female, and they compare the text of raised errors
 * through MessageOf. The file tests use a temporary directory: they write records with one
 * KnIO_File, close it, then read them back through a second one.
 */
#include "input/dictionary/XSVariable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

KnFormat SexFormat() {
  KnFormat format;
  format.AddLine("0", "Male", -1);
  format.AddLine("1", "Female", -1);
  return format;
}

using tktest::MessageOf;

TEST(XSVariable, CopiesOwnTheirFormat) {
  const KnFormat format = SexFormat();
  XSVariable original("Sex", &format);
  XSVariable copy(original);
  XSVariable assigned;
  assigned = original;
  // The source is emptied before any lookup, so the labels below must come from formats the two
  // copies hold themselves; a shared pointer would leave them with nothing.
  original.Clear();
  EXPECT_STREQ(original.GetName(), "");
  EXPECT_FALSE(original.HasFormat());
  KnString label;
  EXPECT_STREQ(copy.GetLabel(1, label), "Female");
  EXPECT_STREQ(assigned.GetLabel(0, label), "Male");
  assigned = assigned;  // self-assignment keeps the format
  EXPECT_TRUE(assigned.HasFormat());
}

TEST(XSVariable, LabelLookupFailures) {
  const KnFormat format = SexFormat();
  const XSVariable sex("Sex", &format);
  const XSVariable rate("Crude Rate", nullptr);
  KnString label;
  EXPECT_EQ(MessageOf([&] { sex.GetLabel(7, label); }), "Requesting label for value 7 and variable Sex format.");
  EXPECT_EQ(MessageOf([&] { rate.GetLabel(0, label); }), "No format exists for Crude Rate.");
  EXPECT_EQ(MessageOf([&] { rate.GetFormat(); }), "Variable \"Crude Rate\" does not have a format.");
}

TEST(XSVariable, CalculatedStatisticsDependOnTheSessionKind) {
  const struct {
    const char* name;
    int32_t sessionType;
    bool calculated;
  } cases[] = {
      {"Crude Rate", 0, true},     {"Standard Error/P-Value", 0, true}, {"Year", 0, false},
      {"crude rate", 0, false},    {"Row Percent", 4, true},             {"Crude Rate", 4, false},
      {"Died", 1, true},           {"Year of diagnosis", 2, true},       {"Known Alive", 7, true},
      {"Count", 7, true},
  };
  // The name is matched exactly and against the list of the given kind: "Crude Rate" counts for
  // kind 0 but not for 4, and lower-case "crude rate" fails even for 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.sessionType));
    EXPECT_EQ(XSVariable(c.name, nullptr).IsCalculatedVariable(c.sessionType), c.calculated);
  }
  for (const int32_t unknown : {3, 5, 6, 8, 11}) {
    SCOPED_TRACE(unknown);
    // "Count" is accepted for kind 7, so the error here comes from the kind and not from the name.
    EXPECT_EQ(MessageOf([&] { XSVariable("Count", nullptr).IsCalculatedVariable(unknown); }),
              "Session type is unknown. Dictionary is out of date.");
  }
}

class XSVariableFile : public tktest::TempDir {};

TEST_F(XSVariableFile, WriteAndReadKeepNameAndFormat) {
  const std::string path = PathOf("vars.bin");
  const KnFormat format = SexFormat();
  {
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite | KnIO_File::ModeBinary);
    XSVariable("Sex", &format).Write(&out);
    XSVariable("Rate", nullptr).Write(&out);
    out.Close();
  }
  KnIO_File in(path.c_str(), KnIO_File::ModeRead | KnIO_File::ModeBinary);
  XSVariable sex;
  XSVariable rate;
  // Both records come from one stream and have to be read in the order they were written.
  sex.Read(&in);
  rate.Read(&in);
  EXPECT_STREQ(sex.GetName(), "Sex");
  ASSERT_TRUE(sex.HasFormat());
  KnString label;
  EXPECT_STREQ(sex.GetLabel(1, label), "Female");
  EXPECT_STREQ(rate.GetName(), "Rate");
  EXPECT_FALSE(rate.HasFormat());
}

TEST_F(XSVariableFile, RecordCutShortIsACorruptFile) {
  const std::string path = PathOf("cut.bin");
  const KnFormat format = SexFormat();
  {
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite | KnIO_File::ModeBinary);
    XSVariable("Sex", &format).Write(&out);
    out.Close();
  }
  std::string bytes = tktest::ReadFileBytes(path);
  // Dropping six bytes damages the end of the lone record but leaves its start, so Read fails
  // partway through and not at the first byte.
  tktest::WriteFileBytes(path, bytes.substr(0, bytes.size() - 6));
  KnIO_File in(path.c_str(), KnIO_File::ModeRead | KnIO_File::ModeBinary);
  XSVariable variable("Kept", nullptr);
  const std::string message = MessageOf([&] { variable.Read(&in); });
  EXPECT_NE(message.find("Corrupt file"), std::string::npos) << message;
  EXPECT_STREQ(variable.GetName(), "Kept");  // nothing half-read
  EXPECT_FALSE(in.GetCheckedReads());        // the caller's setting comes back
  EXPECT_EQ(MessageOf([&] { variable.Read(nullptr); }), "Null pointer.");
}

}  // namespace
