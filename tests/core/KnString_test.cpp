/*
 * Checks a byte string class from the outside: text built from numbers, comparison, search,
 * trimming, replacement, printf formatting and the exact wording of errors. Many tests are tables
 * whose rows hold an input, sometimes an operation as a lambda or member pointer, and the expected
 * result. Error rows go through a helper that runs the operation, catches the exception and
 * returns its message and callpath. The string converts to const char*, which lets the C-string
 * macros take it directly. The locale is shared by the whole process, so the test that changes it
 * does so through a scoped object.
 */
#include "core/KnString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/KnException.h"

namespace {

// Holds copies of the exception's texts, so they outlive the exception object.
struct Failure {
  std::string message;
  std::string callpath;
};

// Runs the operation and returns the texts of the KnException it throws, checking source and level
// on the way. If nothing is thrown the test is marked failed and both texts are empty; an
// exception of another type passes through to the caller.
template <typename F>
Failure FailureOf(F operation) {
  try {
    operation();
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetSource(), "KnString");
    EXPECT_EQ(e.GetLevel(), KnException::Normal);
    return {e.GetErrorMessage(), e.GetCallpath()};
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

// Sets a comma-decimal locale for the whole process and restores "C" after;
// reports false when the system has none.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
      // An unknown name returns null and leaves the locale as it was, so the next spelling can be
      // tried.
      if (std::setlocale(LC_ALL, name) != nullptr) {
        ok_ = true;
        return;
      }
    }
  }
  // Runs on the skip path too, because GTEST_SKIP returns from the test body.
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

TEST(KnString, AppendsValuesInFixedFormats) {
  KnString s;
  s << 3 << " " << -2.5 << " " << true;
  EXPECT_STREQ(s, "3 -2.500000 true");
  // Streaming Reset empties the string instead of adding text.
  s << KnString::Reset;
  EXPECT_TRUE(s.GetIsEmpty());
  s << "a" << KnString::NewLine;
  EXPECT_STREQ(s, "a\r\n");
  // A flag value of 7 adds nothing and keeps what is held, so just the bool's word follows.
  s << static_cast<KnString::KnStringFlag>(7) << false;
  EXPECT_STREQ(s, "a\r\nfalse");
}

TEST(KnString, NumberTextsTable) {
  // Expected texts from C printf (checked with Python's "%f" / "%d").
  struct Case {
    const char* expected;
    KnString text;
  };
  // The casts select the overload for each integer width and sign. Decimals are fixed at six, so
  // 1e-7 rounds to 0.000000 while -1e-300 keeps its minus sign. 1e60 needs 60 digits before the
  // point, 67 characters in all, so a small fixed buffer would not do.
  const Case cases[] = {
      {"4294967295", KnString() << static_cast<uint32_t>(4294967295u)},
      {"-2147483648", KnString() << static_cast<int32_t>(INT32_MIN)},
      {"-32768", KnString() << static_cast<int16_t>(-32768)},
      {"65535", KnString() << static_cast<uint16_t>(65535)},
      {"5000000000", KnString() << 5000000000L},
      {"0.100000", KnString() << 0.1f},
      {"2.250000", KnString() << 2.25},
      {"-0.500000", KnString() << -0.5},
      {"0.000000", KnString() << 1e-7},
      {"-0.000000", KnString() << -1e-300},
      {"123456.789012", KnString() << 123456.7890125},
      {"999999999999999949387135297074018866963645011013410073083904.000000", KnString() << 1e60},
      {"7", KnString().Append(static_cast<uint32_t>(7))},
      {"12", KnString() += static_cast<int16_t>(12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(c.text, c.expected);
  }
}

TEST(KnString, NumberAssignmentReplacesTheText) {
  KnString s("old");
  // The number is written out as digits and not taken for a character code: 42 gives "42", not
  // "*".
  s = 42;
  EXPECT_STREQ(s, "42");
  s = 0.25;
  EXPECT_STREQ(s, "0.250000");
  s = static_cast<int16_t>(-3);
  EXPECT_STREQ(s, "-3");
  s = 1.5f;
  EXPECT_STREQ(s, "1.500000");
}

// A NUL character counts as no text: construction and assignment give an empty string, and appends
// change nothing.
TEST(KnString, NulCharacterIsNoText) {
  KnString s('\0');
  EXPECT_TRUE(s.GetIsEmpty());
  s = "ab";
  s << '\0';
  s += '\0';
  EXPECT_STREQ(s, "ab");
  s = '\0';
  EXPECT_TRUE(s.GetIsEmpty());
  // The cast selects the const char* constructor, for which null means an empty string and not an
  // error.
  KnString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.GetIsEmpty());
}

TEST(KnString, EmbeddedNulIsKeptByCopiesButDroppedWhenAppended) {
  // The explicit length 3 is needed; without it std::string would stop at the NUL and hold one
  // byte.
  const KnString withNul(std::string("a\0b", 3));
  EXPECT_EQ(withNul.GetLength(), 3u);
  KnString copy(withNul);
  EXPECT_EQ(copy.GetLength(), 3u);
  KnString assigned;
  assigned = withNul;
  EXPECT_EQ(assigned.GetLength(), 3u);
  KnString appended("x");
  // The append reads up to the first NUL, so "x" gains just "a" and ends with length 2, while copy
  // and assignment above keep all 3 bytes.
  appended << withNul;
  EXPECT_EQ(appended.GetLength(), 2u);
  EXPECT_STREQ(appended, "xa");
}

TEST(KnString, AppendingItselfDoublesTheText) {
  KnString s("ab");
  s << s;
  EXPECT_STREQ(s, "abab");
  // The inserted text is the string as it was before the call: "a" + "abab" + "bab".
  s.Insert(s, 1);
  EXPECT_STREQ(s, "aababbab");
}

TEST(KnString, AppendingItsOwnTextSurvivesTheBufferGrowing) {
  const std::string base(40, 'x');
  KnString s(base + "yz");
  s << s;  // past the short-string buffer: the append reallocates
  EXPECT_EQ(std::string(s.GetCString()), base + "yz" + base + "yz");
  KnString t(base + "yz");
  // Offset 40 skips the x's and points at "yz". These bytes must be read before a growing append
  // frees the old buffer.
  t << (t.GetCString() + 40);  // a pointer into the string itself
  EXPECT_EQ(std::string(t.GetCString()), base + "yzyz");
}

TEST(KnString, ComparesBytesAsUnsignedValues) {
  const KnString abc("abc");
  EXPECT_TRUE(abc < "abcd");
  EXPECT_TRUE(KnString("b") > KnString("abcd"));
  // 0xE9 must sort above 'z' (0x7A). Compared as signed char it would be negative and sort below.
  EXPECT_TRUE(KnString("\xE9") > "z");
  EXPECT_TRUE(KnString("\xE9") > KnString("z"));
  EXPECT_TRUE(abc == "abc");
  EXPECT_TRUE(abc != "abd");
  EXPECT_TRUE(abc <= "abc");
  EXPECT_TRUE(abc >= KnString("abc"));
  EXPECT_FALSE(abc < abc);
  EXPECT_TRUE(KnString("") < "a");
}

TEST(KnString, RangeErrorsCarryTheirValuesAndCallpath) {
  struct Case {
    const char* name;
    void (*operation)();
    const char* message;
    const char* callpath;
  };
  // A callpath lists the innermost function first, joined by CR LF: the range form of Replace
  // fails inside Remove, so Remove() leads. Remove prints its count as signed, which shows
  // 4294967295 as -1. The upper bound of an index range is the length minus one, hence [0, -1] for
  // an empty string.
  const Case cases[] = {
      {"substring start", [] { KnString("abcdef").GetSubstring(7, -1); },
       "lStart (value=7) must not be greater than GetLength (value=6)", "GetSubstring() of KnString"},
      {"substring length", [] { KnString("abcdef").GetSubstring(2, 5); },
       "Substring length (value=5) must be less than or equal to GetLength (value=6) minus lStart (value=2).",
       "GetSubstring() of KnString"},
      {"truncate", [] { KnString("ab").Truncate(3); },
       "ulLength (value=3) must not be greater than string length (value=2).", "Truncate() of KnString"},
      {"remove", [] { KnString("abc").Remove(1, 5); },
       "Cannot remove 5 characters starting at position 1 from string of length 3.", "Remove() of KnString"},
      {"remove huge count", [] { KnString("abc").Remove(1, 4294967295u); },
       "Cannot remove -1 characters starting at position 1 from string of length 3.", "Remove() of KnString"},
      {"replace range", [] { KnString("abc").Replace("x", 2u, 2u); },
       "Cannot remove 2 characters starting at position 2 from string of length 3.",
       "Remove() of KnString\r\nReplace() of KnString"},
      {"index -1", [] { KnString s("abc"); s[-1]; }, "Index (value=-1) is out of range, [0, 2]",
       "operator[] of KnString"},
      {"index 3", [] { KnString s("abc"); s[3]; }, "Index (value=3) is out of range, [0, 2]",
       "operator[] of KnString"},
      {"index on empty", [] { KnString s; s[0]; }, "Index (value=0) is out of range, [0, -1]",
       "operator[] of KnString"},
      {"GetCharAt", [] { KnString("abc").GetCharAt(3); }, "index (value=3) is out of range, [0, 2]",
       "GetCharAt of KnString"},
      {"null count text", [] { KnString("abc").GetCharCount(nullptr); }, "null pointer: pFindChars",
       "GetCharCount() of KnString"},
      {"null original", [] { KnString("abc").Replace(nullptr, "x"); }, "null pointer: sOriginal",
       "Replace() of KnString"},
      {"null replacement", [] { KnString("abc").Replace("a", nullptr); }, "null pointer: sReplace",
       "Replace() of KnString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure f = FailureOf(c.operation);
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.callpath, c.callpath);
  }
}

TEST(KnString, FailedOperationsLeaveTheStringUnchanged) {
  KnString s("abc");
  // Position 2 plus 2 characters reaches 4, beyond the length of 3; the check has to come before
  // any change to the text.
  EXPECT_THROW(s.Remove(2, 2), KnException);
  EXPECT_THROW(s.Truncate(4), KnException);
  EXPECT_THROW(s.Replace(nullptr, "x"), KnException);
  EXPECT_STREQ(s, "abc");
}

TEST(KnString, IndexOfHugeUnsignedValueIsRefusedNotWrapped) {
  KnString s("abc");
  // Cut to 32 bits this value is 1, a valid index of "abc", so the range check must see the full
  // 64 bits.
  const uint64_t wrapsToOne = (uint64_t{1} << 32) + 1;
  EXPECT_THROW(s[wrapsToOne], KnException);
  const size_t one = 1;
  s[one] = 'X';
  EXPECT_STREQ(s, "aXc");
  EXPECT_EQ(s.GetCharAt(2), 'c');
}

TEST(KnString, SubstringsWithinBounds) {
  const KnString s("abcdef");
  // A length of -1 means up to the end. A start equal to the text's length is still allowed and
  // gives an empty result.
  EXPECT_STREQ(s.GetSubstring(3, -1), "def");
  EXPECT_STREQ(s.GetSubstring(6, 0), "");
  EXPECT_STREQ(s.GetSubstring(6, -1), "");
  EXPECT_STREQ(s.GetSubstring(2, 4), "cdef");
  EXPECT_STREQ(s.GetSubstring(0, 2), "ab");
  EXPECT_STREQ(s, "abcdef");
}

TEST(KnString, FindForwardAndReverse) {
  struct Case {
    const char* hay;
    const char* needle;
    // Forward, the first position to try. In reverse it counts back from the end: a match may
    // begin no later than the length minus start.
    uint32_t start;
    bool reverse;
    int32_t expected;
  };
  // Reverse from 2 in "abcb" allows positions up to 4 - 2 = 2, so the "b" at 1 is found and the
  // one at 3 is not; a start of 9, beyond the length, searches the whole text. Results count from
  // the front in both directions. An empty needle matches at start itself, up to and including the
  // length: 4 gives 4, 5 gives -1.
  const Case cases[] = {
      {"abcb", "b", 0, false, 1},  {"abcb", "b", 2, false, 3},  {"abcb", "b", 4, false, -1},
      {"abcb", "b", 0, true, 3},   {"abcb", "b", 1, true, 3},   {"abcb", "b", 2, true, 1},
      {"abcb", "b", 9, true, 3},   {"abcb", "x", 0, false, -1}, {"abcb", "x", 0, true, -1},
      {"abcb", "cb", 0, false, 2}, {"abcb", "cb", 3, false, -1}, {"ab", "abc", 0, false, -1},
      {"abcb", "", 2, false, 2},   {"abcb", "", 4, false, 4},   {"abcb", "", 5, false, -1},
      {"aXbaXb", "aXb", 0, true, 3}, {"aXbaXb", "aXb", 3, true, 3}, {"aXbaXb", "aXb", 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hay) + " / " + c.needle + " from " + std::to_string(c.start) +
                 (c.reverse ? " reverse" : ""));
    EXPECT_EQ(KnString(c.hay).Find(c.needle, c.start, c.reverse), c.expected);
    EXPECT_EQ(KnString(c.hay).Find(KnString(c.needle), c.start, c.reverse), c.expected);
  }
}

TEST(KnString, BeginsAndEndsWith) {
  // The suffix is longer than the text, so length minus suffix length must not be used as an
  // unsigned position.
  EXPECT_FALSE(KnString("ab").EndsWith(".gz"));
  EXPECT_TRUE(KnString("x.gz").EndsWith(".gz"));
  EXPECT_FALSE(KnString("x.GZ").EndsWith(".gz"));
  EXPECT_FALSE(KnString().EndsWith('x'));
  // NUL stands for no text here too, so an empty string ends with it, as "ab" ends with "".
  EXPECT_TRUE(KnString().EndsWith('\0'));
  EXPECT_TRUE(KnString("ab").EndsWith('b'));
  EXPECT_TRUE(KnString("ab").EndsWith(""));
  EXPECT_TRUE(KnString("ab").BeginsWith(""));
  EXPECT_TRUE(KnString().BeginsWith(""));
  EXPECT_TRUE(KnString("abc").BeginsWith("ab"));
  EXPECT_FALSE(KnString("ab").BeginsWith("abc"));
}

TEST(KnString, CountsOverlappingOccurrences) {
  // Matches may overlap, at positions 0, 1 and 2. By the same stepping an empty text matches at
  // each position and at the end, which makes 4 for "abc".
  EXPECT_EQ(KnString("aaaa").GetCharCount("aa"), 3u);
  EXPECT_EQ(KnString("a,b,,c").GetCharCount(","), 3u);
  EXPECT_EQ(KnString("ab").GetCharCount("abc"), 0u);
  EXPECT_EQ(KnString("abc").GetCharCount(""), 4u);
}

TEST(KnString, TrimsTable) {
  struct Case {
    const char* name;
    const char* input;
    KnString& (KnString::*trim)();
    const char* expected;
  };
  // Deblank removes control characters such as 0x01 and 0x1F but keeps 0x7F. The OnlySpace
  // variants stop at a tab, so "x" followed by a tab and two spaces keeps the tab.
  const Case cases[] = {
      {"Deblank", "\t  x y \r\n", &KnString::Deblank, "x y"},
      {"Deblank controls", "\x01\x1fx\x7f\x02", &KnString::Deblank, "x\x7f"},
      {"Deblank all blank", " \t\r\n", &KnString::Deblank, ""},
      {"TrimLeft", "  \tx ", &KnString::TrimLeft, "x "},
      {"TrimRight", " x \t", &KnString::TrimRight, " x"},
      {"TrimRight keeps high byte", "ab\xC9", &KnString::TrimRight, "ab\xC9"},
      {"TrimLeftOnlySpace keeps tab", "  \tx", &KnString::TrimLeftOnlySpace, "\tx"},
      {"TrimRightOnlySpace", "x\t  ", &KnString::TrimRightOnlySpace, "x\t"},
      {"TrimOnlySpace", "  x\t ", &KnString::TrimOnlySpace, "x\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KnString s(c.input);
    EXPECT_STREQ((s.*c.trim)(), c.expected);
  }
}

// Bytes 128 to 255 are not blanks at the start either: a UTF-8 label must keep
// its first byte.
TEST(KnString, TrimKeepsLeadingUtf8Bytes) {
  // Where char is signed these bytes are negative, and a plain comparison with ' ' would take them
  // for blanks.
  const char* const label = "\xC3\xA9tude ";
  KnString deblanked(label);
  deblanked.Deblank();
  EXPECT_STREQ(deblanked, "\xC3\xA9tude");
  KnString left(" \xC9x");
  left.TrimLeft();
  EXPECT_STREQ(left, "\xC9x");
  EXPECT_EQ(ZdDeblank("\xFF\xFE", true, true), "\xFF\xFE");
}

TEST(KnString, DeblankOfNullNamesTheArgument) {
  // The source expected here is the free function's own name, so FailureOf, which insists on
  // KnString, does not fit.
  try {
    ZdDeblank(nullptr, true, true);
    ADD_FAILURE() << "nothing was thrown";
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "null pointer: sString");
    EXPECT_STREQ(e.GetSource(), "ZdDeblank");
  }
  EXPECT_THROW(ZdDeblankOnlySpace(nullptr, true, false), KnException);
}

TEST(KnString, ReplaceFirstOrEveryOccurrence) {
  struct Case {
    const char* input;
    const char* original;
    const char* replacement;
    bool all;
    const char* expected;
  };
  // The scan goes on behind the inserted text: "aa" to "b" turns "aaa" into "ba", and "a" to "aa"
  // ends although the replacement contains the original. An empty original is replaced once, at
  // the front, even when all is set.
  const Case cases[] = {
      {"a$$b$$", "$$", "12", true, "a12b12"},
      {"a$$b$$", "$$", "12", false, "a12b$$"},
      {"aaa", "aa", "b", true, "ba"},
      {"aba", "a", "aa", true, "aabaa"},
      {"abc", "x", "y", true, "abc"},
      {"abc", "abcd", "y", true, "abc"},
      {"abc", "b", "", true, "ac"},
      {"abc", "", "-", true, "-abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.original + "->" + c.replacement);
    KnString s(c.input);
    EXPECT_STREQ(s.Replace(c.original, c.replacement, c.all), c.expected);
  }
}

TEST(KnString, ReplaceRangeRemovesThenInserts) {
  KnString s("abcdef");
  // The numbers are start and count: the three characters from position 1, "bcd", make way for
  // "XY".
  EXPECT_STREQ(s.Replace("XY", 1u, 3u), "aXYef");
  // In the range form a null text means nothing to insert, so the call just removes; the form that
  // searches for a text refuses null.
  EXPECT_STREQ(s.Replace(nullptr, 0u, 1u), "XYef");
}

// Each step works on the text the one before it left, so the order of the lines matters.
TEST(KnString, EditingOperations) {
  KnString s("a,b,,c");
  EXPECT_STREQ(s.Compress(','), "abc");
  EXPECT_STREQ(s.Insert(KnString("XY"), 1), "aXYbc");
  // Position 5 equals the length of "aXYbc", which is allowed and appends.
  EXPECT_STREQ(s.Insert(KnString("!"), 5), "aXYbc!");
  EXPECT_THROW(s.Insert(KnString("?"), 7), std::out_of_range);
  EXPECT_STREQ(s.Remove(1, 2), "abc!");
  EXPECT_STREQ(s.Truncate(2), "ab");
  EXPECT_STREQ(s.Truncate(2), "ab");
  EXPECT_STREQ(s.Clear(), "");
}

TEST(KnString, CaseChangesTouchOnlyAsciiLetters) {
  // 0xE9 and 0xC9 are one letter's two cases in Latin-1, so a conversion that followed such a
  // locale would change them.
  KnString s("aZ09_\xE9\xC9");
  EXPECT_STREQ(s.ToUppercase(), "AZ09_\xE9\xC9");
  EXPECT_STREQ(s.ToLowercase(), "az09_\xE9\xC9");
}

TEST(KnString, PrintfGivesTheWholeTextWhateverTheStringHeld) {
  KnString full(std::string(100, 'z'));
  EXPECT_STREQ(full.printf("%s-%d", "ab", 7), "ab-7");
  KnString empty;
  EXPECT_STREQ(empty.printf("%s-%d", "ab", 7), "ab-7");
  const std::string longText(3000, 'w');
  // The result has 3002 characters while the string held four, so the output must not be cut to
  // the room at hand.
  EXPECT_EQ(std::string(empty.printf("[%s]", longText.c_str()).GetCString()), "[" + longText + "]");
  EXPECT_STREQ(empty.printf("%5.3f", 3.14159), "3.142");
}

TEST(KnString, PrintfMayReadItsOwnText) {
  KnString s("abc");
  // Both arguments point into the string being written. The output must be complete before the old
  // text is overwritten or freed.
  s.printf("%s-%s", s.GetCString(), s.GetCString());
  EXPECT_STREQ(s, "abc-abc");
}

TEST(KnString, PrintfFailureNamesTheFormatAndBothFunctions) {
  // A wide character that the "C" locale cannot write makes vsnprintf fail.
  const wchar_t euro[] = {static_cast<wchar_t>(0x20AC), 0};
  const Failure f = FailureOf([&euro] { KnString("abcdef").printf("x%ls", euro); });
  EXPECT_EQ(f.message, "error encountered in call to 'vsnprintf' with format string, \"x%ls\".");
  // printf hands its work to vprintf, whose name therefore comes first.
  EXPECT_EQ(f.callpath, "vprintf() of KnString\r\nprintf() of KnString");
}

TEST(KnString, ZdPadLeftAndPrependWorkInPlace) {
  char buffer[16] = "42";
  // The last argument is the number of characters to add, not the final width. The caller's array
  // must have room: the text after the prepend takes 8 bytes with its terminator.
  ZdPadLeft(buffer, '0', 3);
  EXPECT_STREQ(buffer, "00042");
  ZdPrepend(buffer, "n=");
  EXPECT_STREQ(buffer, "n=00042");
}

TEST(KnString, NumberTextsIgnoreACommaDecimalLocale) {
  CommaLocale locale;
  if (!locale.ok()) GTEST_SKIP() << "no comma-decimal locale on this system (run scripts/install-deps)";
  KnString s;
  // The standard printf functions would write 2,250000 under this locale, so the point shows that
  // number formatting does not follow it.
  s << 2.25 << " " << 0.5f;
  EXPECT_STREQ(s, "2.250000 0.500000");
  s = -1.75;
  EXPECT_STREQ(s, "-1.750000");
  EXPECT_STREQ(s.printf("%.1f|%g", 0.5, 1.25), "0.5|1.25");
}

}  // namespace
