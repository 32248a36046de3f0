/*
 * Checks how a format, a list of lines pairing a value text with a label and an optional display
 * label, turns a value or a label into the index of the first line that holds it. Tables of small
 * formats state the expected answers for ranges, blanks, case and conversion errors. Other tests
 * take the line-by-line scan as the reference for the indexed lookup, so a change to either must
 * keep both equal, down to the text of an exception. The rest covers editing lines, the
 * whole-format text, filling a format from sections, equality and copying. The tests build their
 * formats locally and share no state.
 */
#include "core/KnFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"
#include "core/KnIniSection.h"
#include "core/KnMalformedDataException.h"

namespace {

// Copying into a std::string makes EXPECT_EQ compare characters; two plain char pointers would be
// compared by address.
std::string Str(const KnString& s) { return s.GetCString(); }

// A format of the given type with one line per value text, labelled L0, L1...
KnFormat MakeFormat(char type, const std::vector<std::string>& values) {
  KnFormat f;
  // The type has to be set before the lines are added: AddLine parses the value text at once with
  // the type the format has then, and a later SetDataType does not parse it again. The index -1
  // appends, so the line labelled L0 has index 0, L1 has index 1 and so on.
  f.SetDataType(type);
  for (size_t i = 0; i < values.size(); ++i) f.AddLine(values[i].c_str(), ("L" + std::to_string(i)).c_str(), -1);
  return f;
}

TEST(KnFormat, NewFormatHasTypeIBothFlagsNoLinesAndNoName) {
  KnFormat f;
  EXPECT_EQ(f.GetDataType(), 'I');
  EXPECT_TRUE(f.GetIsCaseSensitive());
  EXPECT_TRUE(f.GetSecondFlag());
  EXPECT_EQ(f.GetNumLines(), 0);
  EXPECT_EQ(Str(f.GetName()), "");
}

// One row makes one format: values become its lines in order, and probe is looked up as text.
struct LookupCase {
  const char* name;
  char type;
  std::vector<std::string> values;
  const char* probe;
  int32_t expected;  // index of the line found, -1 for none
};

// The expected indexes are written out here, so this table also catches a mistake that the indexed
// lookup and the scan have in common, which the comparison tests further down cannot see.
TEST(KnFormat, GetIndexFromValueFollowsTheRangeRules) {
  // A "<" beside the dash takes the bound on its side out of the range: "1<-5" refuses 1 and keeps
  // 5, "1-<5" does the reverse. Text with a comma gives the whole text and the parts after the
  // commas as single values, so "a,b" holds "a,b" and "b" but not "a". A blank value stands for
  // the lowest value of its type, such as -2147483648 for a long, and not for zero. A value
  // starting with a dash holds nothing at all.
  const std::vector<LookupCase> cases = {
      {"closed range inside", 'I', {"1-5"}, "3", 0},
      {"closed range low end", 'I', {"1-5"}, "1", 0},
      {"closed range high end", 'I', {"1-5"}, "5", 0},
      {"closed range below", 'I', {"1-5"}, "0", -1},
      {"closed range above", 'I', {"1-5"}, "6", -1},
      {"open low end excludes low", 'I', {"1<-5"}, "1", -1},
      {"open low end keeps high", 'I', {"1<-5"}, "5", 0},
      {"open high end excludes high", 'I', {"1-<5"}, "5", -1},
      {"open high end keeps low", 'I', {"1-<5"}, "1", 0},
      {"both open excludes low", 'I', {"1<-<5"}, "1", -1},
      {"both open excludes high", 'I', {"1<-<5"}, "5", -1},
      {"both open inside", 'I', {"1<-<5"}, "4", 0},
      {"two-digit range low end", 'I', {"10-20"}, "10", 0},
      {"two-digit range high end", 'I', {"10-20"}, "20", 0},
      {"two-digit range below", 'I', {"10-20"}, "9", -1},
      {"text with comma is one value", 'A', {"a,b"}, "a,b", 0},
      {"text after the comma is a value", 'A', {"a,b"}, "b", 0},
      {"text before the comma is not", 'A', {"a,b"}, "a", -1},
      {"quoted text with dash is one value", 'A', {"\"1-5\""}, "1-5", 0},
      {"quoted text makes no range", 'A', {"\"1-5\""}, "3", -1},
      {"text range", 'A', {"b-d"}, "c", 0},
      {"text range excludes above", 'A', {"b-d"}, "e", -1},
      {"text compares case-sensitively", 'A', {"abc"}, "ABC", -1},
      {"blank long", 'I', {""}, "-2147483648", 0},
      {"blank long is no zero", 'I', {""}, "0", -1},
      {"blank short", 'S', {""}, "-32768", 0},
      {"blank unsigned short", 'U', {""}, "0", 0},
      {"blank unsigned long", 'W', {""}, "0", 0},
      {"blank double", 'N', {""}, "-1e30", 0},
      {"blank text", 'A', {""}, "", 0},
      {"leading dash holds no value", 'I', {"-3"}, "-3", -1},
      {"leading dash holds not the rest", 'I', {"-3"}, "3", -1},
      {"first line that holds the value wins", 'I', {"1-5", "3"}, "3", 0},
      {"later line found", 'I', {"1-2", "3"}, "3", 1},
      {"double range high end", 'N', {"0.5-1.5"}, "1.5", 0},
      {"double range just above", 'N', {"0.5-1.5"}, "1.50001", -1},
      {"double NaN is in no range", 'N', {"0-1"}, "nan", -1},
      {"double NaN equals no single value", 'N', {"nan"}, "nan", -1},
      {"unsigned long top", 'W', {"4000000000-4294967295"}, "4294967295", 0},
      {"short negative range", 'S', {"0-32767", "-5"}, "-5", -1},
      {"list of values after commas", 'A', {"x,y,z"}, "z", 0},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KnFormat f = MakeFormat(c.type, c.values);
    // The format is const here, so a lookup must stay callable on a format that may not be
    // changed.
    EXPECT_EQ(f.GetIndexFromValue(c.probe, true, true), c.expected);
  }
}

// What a value lookup gives: the line, or the whole exception (message,
// source, call path, and the type letter and text of a conversion error).
std::string Outcome(const KnFormat& f, bool indexed, const void* value, bool isText, bool spaces) {
  // Folding the result and the exception into one string lets a single EXPECT_EQ compare two
  // lookups, whether they return or throw. With isText false, value has to point at a binary value
  // of the format's own type.
  try {
    const int32_t line = indexed ? f.GetIndexFromValue(value, isText, spaces)
                                 : f.GetIndexFromValueByScan(value, isText, spaces);
    return "line " + std::to_string(line);
  } catch (const KnException& e) {
    // The call path is part of the comparison, so both lookups must report the same method names
    // when they fail, although they are different methods.
    std::string text = std::string("error ") + e.GetErrorMessage() + " | " + e.GetSource() + " | " + e.GetCallpath();
    // The cast gives null for any other exception, so only a conversion error adds its type and
    // text. The type letter appears as its character code, 73 for I.
    if (const auto* m = dynamic_cast<const KnMalformedDataException*>(&e))
      text += " | " + std::to_string(m->GetDataType()) + " " + m->GetData();
    return text;
  }
}

// Compares the indexed lookup with the line-by-line scan for every probe,
// as text with and without leading spaces permitted.
void ExpectLookupsAgree(const KnFormat& f, const std::vector<std::string>& probes) {
  for (const std::string& probe : probes) {
    // Whether a leading space is permitted can change the answer, as " 3" shows in a later test,
    // so both settings are compared.
    for (const bool spaces : {true, false}) {
      SCOPED_TRACE("probe \"" + probe + "\"" + (spaces ? "" : " without spaces"));
      EXPECT_EQ(Outcome(f, true, probe.c_str(), true, spaces), Outcome(f, false, probe.c_str(), true, spaces));
    }
  }
}

// A case-insensitive format of type A with these value texts.
KnFormat CaseInsensitiveTextFormat(const std::vector<std::string>& values) {
  KnIniSection section("[T]");
  KnIniSection cases("[Case]");
  // The key has no closing bracket because a format named "[T]" keeps the name "[T", and Read
  // looks up the flag under that name. With the key "[T]" the flag would not be found.
  cases.SetString("[T", "false");
  KnFormat f;
  // Read replaces the lines of the format, so the lines can only be added after it.
  f.Read(&section, 'A', &cases);
  for (size_t i = 0; i < values.size(); ++i) f.AddLine(values[i].c_str(), ("L" + std::to_string(i)).c_str(), -1);
  return f;
}

// The format is held by value, so a format used in the table is copied and the local it came from
// plays no further part.
struct AgreementCase {
  const char* name;
  KnFormat format;
  std::vector<std::string> probes;
};

TEST(KnFormat, IndexedLookupAgreesWithTheScan) {
  // Besides plain numbers the list has texts that a long refuses, such as "abc" and "1,2", so the
  // two lookups are also compared in how they fail.
  const std::vector<std::string> numbers = {"0",  "1",   "2",     "3",     "4",          "5",  "6",   "7",   "10",
                                            "11", "-1",  "-3",    " 3",    "+3",         "03", "3.0", "1.5", "abc",
                                            "",   "1,2", "70000", "-2147483648", "4294967295", "nan"};
  // SetDataType leaves the parsed ranges as they are, so the probe is now converted to a double
  // while the ranges still hold longs. Whatever comes of that mismatch, both lookups must give the
  // same result.
  KnFormat typeChangedToDouble = MakeFormat('I', {"1", "2-4"});
  typeChangedToDouble.SetDataType('N');
  // On a little-endian machine the long 49 is stored as the byte 49 and three zero bytes, which
  // read as text is "1" with its terminator. The changed format can therefore really find a line
  // for some of its text probes.
  KnFormat typeChangedToText = MakeFormat('I', {"49", "50-52"});  // the bytes of "1" and "2" to "4"
  typeChangedToText.SetDataType('A');
  KnFormat textReadAsLong = MakeFormat('A', {"1", "2"});
  textReadAsLong.SetDataType('I');
  KnFormat noRanges = MakeFormat('I', {"1", "2"});
  // The lines stay in the format and only lose what they match. The probe "abc" then shows whether
  // both lookups agree on converting a value when there is nothing to compare it with.
  noRanges.GetLine(0)->DeleteAllRanges();
  noRanges.GetLine(1)->DeleteAllRanges();
  KnFormat unknownType = MakeFormat('I', {"1"});
  // The unknown letter can only be set after the line is there, since AddLine refuses it with
  // "Invalid character type".
  unknownType.SetDataType('X');

  const std::vector<AgreementCase> cases = {
      {"single longs", MakeFormat('I', {"1", "2", "3", "10"}), numbers},
      {"repeated values: the first line wins", MakeFormat('I', {"5", "3", "5", "3"}), numbers},
      {"range before single values wins", MakeFormat('I', {"1-10", "5", "3"}), numbers},
      {"single value before a range wins", MakeFormat('I', {"5", "1-10", "3", "2-6"}), numbers},
      {"overlapping ranges", MakeFormat('I', {"4-7", "1-5", "6<-<11", "1<-3", "0-<2"}), numbers},
      {"blank and dash items", MakeFormat('I', {"-3", "", "3", "-5"}), numbers},
      {"shorts", MakeFormat('S', {"-32767", "32767", "", "1-3"}), {"-32768", "32767", "32768", "2", "0", "x"}},
      {"unsigned shorts", MakeFormat('U', {"65535", "", "7"}), {"65535", "65536", "0", "-1", "7", " 7"}},
      {"unsigned longs", MakeFormat('W', {"4294967295", "", "0-2"}), {"4294967295", "4294967296", "0", "1", "-1"}},
      {"doubles", MakeFormat('N', {"0.5", "-0", "1e300", "nan", "", "2-<3"}),
       {"0.5", "0", "-0", "0.0", "1e300", "nan", "-1e30", "2", "2.999", "3", "5e-1", ".5", "x", " 0.5"}},
      {"type changed to double", typeChangedToDouble, numbers},
      {"type changed to text", typeChangedToText, {"1", "2", "3", "5", "49", ""}},
      {"text read as long", textReadAsLong, numbers},
      {"lines without ranges convert nothing", noRanges, numbers},
      {"unknown type letter", unknownType, {"1", "x", " 1"}},
      {"no lines", MakeFormat('I', {}), {"1", "abc"}},
      {"only dash items still convert", MakeFormat('I', {"-3"}), {"3", "-3", "abc"}},
      {"texts", MakeFormat('A', {"abc", "ABC", "b-d", "x,y,z", "\"1-5\"", "", " abc", "abc"}),
       {"abc", "ABC", "Abc", "c", "C", "b", "d", "dd", "y", "z", "x", "x,y,z", "1-5", "", " abc", "abcd"}},
      {"texts ignoring case", CaseInsensitiveTextFormat({"abc", "ABC", "B-D", "x,Y,z", "", "Zeta", "zeta"}),
       {"abc", "ABC", "aBc", "c", "C", "bb", "y", "Y", "", "ZETA", "zet", "[", "_"}},
  };
  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectLookupsAgree(c.format, c.probes);
  }
}

TEST(KnFormat, IndexedLookupAgreesWithTheScanForBinaryValues) {
  const KnFormat longs = MakeFormat('I', {"7", "1-5", "", "3"});
  for (const int32_t v : {0, 3, 5, 6, 7, INT32_MIN}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Outcome(longs, true, &v, false, false), Outcome(longs, false, &v, false, false));
  }
  const KnFormat doubles = MakeFormat('N', {"0", "0.25-1", "nan"});
  // The values 0.0 and -0.0 are equal but differ in their bits, so an index that compared bytes
  // would part from the scan. NaN is unequal even to itself and must miss the line "nan"; it also
  // breaks any ordering that a sorted index relies on.
  for (const double v : {0.0, -0.0, 0.25, 1.0, 1.5, std::nan("")}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Outcome(doubles, true, &v, false, true), Outcome(doubles, false, &v, false, true));
  }
}

// Many formats mixing single values and ranges that overlap, built from a
// pool of items in a fixed mixed order, probed with every value around them.
TEST(KnFormat, IndexedLookupAgreesWithTheScanOnMixedFormats) {
  // Some items occur twice, such as "3" and "9", so that single values also repeat within a
  // format.
  const std::vector<std::string> pool = {"1",    "2",     "3",    "4",    "5",   "6",   "7",      "8",  "9",
                                         "1-3",  "2-<6",  "4<-8", "0<-<3", "7-9", "5-5", "",       "-4", "3",
                                         "9",    "6-<7",  "0",    "2",    "8<-9", "1-9", "-7"};
  std::vector<std::string> probes;
  for (int v = -2; v <= 11; ++v) probes.push_back(std::to_string(v));
  // This probe reaches a blank line in the long formats, where blank means the lowest long. In the
  // double formats a blank is -1e30, so there it must miss.
  probes.push_back("-2147483648");
  for (uint32_t seed = 0; seed < 200; ++seed) {
    std::vector<std::string> values;
    const uint32_t count = 1 + seed % 12;
    // The arithmetic picks from the 25 items without a random generator, so the seed in the trace
    // is enough to repeat a failure. Seed 1 asks for two items: 7919 % 25 is 19, giving "6-<7",
    // and (7919 + 4 * 31) % 25 is 18, giving "9". Adding, removing or moving a pool item changes
    // the formats of nearly all seeds.
    for (uint32_t j = 0; j < count; ++j) values.push_back(pool[(seed * 7919u + j * (seed % 5 + 3) * 31u) % pool.size()]);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Odd seeds make long formats and even seeds double formats, and the same probe texts are
    // valid for both.
    ExpectLookupsAgree(MakeFormat(seed % 2 ? 'I' : 'N', values), probes);
  }
}

// A format whose lines carry these labels (values 1, 2, ...).
KnFormat Labelled(const std::vector<std::string>& labels, bool caseSensitive) {
  KnIniSection section("[L]");
  KnIniSection cases("[Case]");
  // The label lookup takes its case rule from the format's flag, which is set here through Read.
  // The key again has no closing bracket, to match the name the format keeps.
  cases.SetString("[L", caseSensitive ? "true" : "false");
  KnFormat f;
  f.Read(&section, 'I', &cases);
  for (size_t i = 0; i < labels.size(); ++i) f.AddLine(std::to_string(i + 1).c_str(), labels[i].c_str(), -1);
  return f;
}

// Compares the indexed label lookup with the line-by-line scan for every
// probe and for the null label.
void ExpectLabelLookupsAgree(const KnFormat& f, const std::vector<std::string>& probes) {
  for (const std::string& probe : probes) {
    SCOPED_TRACE("label \"" + probe + "\"");
    EXPECT_EQ(f.GetIndexFromLabel(probe.c_str()), f.GetIndexFromLabelByScan(probe.c_str()));
  }
  // The null label is passed to both lookups without a try block, so an exception from either
  // fails the test.
  EXPECT_EQ(f.GetIndexFromLabel(nullptr), f.GetIndexFromLabelByScan(nullptr));
}

TEST(KnFormat, IndexedLabelLookupAgreesWithTheScan) {
  // The signs lie just outside the letters in ASCII. Folding case by switching bit 32 without
  // checking for a letter would make "[" (91) equal "{" (123) and "@" (64) equal "`" (96). The two
  // accented texts also differ by just that bit in their second byte, 0x89 against 0xa9.
  const std::vector<std::string> probes = {"Male", "MALE", "male", "mAlE", "Female", "Mal", "Male ", " Male", "",
                                           "M",    "m",    "1",    "=",    "\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9",
                                           "[",    "{",    "_",    "@",    "`", "Zz", "zZ", "x y", "X Y"};
  struct Case {
    const char* name;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"distinct labels", {"Male", "Female", "M", "1"}},
      {"repeated labels: the first line wins", {"Male", "Female", "Male", "Female"}},
      {"labels differing in case", {"male", "Male", "MALE", "Zz", "zZ"}},
      {"empty labels", {"", "Male", ""}},
      {"spaces and signs", {" Male", "Male ", "x y", "X Y", "=", "[", "{", "_", "@", "`"}},
      {"bytes beyond ASCII", {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"}},
      {"no lines", {}},
  };
  for (const Case& c : cases) {
    for (const bool caseSensitive : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (caseSensitive ? "" : ", ignoring case"));
      ExpectLabelLookupsAgree(Labelled(c.labels, caseSensitive), probes);
    }
  }
  // The answers themselves, for one format each way.
  const KnFormat sensitive = Labelled({"male", "Male", "MALE", "Male"}, true);
  EXPECT_EQ(sensitive.GetIndexFromLabel("Male"), 1);
  EXPECT_EQ(sensitive.GetIndexFromLabel("mALE"), -1);
  const KnFormat blind = Labelled({"male", "Male", "\xc3\xa9t\xc3\xa9"}, false);
  // With case ignored "MALE" fits both of the first two lines, so the first one counts although
  // neither is spelled that way.
  EXPECT_EQ(blind.GetIndexFromLabel("MALE"), 0);
  EXPECT_EQ(blind.GetIndexFromLabel("\xc3\x89t\xc3\xa9"), -1);  // case is ASCII only
}

// The lookups run between the changes on purpose: anything a format remembers from an earlier
// lookup is out of date after the next step, and using it would give a wrong index.
TEST(KnFormat, LookupsFollowEveryChangeOfTheLines) {
  KnFormat f = MakeFormat('I', {"1", "2", "3"});
  const std::vector<std::string> probes = {"1", "2", "3", "4", "5", "9"};
  const std::vector<std::string> labels = {"L0",    "L1",        "L2",   "again", "range", "first now",
                                           "nine",  "renamed",   "l0",   ""};
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ExpectLookupsAgree(f, probes);
    ExpectLabelLookupsAgree(f, labels);
  };
  check("built");
  f.AddLine("2", "again", -1);
  f.AddLine("4-9", "range", -1);
  check("appended");
  f.AddLine("3", "first now", 0);
  EXPECT_EQ(f.GetIndexFromValue("3", true, true), 0);
  check("inserted");
  f.RemoveLine(0);
  EXPECT_EQ(f.GetIndexFromValue("3", true, true), 2);
  check("removed");
  f.GetLine(0)->SetValue("5", 'I');
  EXPECT_EQ(f.GetIndexFromValue("5", true, true), 0);
  check("line changed");
  // This lookup shows that the new value left the label alone, and it makes sure the old label was
  // just found before it is changed.
  EXPECT_EQ(f.GetIndexFromLabel("L0"), 0);
  f.GetLine(0)->SetLabel("renamed");
  EXPECT_EQ(f.GetIndexFromLabel("L0"), -1);
  EXPECT_EQ(f.GetIndexFromLabel("renamed"), 0);
  check("label changed");
  // Only agreement with the scan is checked after this step, since the ranges were parsed as longs
  // and are now read as doubles.
  f.SetDataType('N');
  check("type changed");
  f.SetWholeFormat("9=nine\n", true);
  EXPECT_EQ(f.GetIndexFromValue("9", true, true), 0);
  EXPECT_EQ(f.GetIndexFromLabel("nine"), 0);
  check("replaced");
  // Assignment replaces lines and type together, so the format is a long one again and the line
  // "nine" must be gone from both lookups.
  f = MakeFormat('I', {"4", "5"});
  EXPECT_EQ(f.GetIndexFromValue("5", true, true), 1);
  EXPECT_EQ(f.GetIndexFromLabel("L1"), 1);
  check("assigned");
  const KnFormat copy(f);
  EXPECT_EQ(copy.GetIndexFromValue("5", true, true), 1);
  EXPECT_EQ(copy.GetIndexFromLabel("L1"), 1);
  f.DeleteAllLines();
  EXPECT_EQ(f.GetIndexFromValue("5", true, true), -1);
  EXPECT_EQ(f.GetIndexFromLabel("L1"), -1);

  KnIniSection section("[T]");
  section.AddLine("abc=x");
  KnIniSection cases("[Case]");
  cases.SetString("[T", "false");
  KnFormat text = MakeFormat('A', {"abc"});
  EXPECT_EQ(text.GetIndexFromValue("ABC", true, true), -1);
  // The line "abc" is the same before and after; just the case flag differs. A lookup that
  // remembered folded or unfolded text would miss the change in one of the two directions.
  text.Read(&section, 'A', &cases);
  EXPECT_EQ(text.GetIndexFromValue("ABC", true, true), 0);
  text.Read(&section, 'A');  // case-sensitive again
  EXPECT_EQ(text.GetIndexFromValue("ABC", true, true), -1);

  KnFormat blind = Labelled({"x"}, true);
  EXPECT_EQ(blind.GetIndexFromLabel("X"), -1);
  // The source has no lines, yet "x" is still found afterwards. Copy therefore takes over the flag
  // and leaves the lines already in the target.
  blind.Copy(Labelled({}, false));  // the case flag alone changes
  EXPECT_EQ(blind.GetIndexFromLabel("X"), 0);
}

TEST(KnFormat, ThreadsLookUpOneFormatTogether) {
  std::vector<std::string> values;
  // The 250 values each occur twice, on lines v and v + 250, so the right answer for v is always v
  // itself and any other index counts as wrong.
  for (int i = 0; i < 500; ++i) values.push_back(std::to_string(i % 250));
  // No lookup is made before the threads start, so work that a format puts off until its first
  // lookup is met by several threads at once.
  const KnFormat f = MakeFormat('I', values);
  // Each thread counts in its own element, which needs no lock. The counts are checked on the main
  // thread after the joins, and no test macros are used inside the threads.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  // Two threads look up values, two labels (L0 .. L499, each on its line).
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&f, &wrong, t] {
      // The loop goes past the last line on purpose: values from 250 to 299 and labels from L500
      // to L599 must give -1 while other threads are searching too.
      for (int v = 0; v < 600; ++v) {
        if (t % 2 == 0 && v < 300 && f.GetIndexFromValue(std::to_string(v).c_str(), true, true) != (v < 250 ? v : -1))
          ++wrong[t];
        if (t % 2 == 1 && f.GetIndexFromLabel(("L" + std::to_string(v)).c_str()) != (v < 500 ? v : -1)) ++wrong[t];
      }
    });
  // The join makes the counts safe to read, and destroying a std::thread that was not joined would
  // end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(KnFormat, LeadingSpaceOfANumericTextCountsOnlyWhenPermitted) {
  const KnFormat f = MakeFormat('I', {"1-5"});
  EXPECT_EQ(f.GetIndexFromValue(" 3", true, true), 0);
  // The refused space gives "no line" and not a conversion error.
  EXPECT_EQ(f.GetIndexFromValue(" 3", true, false), -1);
  const int32_t binary = 3;
  // A binary value has no spaces, so the last argument makes no difference to it.
  EXPECT_EQ(f.GetIndexFromValue(&binary, false, false), 0);
  const KnFormat text = MakeFormat('A', {" a"});
  EXPECT_EQ(text.GetIndexFromValue(" a", true, false), 0);  // text formats keep their spaces
}

// A value with a leading dash gets no range, so no value lookup finds it, but the line itself is
// accepted and keeps its text. Existing formats with such lines must not fail to load because of
// it.
TEST(KnFormat, ALineWithALeadingDashIsReachableByIndexAndLabel) {
  KnFormat f;
  ASSERT_NO_THROW(f.AddLine("-3", "minus three", -1));
  EXPECT_EQ(f.GetNumLines(), 1);
  EXPECT_EQ(f.GetIndexFromLabel("minus three"), 0);
  EXPECT_EQ(Str(f.GetValue(0)), "-3");
  EXPECT_EQ(Str(f.GetValue("minus three")), "-3");
}

struct ErrorCase {
  const char* name;
  char type;
  const char* value;
  const char* message;
  const char* source;
};

// The format is made without lines, outside the try block, so that an exception can only come from
// the AddLine under test.
TEST(KnFormat, BadValueTextsFailAndAddNothing) {
  // The messages show which piece of text was converted. In "1-40000" the low bound fits a short
  // and the error names only "40000". The quoted "1-5" is converted as one value with its quotes
  // already taken off, since the message has just its own pair of quotes.
  const std::vector<ErrorCase> cases = {
      {"numeric text with a comma", 'I', "1,2", "\"1,2\" is not a valid long", "KnConvertValue()"},
      {"quoted dash in a long format", 'I', "\"1-5\"", "\"1-5\" is not a valid long", "KnConvertValue()"},
      {"short out of range", 'S', "1-40000", "\"40000\" does not fit in a short", "KnConvertValue()"},
      {"text bound of 33 characters", 'A', "123456789012345678901234567890123", "Invalid format range",
       "KnFormatRange"},
      {"unknown type letter", 'X', "1", "Invalid character type", "KnFormatLine"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    KnFormat f = MakeFormat(c.type, {});
    try {
      f.AddLine(c.value, "label", -1);
      // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the test.
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), c.source);
      // The call path names the method somewhere among others, because the error starts deeper
      // down and is passed on through the calls, so a search is used in place of an exact
      // comparison.
      EXPECT_NE(std::string(e.GetCallpath()).find("AddLine(char *sValue, char *sLabel) of KnFormat"),
                std::string::npos);
    }
    // A value that cannot be parsed must not leave a half-made line behind.
    EXPECT_EQ(f.GetNumLines(), 0);
  }
}

// Together with the row of 33 characters above, this fixes the limit: 32 is the longest text bound
// that is accepted.
TEST(KnFormat, ThirtyTwoCharacterTextBoundIsAccepted) {
  KnFormat f = MakeFormat('A', {"12345678901234567890123456789012"});
  EXPECT_EQ(f.GetIndexFromValue("12345678901234567890123456789012", true, true), 0);
}

TEST(KnFormat, LookupErrors) {
  const KnFormat f = MakeFormat('I', {"1-5"});
  try {
    f.GetIndexFromValue("abc", true, true);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "\"abc\" is not a valid long");
    EXPECT_NE(std::string(e.GetCallpath()).find("GetIndexFromValue() of KnFormat"), std::string::npos);
  }
  try {
    // A null value is refused by the format itself, as the source shows, before any conversion is
    // tried.
    f.GetIndexFromValue(nullptr, true, true);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Null buffer");
    EXPECT_STREQ(e.GetSource(), "KnFormat");
  }
  // Without lines nothing is converted.
  EXPECT_EQ(KnFormat().GetIndexFromValue("abc", true, true), -1);
}

TEST(KnFormat, AddLineFromTextSplitsByMode) {
  KnFormat f;
  f.SetDataType('A');
  // In tokenizing mode the text is split at the equals signs and the spaces around the fields are
  // dropped, which gives value, label and display label.
  f.AddLine(" 1 = one = One ", -1, true);
  f.AddLine("2=two=Two", -1, false);
  ASSERT_EQ(f.GetNumLines(), 2);
  EXPECT_EQ(Str(f.GetValue(0)), "1");
  EXPECT_EQ(Str(f.GetLabel(0)), "one");
  EXPECT_EQ(Str(f.GetDisplayLabel(0)), "One");
  EXPECT_EQ(Str(f.GetValue(1)), "2");
  EXPECT_EQ(Str(f.GetLabel(1)), "two=Two");  // plain mode keeps the rest
  EXPECT_EQ(Str(f.GetDisplayLabel(1)), "");
}

// Tokenizing mode accepts two or three fields, so "a" has too few and "a=b=c=d" too many. Plain
// mode only needs one equals sign and keeps later ones in the label. The two modes differ in the
// message but report the same call path.
TEST(KnFormat, AddLineFromTextRefusesBadLines) {
  struct Case {
    const char* line;
    bool tokenize;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a", true, "Invalid line - AddLine(char *sLine, long lIndex)"},
      {"a=b=c=d", true, "Invalid line - AddLine(char *sLine, long lIndex)"},
      {"", true, "Invalid line - AddLine(char *sLine, long lIndex)"},
      {"a", false, "Invalid line - AddLine(char *sLine)"},
      {"", false, "Invalid line - AddLine(char *sLine)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.tokenize ? " tokenized" : " plain"));
    KnFormat f;
    try {
      f.AddLine(c.line, -1, c.tokenize);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), "KnFormat");
      EXPECT_STREQ(e.GetCallpath(), "AddLine(char *sLine) of KnFormat");
    }
    EXPECT_EQ(f.GetNumLines(), 0);
  }
}

TEST(KnFormat, IndexPlacesNewLinesAndRemoveLineShiftsLater) {
  KnFormat f = MakeFormat('I', {"1", "2"});
  f.AddLine("0", "zero", 0);
  f.AddLine("9", "nine", -1);
  // Traced from L0, L1: inserting at 0 gives zero, L0, L1; appending adds nine; inserting at 2
  // puts five before L1. Index 2 is counted in the list as it stands at that moment.
  f.AddLine("5", "five", 2);
  std::vector<std::string> labels;
  for (int32_t i = 0; i < f.GetNumLines(); ++i) labels.push_back(Str(f.GetLabel(i)));
  EXPECT_EQ(labels, (std::vector<std::string>{"zero", "L0", "five", "L1", "nine"}));
  f.RemoveLine(1);
  EXPECT_EQ(Str(f.GetLabel(1)), "five");
  EXPECT_EQ(f.GetNumLines(), 4);
  // Four lines are left, so index 4 is one past the end and must throw.
  EXPECT_THROW(f.GetLabel(4), KnException);
  f.DeleteAllLines();
  EXPECT_EQ(f.GetNumLines(), 0);
}

TEST(KnFormat, LinesFromAFormatLineAreParsedWithTheFormatsType) {
  KnFormatLine textLine("1-5", "range", 'A', "Range");
  KnFormat f;  // type "I"
  f.AddLine(textLine, -1);
  EXPECT_EQ(f.GetIndexFromValue("3", true, true), 0);
  EXPECT_EQ(Str(f.GetDisplayLabel(0)), "Range");
  // The added line keeps the type letter it was made with, although the format looks its value up
  // as a long. Code that needs the type of a lookup has to ask the format and not the line.
  EXPECT_EQ(f.GetLine(0)->GetDataType(), 'A');
}

TEST(KnFormat, WholeFormatTextAddsTheDisplayFieldFromTheFirstDisplayLabelOn) {
  KnFormat f;
  f.AddLine("1", "a", "", -1);
  f.AddLine("2", "b", "B", -1);
  f.AddLine("3", "c", "", -1);
  // The old content shows that GetWholeFormat replaces the text and does not append to it.
  KnString text("old");
  f.GetWholeFormat(text);
  // The first line has no third field because no display label has come up yet. From "2=b=B" on
  // the field is written even when empty, hence "3=c=". The same lines in another order would
  // therefore give a different text.
  EXPECT_EQ(Str(text), "1=a\n2=b=B\n3=c=\n");

  char* buffer = nullptr;
  // This overload allocates the text, and the caller owns it and must free it with delete[].
  f.GetWholeFormat(&buffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "1=a\n2=b=B\n3=c=\n");
  delete[] buffer;

  KnString empty("x");
  KnFormat().GetWholeFormat(empty);
  EXPECT_EQ(Str(empty), "");
}

TEST(KnFormat, SetWholeFormatReadsLinesEndedByALineFeed) {
  KnFormat f = MakeFormat('I', {"7"});
  // The carriage returns are dropped, since the last field of a line is read back as "a" or "B"
  // without them.
  f.SetWholeFormat("1=a\r\n2=b=B\r\n3=c", true);
  ASSERT_EQ(f.GetNumLines(), 2);  // the text after the last line feed is lost
  EXPECT_EQ(Str(f.GetLabel(0)), "a");
  EXPECT_EQ(Str(f.GetDisplayLabel(1)), "B");

  // A null text is allowed and empties the format.
  f.SetWholeFormat(nullptr, true);
  EXPECT_EQ(f.GetNumLines(), 0);
}

// Lines are added one after the other, and nothing is undone on failure: "1=a" is already in place
// when the empty line throws, and "2=b" is not reached.
TEST(KnFormat, SetWholeFormatStopsAtAnEmptyLineKeepingTheLinesBefore) {
  KnFormat f;
  try {
    f.SetWholeFormat("1=a\n\n2=b\n", false);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Invalid line - AddLine(char *sLine)");
    EXPECT_NE(std::string(e.GetCallpath()).find("SetWholeFormat() of KnFormat"), std::string::npos);
  }
  ASSERT_EQ(f.GetNumLines(), 1);
  EXPECT_EQ(Str(f.GetLabel(0)), "a");
}

TEST(KnFormat, WholeFormatTextRoundTripsInTokenizingMode) {
  KnFormat f = MakeFormat('I', {"1-5", "", "-3"});
  f.AddLine("7", "seven", "Seven", -1);
  KnString text;
  f.GetWholeFormat(text);
  KnFormat back;
  // The text is "1-5=L0", "=L1", "-3=L2" and "7=seven=Seven". Plain mode would read the last label
  // as "seven=Seven" and break the comparison.
  back.SetWholeFormat(text, true);
  EXPECT_TRUE(back == f);
  // Equality ignores display labels, so this one is checked separately. The lookup after it shows
  // that the blank value survived as the lowest long.
  EXPECT_EQ(Str(back.GetDisplayLabel(3)), "Seven");
  EXPECT_EQ(back.GetIndexFromValue("-2147483648", true, true), 1);
}

TEST(KnFormat, SetNameDropsATrailingBracket) {
  KnFormat f;
  f.SetName("[Sex]");
  // Only the closing bracket goes. This shortened name is what the sections with types and flags
  // use as their key.
  EXPECT_EQ(Str(f.GetName()), "[Sex");
  f.SetName("Age");
  EXPECT_EQ(Str(f.GetName()), "Age");
  f.SetName("");
  EXPECT_EQ(Str(f.GetName()), "");
}

TEST(KnFormat, ReadFillsTheFormatFromASection) {
  KnIniSection section("[Sex]");
  section.AddLine("1=Male");
  section.AddLine("2-3=Female");
  // The old line and its type A are there to be replaced. Had Read kept the type, "2-3" would have
  // been taken as a range of texts.
  KnFormat f = MakeFormat('A', {"old"});
  f.Read(&section, 'I');
  EXPECT_EQ(Str(f.GetName()), "[Sex");
  EXPECT_EQ(f.GetDataType(), 'I');
  ASSERT_EQ(f.GetNumLines(), 2);
  EXPECT_EQ(Str(f.GetValue(1)), "2-3");
  EXPECT_EQ(Str(f.GetLabel(1)), "Female");
  EXPECT_EQ(f.GetIndexFromValue("3", true, true), 1);
  EXPECT_TRUE(f.GetIsCaseSensitive());
}

TEST(KnFormat, ReadTakesTypeAndFlagsFromTheOptionalSections) {
  KnIniSection section("[Sex]");
  section.AddLine("m=Male");
  KnIniSection cases("[Case]");
  cases.SetString("[Sex", "false");
  KnIniSection second("[Second]");
  second.SetString("[Sex", "no");
  KnIniSection types("[Types]");
  types.SetString("[Sex", " A ");
  KnFormat f;
  f.Read(&section, 'I', &cases, &second, &types);
  EXPECT_EQ(f.GetDataType(), 'A');
  EXPECT_FALSE(f.GetIsCaseSensitive());
  EXPECT_FALSE(f.GetSecondFlag());
  EXPECT_EQ(f.GetIndexFromValue("M", true, true), 0);  // text ranges follow the case flag

  KnIniSection noType("[Types]");
  KnFormat g;
  try {
    // Once a types section is given it must have an entry for this format; Read does not fall back
    // on the type passed in.
    g.Read(&section, 'I', nullptr, nullptr, &noType);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "KnString");
    EXPECT_NE(std::string(e.GetCallpath()).find("Read() of KnFormat"), std::string::npos);
  }
}

TEST(KnFormat, LabelLookupFollowsTheCaseFlag) {
  KnIniSection section("[Sex]");
  section.AddLine("1=Male");
  KnFormat sensitive;
  sensitive.Read(&section, 'I');
  EXPECT_EQ(sensitive.GetIndexFromLabel("Male"), 0);
  EXPECT_EQ(sensitive.GetIndexFromLabel("MALE"), -1);

  KnIniSection cases("[Case]");
  cases.SetString("[Sex", "0");
  KnFormat insensitive;
  insensitive.Read(&section, 'I', &cases);
  EXPECT_EQ(insensitive.GetIndexFromLabel("mALE"), 0);
  // The whole label has to match; a beginning such as "Mal" is not enough.
  EXPECT_EQ(insensitive.GetIndexFromLabel("Mal"), -1);
}

TEST(KnFormat, DisplayLabelFromLabel) {
  KnFormat f;
  f.AddLine("1", "a", "", -1);
  f.AddLine("2", "b", "Bee", -1);
  EXPECT_EQ(Str(f.GetDisplayLabelFromLabel("b")), "Bee");
  EXPECT_EQ(Str(f.GetDisplayLabelFromLabel("a")), "");
  // An unknown label comes back unchanged. A known label without a display label gives an empty
  // text and not the label.
  EXPECT_EQ(Str(f.GetDisplayLabelFromLabel("zz")), "zz");
}

TEST(KnFormat, EqualityIgnoresDisplayLabelsAndFlags) {
  KnIniSection section("[V]");
  section.AddLine("1=a");
  KnIniSection cases("[C]");
  cases.SetString("[V", "false");
  KnFormat plain;
  plain.Read(&section, 'I');
  KnFormat other;
  // One section serves for both flags, so both are off here and on in the other format. The line
  // is then replaced to give it a display label, and neither difference may affect equality.
  other.Read(&section, 'I', &cases, &cases);
  other.DeleteAllLines();
  other.AddLine("1", "a", "Shown", -1);
  EXPECT_TRUE(plain == other);

  KnFormat relabelled = plain;
  relabelled.DeleteAllLines();
  relabelled.AddLine("1", "b", -1);
  EXPECT_FALSE(plain == relabelled);
  KnFormat renamed = plain;
  renamed.SetName("W");
  EXPECT_FALSE(plain == renamed);
  KnFormat retyped = plain;
  // Only the type letter changes here, as the ranges are not parsed again, and that alone makes
  // the formats unequal.
  retyped.SetDataType('S');
  EXPECT_FALSE(plain == retyped);
}

TEST(KnFormat, CopiesAreDeepAndCarryTheFlags) {
  KnIniSection section("[V]");
  section.AddLine("1-5=low");
  KnIniSection cases("[C]");
  cases.SetString("[V", "false");
  KnFormat original;
  original.Read(&section, 'I', &cases);

  KnFormat copy(original);
  std::unique_ptr<KnFormat> clone = original.Clone();
  KnFormat assigned;
  assigned = original;
  // Emptying the original after the copies are made shows that they own their lines and ranges. A
  // shared line would be gone, or dangling, in the lookups below.
  original.DeleteAllLines();
  for (const KnFormat* f : {&copy, clone.get(), &assigned}) {
    ASSERT_EQ(f->GetNumLines(), 1);
    EXPECT_EQ(f->GetIndexFromValue("4", true, true), 0);
    EXPECT_FALSE(f->GetIsCaseSensitive());
    EXPECT_EQ(Str(f->GetName()), "[V");
  }
}

TEST(KnFormat, SelfAssignmentKeepsContents) {
  KnFormat f = MakeFormat('I', {"1-5"});
  f.SetName("X");
  KnFormat& same = f;
  // An assignment that emptied its target before copying would lose the line and the name here.
  f = same;
  EXPECT_EQ(f.GetNumLines(), 1);
  EXPECT_EQ(Str(f.GetName()), "X");
}

TEST(KnFormat, SettingTheTypeLaterDoesNotReparse) {
  KnFormat f;
  f.AddLine("1-5", "a", -1);
  f.SetDataType('N');
  // The ranges still hold longs; looked up as doubles they read other bytes.
  EXPECT_EQ(f.GetLine(0)->GetRange(0)->GetDataType(), 'I');
}

}  // namespace
