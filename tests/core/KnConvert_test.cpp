/*
 * Tests text-to-number and text-to-bool conversion, the character and text predicates beside it,
 * the checked allocators and the trace line. Conversions either store a value or throw
 * KnMalformedDataException and leave the output alone, so Convert turns both results into an
 * Outcome that table rows can compare. Allocation failures arrive as KnException, which MessageOf
 * reduces to its text. Some tests change process-wide state, namely the locale and the sink
 * capture, and have to put it back before they end.
 */
#include "core/KnConvert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnMalformedDataException.h"

namespace {

// One conversion of a text to every target type, as a row of a table.
struct Outcome {
  bool threw = false;
  std::string message;
  std::string callpath;
  int32_t letter = 0;
  std::string data;
};

// Copies the details out of the exception, since the object is gone once the handler ends. Any
// other exception type escapes and fails the calling test.
template <typename T>
Outcome Convert(T& value, const char* text, bool blanks) {
  Outcome o;
  try {
    KnConvertValue(value, text, blanks);
  } catch (KnMalformedDataException& e) {
    o.threw = true;
    o.message = e.GetErrorMessage();
    o.callpath = e.GetCallpath();
    o.letter = e.GetDataType();
    o.data = e.GetData();
    // The source text differs by target: bool reports the name without parentheses, the number
    // types with them.
    EXPECT_STREQ(e.GetSource(), (std::is_same_v<T, bool> ? "KnConvertValue" : "KnConvertValue()"));
    EXPECT_EQ(e.GetLevel(), KnException::Normal);
  }
  return o;
}

struct IntegerCase {
  const char* text;
  bool blanks;
  // A double holds every 16-bit and 32-bit integer exactly, so one row type serves all four
  // integer targets.
  double expected;        // value stored when no error
  const char* message;    // nullptr: no error
};

template <typename T>
void RunIntegerTable(const std::vector<IntegerCase>& cases, int32_t letter) {
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.blanks ? " blanks allowed" : ""));
    // No integer row expects 99, so a conversion that stores nothing, or a failing one that
    // writes, is noticed.
    T value = static_cast<T>(99);
    const Outcome o = Convert(value, c.text, c.blanks);
    if (c.message == nullptr) {
      EXPECT_FALSE(o.threw) << o.message;
      EXPECT_EQ(static_cast<double>(value), c.expected);
    } else {
      ASSERT_TRUE(o.threw);
      EXPECT_EQ(o.message, c.message);
      // Integer conversions report this call path; the double and bool tables expect an empty one.
      EXPECT_EQ(o.callpath, "KnConvertValue of KnConvertValue");
      EXPECT_EQ(o.letter, letter);
      EXPECT_EQ(o.data, c.text);
      EXPECT_EQ(value, static_cast<T>(99)) << "the output must stay unchanged";
    }
  }
}

TEST(KnConvert, ShortConversionTable) {
  // Covers both limits and the first value beyond each. Leading blanks pass only when allowed,
  // while a trailing blank is an error either way. An empty text or a lone sign stores 0 without
  // an error, and leading zeros do not mean octal: -0012 gives -12.
  RunIntegerTable<int16_t>({{"32767", false, 32767, nullptr},
                            {"32768", false, 0, "\"32768\" does not fit in a short"},
                            {"-32768", false, -32768, nullptr},
                            {"-32769", false, 0, "\"-32769\" does not fit in a short"},
                            {"12x", false, 0, "\"12x\" is not a valid short"},
                            {" 5", false, 0, "\" 5\" is not a valid short"},
                            {" 5", true, 5, nullptr},
                            {"\t\r\n-5", true, -5, nullptr},
                            {"5 ", false, 0, "\"5 \" is not a valid short"},
                            {"5 ", true, 0, "\"5 \" is not a valid short"},
                            {"", false, 0, nullptr},
                            {"+", false, 0, nullptr},
                            {"-", false, 0, nullptr},
                            {"1.0", false, 0, "\"1.0\" is not a valid short"},
                            {"-0012", false, -12, nullptr}},
                           'S');
}

TEST(KnConvert, UnsignedShortConversionTable) {
  // A minus sign makes the text invalid rather than out of range, while a plus sign is accepted.
  RunIntegerTable<uint16_t>({{"65535", false, 65535, nullptr},
                             {"65536", false, 0, "\"65536\" does not fit in an unsigned short"},
                             {"-1", false, 0, "\"-1\" is not a valid unsigned short"},
                             {"+3", false, 3, nullptr}},
                            'U');
}

TEST(KnConvert, LongConversionTable) {
  // Here a long is 32 bits wide. The twenty-digit value exceeds even an unsigned 64-bit integer,
  // so the range check must also hold for texts too long for any built-in integer.
  RunIntegerTable<int32_t>({{"2147483647", false, 2147483647.0, nullptr},
                            {"-2147483648", false, -2147483648.0, nullptr},
                            {"2147483648", false, 0, "\"2147483648\" does not fit in a long"},
                            {"99999999999999999999", false, 0, "\"99999999999999999999\" does not fit in a long"},
                            {"1e3", false, 0, "\"1e3\" is not a valid long"}},
                           'I');
}

TEST(KnConvert, UnsignedLongConversionTable) {
  // 4294967296 is 2^32, which would become 0 if it were simply cut to 32 bits.
  RunIntegerTable<uint32_t>({{"4294967295", false, 4294967295.0, nullptr},
                             {"4294967296", false, 0, "\"4294967296\" does not fit in an unsigned long"},
                             {"-1", false, 0, "\"-1\" is not a valid unsigned long"},
                             {"+7", false, 7, nullptr}},
                            'W');
}

TEST(KnConvert, DoubleConversionTable) {
  struct Case {
    const char* text;
    bool blanks;
    double expected;
    bool fails;
  };
  // An empty text gives 0, as for integers, and trailing blanks fail even when leading ones are
  // allowed. A comma is not a decimal point.
  const Case cases[] = {
      {"1.5e3", false, 1500.0, false}, {"1.5 ", false, 0, true},  {"1.5 ", true, 0, true},
      {"\t2", false, 0, true},         {" 2", false, 0, true},    {"\t2", true, 2.0, false},
      {"", false, 0.0, false},         {"-0.25", false, -0.25, false}, {"1,5", false, 0, true},
      {"abc", false, 0, true},         {"inf", false, HUGE_VAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    double value = 99.0;
    const Outcome o = Convert(value, c.text, c.blanks);
    EXPECT_EQ(o.threw, c.fails);
    if (c.fails) {
      EXPECT_EQ(o.message, std::string("\"") + c.text + "\" is not a valid double");
      EXPECT_EQ(o.letter, 'N');
      EXPECT_EQ(o.callpath, "");
      EXPECT_EQ(value, 99.0);
    } else {
      EXPECT_EQ(value, c.expected);
    }
  }
  // NaN differs from itself, so it cannot be a table row compared with EXPECT_EQ.
  double nanValue = 0.0;
  KnConvertValue(nanValue, "nan");
  EXPECT_TRUE(std::isnan(nanValue));
}

TEST(KnConvert, BoolConversionTable) {
  struct Case {
    const char* text;
    bool blanks;
    bool expected;
    bool fails;
  };
  // The words yes, y, true, t and 1 count as true in either case. Other texts are false and not
  // errors, including "2", "yess" and "TRUE " with its trailing blank. Only a leading blank that
  // is not allowed throws.
  const Case cases[] = {
      {"yes", false, true, false},  {"t", false, true, false},     {"True", false, true, false},
      {"1", false, true, false},    {"Y", false, true, false},     {"no", false, false, false},
      {"2", false, false, false},   {"TRUE ", false, false, false}, {"", false, false, false},
      {"0", false, false, false},   {" TRUE", false, false, true},  {" TRUE", true, true, false},
      {"\tyes", false, false, true}, {"\r\nyes", true, true, false}, {"yess", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Starting from the opposite value exposes a conversion that reports success but stores
    // nothing.
    bool value = !c.expected;
    const Outcome o = Convert(value, c.text, c.blanks);
    EXPECT_EQ(o.threw, c.fails);
    if (c.fails) {
      EXPECT_EQ(o.message, std::string("No preceding whitespace permitted in \"") + c.text + "\"");
      EXPECT_EQ(o.letter, 'L');
      EXPECT_EQ(o.callpath, "");
      EXPECT_EQ(value, !c.expected);
    } else {
      EXPECT_EQ(value, c.expected);
    }
  }
}

TEST(KnConvert, MalformedDataIsCaughtAsKnException) {
  int16_t value = 0;
  try {
    KnConvertValue(value, "12x");
    ADD_FAILURE() << "nothing was thrown";
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "\"12x\" is not a valid short");
    // The handler takes the base class by reference, so the object is not sliced and the cast can
    // still reach the data type and text.
    auto* malformed = dynamic_cast<KnMalformedDataException*>(&e);
    ASSERT_NE(malformed, nullptr);
    EXPECT_EQ(malformed->GetDataType(), 'S');
    EXPECT_EQ(malformed->GetData(), "12x");
  }
}

TEST(KnConvert, IntegerTextTests) {
  struct Case {
    const char* text;
    bool skip;
    bool isInteger;
    bool isUnsigned;
  };
  // An empty text passes both tests, matching the conversions that read it as 0. A minus sign
  // rules out only the unsigned test, and trailing blanks fail even when leading ones are skipped.
  const Case cases[] = {
      {"-0012", false, true, false}, {"1.0", false, false, false}, {"", false, true, true},
      {"+5", false, true, true},     {"--5", false, false, false}, {" 5", false, false, false},
      {" \t\r\n5", true, true, true}, {"5 ", true, false, false},  {"\xB9", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(KnIsInteger(c.text, c.skip), c.isInteger);
    EXPECT_EQ(KnIsUnsignedInteger(c.text, c.skip), c.isUnsigned);
  }
}

TEST(KnConvert, CharacterTestsCoverAsciiOnly) {
  for (int code = 0; code < 256; ++code) {
    // Codes from 128 up become negative where char is signed, so the loop also covers negative
    // arguments.
    const char c = static_cast<char>(code);
    const bool digit = code >= '0' && code <= '9';
    const bool lower = code >= 'a' && code <= 'z';
    const bool upper = code >= 'A' && code <= 'Z';
    SCOPED_TRACE(code);
    EXPECT_EQ(KnIsDigit(c), digit);
    EXPECT_EQ(KnIsLowercase(c), lower);
    EXPECT_EQ(KnIsUppercase(c), upper);
    EXPECT_EQ(KnIsAlpha(c), lower || upper);
    EXPECT_EQ(KnIsAlphaNumeric(c), digit || lower || upper);
  }
}

// The pairs "[" and "{", "@" and "`", and 0xC4 and 0xE4 each differ only by 0x20, like upper and
// lower case letters. Folding by that bit without checking for a letter would wrongly make them
// equal. A null text equals an empty one.
TEST(KnConvert, CaseBlindEqualityFoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const cases[] = {
      {"Section", "sECTION", true}, {"", "", true},          {nullptr, "", true},
      {"abc", "abcd", false},       {"abcd", "abc", false},  {"[", "{", false},
      {"@", "`", false},            {"\xC4", "\xE4", false}, {"\xC4x", "\xC4X", true},
  };
  for (const Case& c : cases) {
    // A std::string cannot be built from a null pointer, hence the substitute text for the trace.
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + c.b);
    EXPECT_EQ(KnEqualsIgnoringCase(c.a, c.b), c.equal);
    EXPECT_EQ(KnEqualsIgnoringCase(c.b, c.a), c.equal);
  }
}

TEST(KnConvert, NumberParsingIgnoresACommaDecimalLocale) {
  bool set = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name) != nullptr) {
      set = true;
      break;
    }
  if (!set) GTEST_SKIP() << "no comma-decimal locale on this system (run scripts/install-deps)";
  double value = 0.0;
  EXPECT_NO_THROW(KnConvertValue(value, "1.5e3"));
  EXPECT_EQ(value, 1500.0);
  // Under this locale strtod would read the comma as the decimal point, so the error shows that
  // the conversion does not follow the locale.
  EXPECT_THROW(KnConvertValue(value, "2,5"), KnMalformedDataException);
  int16_t s = 0;
  KnConvertValue(s, "-12");
  EXPECT_EQ(s, -12);
  std::setlocale(LC_ALL, "C");
}

// Runs f and returns the error text, checking source and level on the way. The call path is
// written only if a pointer was given. When nothing is thrown, the returned marker matches no
// expected message, so the caller's comparison fails.
std::string MessageOf(const std::function<void()>& f, std::string* callpath = nullptr) {
  try {
    f();
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetSource(), "Memory");
    EXPECT_EQ(e.GetLevel(), KnException::Normal);
    if (callpath) *callpath = e.GetCallpath();
    return e.GetErrorMessage();
  }
  return "(nothing thrown)";
}

// A count of 0 still yields a real one-character text that the caller must free with delete[],
// while a negative count is refused.
TEST(KnConvert, AllocateGivesAnEmptyTextOrRefusesBadCounts) {
  char* empty = KnAllocate(0);
  ASSERT_NE(empty, nullptr);
  delete[] empty;
  char* ten = KnAllocate(10);
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten[0], '\0');
  std::memset(ten, 'x', 10);  // all ten bytes are usable
  delete[] ten;
  EXPECT_EQ(MessageOf([] { KnAllocate(-1); }), "Bad memory allocation request - tried to allocate -1 bytes.");
  // After the reserve was released, the next allocation still works.
  char* again = KnAllocate(3);
  EXPECT_EQ(again[0], '\0');
  delete[] again;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their allocators end the process instead of failing
#else
constexpr bool kSanitized = false;
#endif

// In a child process whose address space is capped, a 1 GB request fails and
// must be reported, not crash.
TEST(KnConvert, AllocateReportsAnExhaustedHeap) {
  if (kSanitized) GTEST_SKIP() << "sanitizer allocators do not return null";
  // The threadsafe style starts the test program afresh for the child instead of continuing from a
  // plain fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the result out of the child: 0 for the expected error, 1 for a
  // KnException with other contents, 2 if the allocation succeeded. The memory cap applies to the
  // child alone and ends with it.
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 512ull << 20;
        setrlimit(RLIMIT_AS, &limit);
        int code = 1;
        try {
          // 1 << 30 bytes is 1 GiB, twice the 512 MiB cap on the address space.
          char* p = KnAllocate(1 << 30);
          delete[] p;
          code = 2;
        } catch (KnException& e) {
          if (std::string(e.GetErrorMessage()) == "Out of memory - tried to allocate 1073741824 bytes." &&
              std::string(e.GetSource()) == "Memory")
            code = 0;
        }
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KnConvert, TypedAllocatorsCheckTheirByteCount) {
  double* d = KnAllocateDouble(4);
  // Writing element 3 needs room for four doubles, so the count must mean elements and not bytes.
  d[3] = 1.0;
  delete[] d;
  int16_t* s = KnAllocateShort(1);
  delete[] s;
  std::string callpath;
  // Two negative ints of four bytes each give the -8 in the message.
  EXPECT_EQ(MessageOf([] { KnAllocateInt(-2); }, &callpath),
            "Bad memory allocation request - tried to allocate -8 bytes.");
  EXPECT_EQ(callpath, "KnAllocateInt of KnAllocateInt");
  // 2^28 doubles are 2^31 bytes: beyond 32 bits, so a bad request rather than
  // a wrapped small allocation.
  EXPECT_EQ(MessageOf([] { KnAllocateDouble(1 << 28); }, &callpath),
            "Bad memory allocation request - tried to allocate 2147483647 bytes.");
  // The size in the message stops at 2147483647, the largest signed 32-bit value, so it is not the
  // true product for requests beyond that.
  EXPECT_EQ(callpath, "KnAllocateDouble of KnAllocateDouble");
  EXPECT_EQ(MessageOf([] { KnAllocateLong(1 << 30); }, &callpath),
            "Bad memory allocation request - tried to allocate 2147483647 bytes.");
  EXPECT_EQ(callpath, "KnAllocateLong of KnAllocateLong");
}

TEST(KnConvert, OutOfMemoryMessageIsCutAt127Characters) {
  // The formatted text would have 202 characters, 200 letters plus a space and the digit, so the
  // cut at 127 drops the number entirely.
  const std::string format = std::string(200, 'm') + " %d";
  const std::string message = MessageOf([&format] { KnOutOfMemory(format.c_str(), 5); });
  EXPECT_EQ(message, std::string(127, 'm'));
}

TEST(KnConvert, TraceLineGoesToTheDebugSinkAsOneMessage) {
  std::vector<std::string> seen;
  // The capture refers to the local vector, so it has to be removed before the test returns;
  // otherwise a later trace would write to a destroyed object.
  KnDebugSinkSetCapture([&seen](const std::string& text) { seen.push_back(text); });
  KnAddTraceLine("hello");
  KnAddTraceLine(std::string(600, 'a'));
  KnDebugSinkSetCapture({});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "hello\n");
  // A long line is cut to leave room for its newline: of 600 letters 498 remain, 499 characters in
  // total.
  EXPECT_EQ(seen[1], std::string(498, 'a') + "\n");
}

TEST(KnConvertThreads, EightThreadsAllocateAndReleaseTheReserveSafely) {
  // The workers only count failures, and the main thread checks the total once they are done.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 2000; ++i) {
        try {
          // This call throws, so a turn with i divisible by 3 goes straight to the handler and
          // skips the allocation below. Turns 1 and 2 allocate, turn 3 releases again, and so on,
          // with eight threads interleaving both actions.
          if (i % 3 == 0) KnAllocate(-1);  // releases the reserve
          char* p = KnAllocate(16);        // creates it again
          if (p[0] != '\0') failures++;
          delete[] p;
        } catch (KnException& e) {
          // Only the refused request is expected; an out-of-memory report or any other text counts
          // as a failure.
          if (std::string(e.GetErrorMessage()).rfind("Bad memory", 0) != 0) failures++;
        }
      }
    });
  }
  // The workers hold a reference to failures, so they must all end before it is read and goes out
  // of scope.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
