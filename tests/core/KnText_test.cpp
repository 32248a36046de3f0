#include "core/KnText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KnTrim, EachBlankSetTrimsOnlyItsOwnCharacters) {
  struct Case {
    const char* text;
    const char* blanks;
    const char* expected;
  } cases[] = {
      {"", kKnBlanks, ""},
      {" \t\r\n", kKnBlanks, ""},
      {"  a b  ", kKnBlanks, "a b"},  // blanks inside stay
      {"\r\nline\r\n", kKnBlanks, "line"},
      {"\fx\v", kKnBlanks, "\fx\v"},  // form feed and vertical tab are not blanks here
      {"\fx\v", kKnWhiteSpace, "x"},
      {"\t 12.5 \t", kKnSpaceTab, "12.5"},
      {" 12.5\r\n", kKnSpaceTab, "12.5\r\n"},  // a table field keeps its line end
      {"  x  ", " ", "x"},
      {"x", kKnBlanks, "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KnTrim(c.text, c.blanks), c.expected) << '"' << c.text << '"';
    std::string inPlace = c.text;
    KnTrimInPlace(inPlace, c.blanks);
    EXPECT_EQ(inPlace, c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(KnTrim(" \tx\n"), "x");  // the default set
}

}  // namespace
