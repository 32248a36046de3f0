/*
 * Exercises a section of key and value lines: how its name is stored, how a raw line is split and
 * written back, and how lookups treat case, position and defaults. Sections are filled through
 * AddLine, which parses text, or SetString, which takes key and value apart, and are then read
 * back by key or by index. The text getters take a caller's KnString as their out argument, so one
 * buffer serves several reads in a row.
 */
#include "core/KnIniSection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnException.h"

namespace {

std::string Str(const KnString& s) { return s.GetCString(); }

TEST(KnIniSection, NamesAreStoredInBrackets) {
  EXPECT_STREQ(KnIniSection("Data").GetName(), "[Data]");
  EXPECT_STREQ(KnIniSection("[Data]").GetName(), "[Data]");
  // The opening bracket alone decides that the name is kept as it stands, so no closing one is
  // added.
  EXPECT_STREQ(KnIniSection("[Open").GetName(), "[Open");
  // A null name gives an empty one without brackets, whereas an empty string passed to SetName
  // raises.
  EXPECT_STREQ(KnIniSection(nullptr).GetName(), "");
  KnIniSection s("a");
  s.SetName("b");
  EXPECT_STREQ(s.GetName(), "[b]");
  EXPECT_THROW(s.SetName(""), KnException);  // first character tested
}

TEST(KnIniSection, AddLineSplitsAtTheFirstEqualsAndTrimsSpaces) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
    const char* written;
  };
  // Spaces around key and value are dropped but tabs stay. An empty value is written without its
  // equals sign, so "empty=" comes back as "empty", while an empty key keeps the sign.
  const std::vector<Case> cases = {
      {"Key = Value ", "Key", "Value", "Key=Value"},
      {"a=b=c", "a", "b=c", "a=b=c"},
      {"lonely", "lonely", "", "lonely"},
      {"tab=\tx\t", "tab", "\tx\t", "tab=\tx\t"},
      {"empty=", "empty", "", "empty"},
      {"=v", "", "v", "=v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    KnIniSection s("S");
    s.AddLine(c.line);
    ASSERT_EQ(s.GetNumLines(), 1);
    KnString out;
    EXPECT_EQ(Str(s.GetKeyByIndex(out, 0)), c.key);
    EXPECT_EQ(Str(s.GetValueByIndex(out, 0)), c.value);
    EXPECT_EQ(Str(s.GetLine(out, 0)), c.written);
  }
}

TEST(KnIniSection, RepeatedKeyKeepsFirstPositionWithLaterValueAndCase) {
  KnIniSection s("S");
  s.AddLine("Alpha=1");
  s.AddLine("beta=2");
  s.AddLine("ALPHA=3");
  ASSERT_EQ(s.GetNumLines(), 2);
  KnString out;
  // The match ignores case, and the later spelling replaces the stored key along with the value,
  // so slot 0 now reads ALPHA.
  EXPECT_EQ(Str(s.GetLine(out, 0)), "ALPHA=3");
  EXPECT_EQ(Str(s.GetLine(out, 1)), "beta=2");
  EXPECT_EQ(s.FindKey("alpha"), 0);
  EXPECT_EQ(s.FindKey("gamma"), -1);
  EXPECT_EQ(KnIniSection("E").FindKey("x"), -1);
}

TEST(KnIniSection, GetStringWithAndWithoutDefault) {
  KnIniSection s("S");
  s.SetString("spaced", "  v  ");
  s.SetString("empty", "");
  KnString out;
  EXPECT_EQ(Str(s.GetString(out, "SPACED")), "  v  ");
  // The overload with a default trims the stored spaces, the one without returns them untouched. A
  // key stored with an empty value counts as missing for the default.
  EXPECT_EQ(Str(s.GetString(out, "spaced", "d")), "v");
  EXPECT_EQ(Str(s.GetString(out, "empty", "d")), "d");
  EXPECT_EQ(Str(s.GetString(out, "missing", "d")), "d");
  EXPECT_EQ(Str(s.GetString(out, "missing")), "");
  // Two lines are stored, so 0 and 1 are valid; -1 and 2 lie just outside and give empty text
  // instead of an exception.
  for (int32_t index : {-1, 2}) {
    EXPECT_EQ(Str(s.GetKeyByIndex(out, index)), "");
    EXPECT_EQ(Str(s.GetValueByIndex(out, index)), "");
    EXPECT_EQ(Str(s.GetLine(out, index)), "");
  }
  s.ClearSection();
  EXPECT_EQ(s.GetNumLines(), 0);
  EXPECT_STREQ(s.GetName(), "[S]");
}

TEST(KnIniSection, GetBoolFollowsTheWordAndNumberTable) {
  struct Case {
    const char* value;  // null: key missing
    bool fallback;
    bool expected;
  };
  // The fallback decides only for an empty or missing value. Other text is false unless it is true
  // or yes in either case, or starts with a number equal to 1: "01", "+1" and "1x" pass, "2" does
  // not.
  const std::vector<Case> cases = {
      {"true", false, true}, {"TRUE", false, true}, {" Yes ", false, true}, {"yes", false, true},
      {"1", false, true},    {"01", false, true},   {"+1", false, true},   {"1x", false, true},
      {"no", true, false},   {"0", true, false},    {"2", true, false},    {"T", true, false},
      {"false", true, false}, {"", true, true},     {"", false, false},    {nullptr, true, true},
      {nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value ? c.value : "missing") + (c.fallback ? " default true" : " default false"));
    KnIniSection s("S");
    if (c.value != nullptr) s.SetString("flag", c.value);
    EXPECT_EQ(s.GetBool("flag", c.fallback), c.expected);
  }
}

}  // namespace
