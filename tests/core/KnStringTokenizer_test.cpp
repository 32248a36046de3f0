/*
 * Splits texts with a tokenizer set up in four ways and checks the tokens twice, by index and
 * through the cursor. A table row passes through a helper that sets the delimiters, then the quote
 * handling, then the text, and the result is compared with the row's expected tokens. The tests
 * outside the table cover what a row cannot express: a cursor that outlives its text, a tokenizer
 * without text or delimiters, and multi-byte fields.
 */
#include "core/KnStringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Mode { Plain, Ignored, Group, GroupKeep };

struct Case {
  const char* name;
  Mode mode;
  // Each character is a delimiter of its own: ",;" splits "a;b,c" into three tokens.
  const char* delimiters;
  const char* text;
  // The size is also the expected token count, so an empty token has to be listed as "".
  std::vector<std::string> tokens;
};

KnStringTokenizer Make(const Case& c) {
  KnStringTokenizer t;
  t.SetDelimiter(c.delimiters);
  switch (c.mode) {
    case Mode::Plain:
      t.SetString(c.text);
      break;
    case Mode::Ignored:
      // This call takes the text itself, so the mode needs no SetString.
      t.ParseStringWithIgnoredSections(c.text, "\"");
      break;
    case Mode::Group:
      t.SetGroupDelimiter("\"", false, "\"");
      t.SetString(c.text);
      break;
    case Mode::GroupKeep:
      // With true the opening mark stays in the token: x, "y, z" , w gives "y, z with the mark
      // here and y, z without it under false. The closing mark goes in both modes, but here an
      // empty token follows the group.
      t.SetGroupDelimiter("\"", true, "\"");
      t.SetString(c.text);
      break;
  }
  return t;
}

const std::vector<Case>& Cases() {
  // Static, so the rows are built once and the returned reference stays valid for both table
  // tests.
  static const std::vector<Case> cases = {
      // Plain delimiters, and the same lines in both quote modes: no quotes,
      // no difference.
      {"adjacent delimiters", Mode::Plain, ",", "a,b,,c", {"a", "b", "", "c"}},
      {"adjacent delimiters, ignored mode", Mode::Ignored, ",", "a,b,,c", {"a", "b", "", "c"}},
      {"adjacent delimiters, group mode", Mode::Group, ",", "a,b,,c", {"a", "b", "", "c"}},
      {"delimiter at the end", Mode::Plain, ",", "a,", {"a", ""}},
      {"delimiter at the end, ignored mode", Mode::Ignored, ",", "a,", {"a", ""}},
      {"delimiter at the end, group mode", Mode::Group, ",", "a,", {"a", ""}},
      {"empty text", Mode::Plain, ",", "", {""}},
      {"empty text, ignored mode", Mode::Ignored, ",", "", {""}},
      {"empty text, group mode", Mode::Group, ",", "", {""}},
      {"no delimiter", Mode::Plain, ",", "abc", {"abc"}},
      {"leading spaces go, trailing stay", Mode::Plain, ",", " a, b ", {"a", "b "}},
      {"leading spaces, group mode", Mode::Group, ",", " a, b ", {"a", "b "}},
      {"tab is not a space", Mode::Plain, ",", "\ta,b", {"\ta", "b"}},
      {"delimiter set", Mode::Plain, ",;", "a;b,c", {"a", "b", "c"}},
      {"tab delimiter", Mode::Plain, "\t", "1\t2\t\t", {"1", "2", "", ""}},
      {"quotes are plain text without a mode", Mode::Plain, ",", "x,\"a,b\"", {"x", "\"a", "b\""}},

      // Ignored sections: the quotes stay in the token.
      {"quoted middle field", Mode::Ignored, ",", "a,\"b,c\",d", {"a", "\"b,c\"", "d"}},
      {"quoted last field", Mode::Ignored, ",", "x,\"a,b\"", {"x", "\"a,b\""}},
      {"unclosed quote takes the rest", Mode::Ignored, ",", "x,\"a,b", {"x", "\"a,b"}},
      {"unclosed quote with more fields", Mode::Ignored, ",", "x,\"a,b,c,d", {"x", "\"a,b,c,d"}},
      {"quoted first field", Mode::Ignored, ",", "\"a,b\",c", {"\"a,b\"", "c"}},
      {"quoted field without delimiter inside", Mode::Ignored, ",", "\"ab\",c", {"\"ab\"", "c"}},
      {"two quoted fields", Mode::Ignored, ",", "\"a,b\",\"c,d\",e", {"\"a,b\"", "\"c,d\"", "e"}},
      {"empty fields around a quoted one", Mode::Ignored, ",", ",\"a,b\",", {"", "\"a,b\"", ""}},

      // Groups: recognised only when the mark is the token's second character.
      {"group after a space", Mode::Group, ",", "x, \"y, z\" , w", {"x", "y, z", "w"}},
      {"group followed by a delimiter", Mode::Group, ",", "x, \"y, z\", w", {"x", "y, z", "", "w"}},
      {"group at the very start is not one", Mode::Group, ",", "\"y, z\" , w", {"\"y", "z\" ", "w"}},
      {"group as the last token", Mode::Group, ",", "x, \"yz\"", {"x", "yz"}},
      {"group with delimiter as the last token", Mode::Group, ",", "x, \"y, z\"", {"x", "y, z", ""}},
      {"group keeping its opening mark", Mode::GroupKeep, ",", "x, \"y, z\" , w", {"x", "\"y, z", "", "w"}},
  };
  return cases;
}

TEST(KnStringTokenizer, TokensByIndexInEveryMode) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(std::string(c.name) + ": [" + c.text + "]");
    const KnStringTokenizer t = Make(c);
    // ASSERT leaves the whole test on a wrong count, so later rows are not run either.
    ASSERT_EQ(t.GetNumTokens(), c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(std::string(t.GetToken(static_cast<int32_t>(i)).GetCString()), c.tokens[i]);
    }
    // An index past the end or below zero gives an empty text, not an error. By its text alone it
    // looks like a real empty token; GetNumTokens tells the two apart.
    EXPECT_STREQ(t.GetToken(static_cast<int32_t>(c.tokens.size())), "");
    EXPECT_STREQ(t.GetToken(-1), "");
    EXPECT_STREQ(t.GetString(), c.text);
  }
}

TEST(KnStringTokenizer, CursorReadsTokensInOrder) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(std::string(c.name) + ": [" + c.text + "]");
    KnStringTokenizer t = Make(c);
    std::vector<std::string> read;
    EXPECT_TRUE(t.HasMoreTokens());  // the cursor starts before token 0
    // Read outside the loop because even an empty text has one token, the empty one.
    read.push_back(t.GetNextToken().GetCString());
    while (t.HasMoreTokens()) read.push_back(t.GetNextToken().GetCString());
    EXPECT_EQ(read, c.tokens);
    EXPECT_STREQ(t.GetNextToken(), "");
  }
}

TEST(KnStringTokenizer, CursorOnATwoTokenText) {
  KnStringTokenizer t("a,b", ",");
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_STREQ(t.GetNextToken(), "a");
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_STREQ(t.GetNextToken(), "b");
  EXPECT_FALSE(t.HasMoreTokens());
  EXPECT_STREQ(t.GetNextToken(), "");
  EXPECT_STREQ(t.GetToken(5), "");
}

// The cursor is a position that setting a text does not rewind. After one read it stands on token
// 0, so the next read of "x,y,z" gives token 1, and the read after the third text gives token 2,
// with "q,r" in quotes counted as one token.
TEST(KnStringTokenizer, NewTextKeepsTheCursor) {
  KnStringTokenizer t("a,b,c", ",");
  EXPECT_STREQ(t.GetNextToken(), "a");
  t.SetString("x,y,z");
  EXPECT_STREQ(t.GetNextToken(), "y");
  t.ParseStringWithIgnoredSections("p,\"q,r\",s", "\"");
  EXPECT_STREQ(t.GetNextToken(), "s");
  EXPECT_FALSE(t.HasMoreTokens());
}

TEST(KnStringTokenizer, DefaultTokenizerHasOneEmptyToken) {
  KnStringTokenizer t;
  EXPECT_EQ(t.GetNumTokens(), 1u);
  EXPECT_STREQ(t.GetToken(0), "");
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_STREQ(t.GetNextToken(), "");
  EXPECT_FALSE(t.HasMoreTokens());
  // Null delimiters are accepted and mean no splitting, so the comma stays in the token.
  KnStringTokenizer noDelimiters("a,b", nullptr);
  EXPECT_EQ(noDelimiters.GetNumTokens(), 1u);
  EXPECT_STREQ(noDelimiters.GetToken(0), "a,b");
  // New delimiters apply to the text already held: the count goes from 1 to 2 without another
  // SetString.
  noDelimiters.SetDelimeter(",");
  EXPECT_EQ(noDelimiters.GetNumTokens(), 2u);
}

TEST(KnStringTokenizer, Utf8FieldsStayWhole) {
  // Both spaces before the second field are dropped, while bytes above 127 are taken neither for
  // spaces nor for delimiters.
  KnStringTokenizer t("\xC3\xA9t\xC3\xA9,  \xE2\x82\xAC", ",");
  EXPECT_STREQ(t.GetToken(0), "\xC3\xA9t\xC3\xA9");
  EXPECT_STREQ(t.GetToken(1), "\xE2\x82\xAC");
}

}  // namespace
