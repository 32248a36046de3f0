/*
 * Checks how a format line turns a value text such as "1-<5" into ranges and tests values against
 * them. The text is parsed when the line is built or its value is set, under a one-letter data
 * type that decides how the bounds are read. Ranges can also be added or removed directly, and
 * Init() clears value and label without touching them. Failures are recognised by their call path,
 * which grows from the failing function outwards.
 */
#include "core/KnFormatLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/KnException.h"

namespace {

// Copies the text out, so the result does not depend on how long the KnString lives.
std::string Str(const KnString& s) { return s.GetCString(); }

// Comparing the whole list checks the number of ranges, their order and their kinds at once.
std::vector<int32_t> Kinds(const KnFormatLine& line) {
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < line.GetNumRanges(); ++i) kinds.push_back(line.GetRange(i)->GetRangeType());
  return kinds;
}

// A "<" excludes the end it stands beside: before the high value it gives kind 2, after the low
// one kind 3, on both sides kind 4. Text without a dash is a single value, kind 0. A dash at the
// very start gives kind -1, so "-3" is not read as minus three. Quotes keep the comma and the dash
// inside them from splitting the text.
TEST(KnFormatLine, ValueTextsParseIntoRangesOfTheseKinds) {
  struct Case {
    const char* value;
    char type;
    std::vector<int32_t> kinds;
  };
  const std::vector<Case> cases = {
      {"1-5", 'I', {1}},
      {"1-<5", 'I', {2}},
      {"1<-5", 'I', {3}},
      {"1<-<5", 'I', {4}},
      {"7", 'I', {0}},
      {"", 'N', {0}},
      {"a,b,c", 'A', {0, 0, 0}},  // the whole text, "b,c" and "c"
      {"a,", 'A', {0}},           // a final comma starts no item
      {"\"x,y-z\"", 'A', {0}},
      {"-3", 'I', {-1}},           // no value is in it
      {"1-", 'I', {1}},            // an empty high end is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const KnFormatLine line(c.value, "label", c.type);
    EXPECT_EQ(Kinds(line), c.kinds);
  }
}

// A comma starts a new item but does not end the one before it, so "a" and "b" on their own match
// nothing.
TEST(KnFormatLine, EveryItemRunsToTheEndOfTheText) {
  const KnFormatLine line("a,b,c", "abc", 'A');
  const char* members[] = {"a,b,c", "b,c", "c"};
  for (const char* m : members) EXPECT_TRUE(line.GetIsInFormatLine(m, 'A', true, true, true)) << m;
  EXPECT_FALSE(line.GetIsInFormatLine("a", 'A', true, true, true));
  EXPECT_FALSE(line.GetIsInFormatLine("b", 'A', true, true, true));
}

// A probe is passed as an untyped pointer and read by its letter, so the variable must have the
// matching type: int16_t for S, uint16_t for U, int32_t for I, uint32_t for W and double for N. A
// wrong letter would read the wrong number of bytes.
TEST(KnFormatLine, MembershipOfBinaryValuesPerType) {
  const int16_t s = -7;
  const uint16_t u = 65535;
  const uint32_t w = 4294967295u;
  const double n = 2.5;
  const int32_t i = 0;
  struct Case {
    const char* value;
    char type;
    const void* probe;
    bool member;
  };
  const std::vector<Case> cases = {
      {"-7", 'S', &s, false},  // a leading dash holds nothing
      {"0-65535", 'U', &u, true},
      {"0-<65535", 'U', &u, false},
      {"4294967295", 'W', &w, true},
      {"2-<3", 'N', &n, true},
      {"2<-<2.5", 'N', &n, false},
      {"", 'I', &i, false},  // the blank long is -2147483648
      {"1-", 'I', &i, false},  // 1 to 0 holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const KnFormatLine line(c.value, "", c.type);
    EXPECT_EQ(line.GetIsInFormatLine(c.probe, c.type, false, false, true), c.member);
  }
  EXPECT_FALSE(KnFormatLine("1", "", 'I').GetIsInFormatLine(nullptr, 'I', true, true, true));
}

TEST(KnFormatLine, NullValueIsNoMemberEvenWhenLeadingSpaceIsRefused) {
  // The leading-space test must not read through a null value.
  const KnFormatLine line("1", "", 'I');
  EXPECT_FALSE(line.GetIsInFormatLine(nullptr, 'I', true, false, true));
  EXPECT_FALSE(line.GetIsInFormatLine(nullptr, 'A', true, false, false));
}

// A letter given to SetValue() applies to that one parse: "10-20" becomes a range of longs that
// holds 15, though the line still reports 'A'. The next call without a letter goes back to 'A';
// read as a long, "abc" would raise.
TEST(KnFormatLine, SetValueWithALetterKeepsTheLinesOwnLetter) {
  KnFormatLine line(nullptr, nullptr, 'A');
  EXPECT_EQ(Str(line.GetValue()), "");
  EXPECT_EQ(line.GetNumRanges(), 1);  // the blank text
  line.SetValue("10-20", 'I');
  EXPECT_EQ(line.GetDataType(), 'A');
  const int32_t v = 15;
  EXPECT_TRUE(line.GetIsInFormatLine(&v, 'I', false, false, true));
  line.SetValue("abc");  // parsed with the line's own letter "A"
  EXPECT_TRUE(line.GetIsInFormatLine("abc", 'A', true, false, true));
}

// A unique value needs exactly one range, and that of kind 0. Two ranges, a single one of kind 1
// and an empty list all fail.
TEST(KnFormatLine, RangeAccessAndUniqueValue) {
  KnFormatLine line("3", "three", 'I');
  EXPECT_TRUE(line.GetIsUniqueValue());
  // An index outside the list gives null and does not raise, so callers have to check the result.
  EXPECT_EQ(line.GetRange(-1), nullptr);
  EXPECT_EQ(line.GetRange(1), nullptr);
  line.AddRange(KnFormatRange(int32_t{5}, int32_t{9}, 1));
  EXPECT_FALSE(line.GetIsUniqueValue());
  EXPECT_EQ(line.GetNumRanges(), 2);
  // Removing the first range moves the added one down to index 0.
  line.DeleteRange(0);
  EXPECT_EQ(line.GetRange(0)->GetRangeType(), 1);
  EXPECT_FALSE(line.GetIsUniqueValue());
  line.DeleteAllRanges();
  EXPECT_EQ(line.GetNumRanges(), 0);
  EXPECT_FALSE(line.GetIsUniqueValue());
}

// The line's letter and the display label do not count. asText carries the letter 'A', yet equals
// a because its ranges were parsed as longs. The case of the label and the open end in "1-<5" do
// count.
TEST(KnFormatLine, EqualityComparesValueLabelAndRangesOnly) {
  const KnFormatLine a("1-5", "low", 'I', "Low");
  const KnFormatLine shown("1-5", "low", 'I', "Other");
  KnFormatLine asText(nullptr, nullptr, 'A');
  asText.SetValue("1-5", 'I');
  asText.SetLabel("low");
  EXPECT_TRUE(a == shown);
  EXPECT_TRUE(a == asText);
  EXPECT_FALSE(a == KnFormatLine("1-5", "LOW", 'I'));
  EXPECT_FALSE(a == KnFormatLine("1-<5", "low", 'I'));
  KnFormatLine copy(a);
  // Self-assignment must not empty the line before reading from it. The display label is checked
  // separately because == ignores it.
  copy = copy;
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(Str(copy.GetDisplayLabel()), "Low");
}

// The range parsed from "1" stays after its text is gone, so Init() alone does not leave the line
// without ranges.
TEST(KnFormatLine, InitEmptiesValueAndLabelOnly) {
  KnFormatLine line("1", "one", 'I', "One");
  line.Init();
  EXPECT_EQ(Str(line.GetValue()), "");
  EXPECT_EQ(Str(line.GetLabel()), "");
  EXPECT_EQ(Str(line.GetDisplayLabel()), "One");
  EXPECT_EQ(line.GetNumRanges(), 1);
}

// The "item" row expects two entries because that form of CreateRange() relies on the one with two
// texts: the inner one raises and the outer one adds itself afterwards.
TEST(KnFormatLine, FactoriesRefuseUnknownLettersWithTheirCallPath) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* callpath;
  };
  const std::vector<Case> cases = {
      {"blank", [] { KnFormatLine::CreateBlankRange('Q'); }, "CreateBlankRange() of KnFormatLine"},
      {"two texts", [] { KnFormatLine::CreateRange("1", "2", 'Q', 1); }, "CreateRange(char *sLow) of KnFormatLine"},
      {"item", [] { KnFormatLine::CreateRange("1", 'Q'); },
       "CreateRange(char *sLow) of KnFormatLine\r\nCreateRange(char* sRange) of KnFormatLine"},
      {"membership",
       [] {
         KnFormatLine line("1", "", 'I');
         line.GetIsInFormatLine("1", 'Q', true, true, true);
       },
       "GetIsInFormatLine() of KnFormatLine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "Invalid character type");
      EXPECT_STREQ(e.GetSource(), "KnFormatLine");
      EXPECT_STREQ(e.GetCallpath(), c.callpath);
    }
  }
}

// Signed integers use their lowest value as the blank, unsigned ones 0, doubles -1e30 and texts
// the empty string. For the unsigned types a real 0 therefore counts as blank.
TEST(KnFormatLine, BlankRangesHoldTheBlankValueOfEachType) {
  const int16_t s = -32768;
  const uint16_t u = 0;
  const int32_t i = INT32_MIN;
  const uint32_t w = 0;
  const double n = -1e30;
  EXPECT_TRUE(KnFormatLine::CreateBlankRange('S')->GetIsInRange(s));
  EXPECT_TRUE(KnFormatLine::CreateBlankRange('U')->GetIsInRange(u));
  EXPECT_TRUE(KnFormatLine::CreateBlankRange('I')->GetIsInRange(i));
  EXPECT_TRUE(KnFormatLine::CreateBlankRange('W')->GetIsInRange(w));
  EXPECT_TRUE(KnFormatLine::CreateBlankRange('N')->GetIsInRange(n));
  EXPECT_TRUE(KnFormatLine::CreateBlankRange('A')->GetIsInRange("", true));
  EXPECT_FALSE(KnFormatLine::CreateBlankRange('A')->GetIsInRange("x", true));
}

TEST(KnFormatLine, ConstructorFailureCarriesItsCallPath) {
  try {
    KnFormatLine line("x", "label", 'I');
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "\"x\" is not a valid long");
    // Only this stretch of the path is looked for, so deeper calls may put their entries before
    // it. The three named here must follow one another without a gap.
    const std::string path = e.GetCallpath();
    EXPECT_NE(path.find("SetAllRanges() of KnFormatLine\r\nSetValue() of KnFormatLine\r\n"
                        "Constructor(const char *sValue, const char *sLabel, char cDataType) of KnFormatLine"),
              std::string::npos)
        << path;
  }
}

}  // namespace
