/*
 * Checks how a line of text becomes a record of fields and how a field becomes a number. The rules
 * object takes its delimiter, missing marker and separators from a session; SplitLine applies them
 * to a line, and NormaliseNumber and IsNumber to a single field. The free functions for splitting
 * and quote removal are compared with the tokenizer and the session tools, which serve as the
 * reference.
 */
#include "input/knInputFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnStringTokenizer.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

std::vector<std::string> Fields(const knInputRecord& record) {
  std::vector<std::string> out;
  for (const KnString& f : record) out.push_back(f.GetCString());
  return out;
}

// The session ends with this call, so the tests use the returned rules after it is gone.
knInputFieldRules Rules(int missing, int thousands, int decimal = 0, int delimiter = knSession::DELIM_COMMA) {
  knSession session;
  session.SetInt(knSession::NV_FIELD_DELIMITER, delimiter);
  session.SetInt(knSession::NV_MISSING_CHAR, missing);
  session.SetInt(knSession::NV_THOUSANDS_SEPARATOR, thousands);
  session.SetInt(knSession::NV_DECIMAL_SEPARATOR, decimal);
  return knInputFieldRules(session);
}

TEST(knInputFields, FieldRulesTable) {
  struct Case {
    const char* name;
    int missing;
    // Selects the character removed from numbers: 0 the period, so 1.234 becomes 1234, and 1 the
    // comma.
    int thousands;
    const char* line;
    bool blank;
    std::vector<std::string> fields;
  };
  // In the thousands comma case the comma is also the delimiter. The quotes keep the field whole,
  // and only then can the comma be dropped, so the quoted 1,234 becomes 1234 and not two fields.
  const std::vector<Case> cases = {
      {"space marker fills an empty field", knSession::MISSING_SPACE, 1, "1990,,5", false, {"1990", " ", "5"}},
      {"NA marker and thousands comma", knSession::MISSING_NA, 1, "\"1,234\"", false, {"1234"}},
      {"NA marker fills an empty field", knSession::MISSING_NA, 1, "1990,,5", false, {"1990", "NA", "5"}},
      {"delimiters and spaces are blank", knSession::MISSING_SPACE, 1, ",,,,,  ", true, {}},
      {"empty line is blank", knSession::MISSING_PERIOD, 1, "", true, {}},
      {"quoted comma stays one field", knSession::MISSING_PERIOD, 0, "A,\"x,y\",3", false, {"A", "x,y", "3"}},
      {"one-character field after a quoted one", knSession::MISSING_PERIOD, 0, "A,\"x,y\",3,4", false,
       {"A", "x,y", "3", "4"}},
      {"thousands period removed", knSession::MISSING_PERIOD, 0, "1.234,5", false, {"1234", "5"}},
      {"marker not space trims the fields", knSession::MISSING_PERIOD, 1, "  7 , 8  ", false, {"7", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    knInputRecord record;
    // SplitLine returns false for a line with nothing but delimiters and spaces; its record is
    // then not looked at.
    const bool used = Rules(c.missing, c.thousands).SplitLine(c.line, true, record);
    EXPECT_EQ(!used, c.blank);
    if (used) {
      EXPECT_EQ(Fields(record), c.fields);
    }
  }
}

// The one-pass splitter gives the tokens of the tokenizer, and the one-pass
// quote removal the session tools' result.
TEST(knInputFields, SplitterAndQuoteRemovalAgreeWithTheTokenizer) {
  // The lines cover empty fields at the start, middle and end, and quotes that open or close
  // inside a field, where a one-pass splitter could most easily differ.
  const std::vector<std::string> lines = {
      "",        "a",          "a,b",          ",a,,b,",        " a , b ",     "\"a,b\",c",  "\"a,b\",,c",
      "x\"a,b\"", "\"a,b\"x,c", "ab\"c,d\"e,f", "1990,,5",    "\"q\",\"r\"", "a,\"b\""};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    for (bool quotes : {false, true}) {
      KnStringTokenizer tokenizer(line.c_str(), ",");
      // Parses the line again with quoted sections ignored, so that delimiters inside quotes do
      // not split; this replaces the plain tokens from the constructor.
      if (quotes) tokenizer.ParseStringWithIgnoredSections(line.c_str(), "\"");
      std::vector<std::string> expected;
      for (uint32_t i = 0; i < tokenizer.GetNumTokens(); ++i) expected.push_back(tokenizer.GetToken(i).GetCString());
      std::vector<std::string> got;
      knSplitFields(line, ',', quotes, got);
      EXPECT_EQ(got, expected) << (quotes ? "with quotes" : "plain");
    }
    KnString reference(line.c_str());
    RemoveUnnecessaryQuotes(reference, ",", "NA");
    std::string ours = line;
    // Both removals edit their string in place, so each works on its own copy of the line.
    knRemoveUnnecessaryQuotes(ours, ',', "NA");
    EXPECT_EQ(ours, reference.GetCString());
  }
}

TEST(knInputFields, DecimalCommaIsNormalisedForNumbers) {
  const knInputFieldRules rules = Rules(knSession::MISSING_PERIOD, 0, 1);
  EXPECT_EQ(std::string(rules.NormaliseNumber("0,5").GetCString()), "0.5");
  double value = 0.0;
  // IsNumber gets the raw text with its comma, so it has to normalise the decimal separator
  // itself.
  EXPECT_TRUE(rules.IsNumber("0,5", value));
  EXPECT_DOUBLE_EQ(value, 0.5);
}

TEST(knInputFields, NonFiniteTextIsNotANumber) {
  for (int decimal : {0, 1}) {
    const knInputFieldRules rules = Rules(knSession::MISSING_PERIOD, 0, decimal);
    // The C library's number parsing accepts nan and inf, and 1e400 is beyond the largest double
    // (about 1.8e308), so a successful parse is not enough to call a text a number.
    for (const char* text : {"nan", "inf", "-INF", "1e400"}) {
      SCOPED_TRACE(text);
      double value = 0.0;
      EXPECT_FALSE(rules.IsNumber(text, value));
    }
  }
}

}  // namespace
