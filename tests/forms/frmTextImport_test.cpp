// The data file import wizard's rules: the guesses, the steps, OK's checks
// and how the roles fill the session.
#include "forms/frmTextImport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "forms/frmSessionText.h"
#include "session/knSession.h"
#include "session/knVariable.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

using S = knSession;
using W = frmTextImport;

// Builds its input files in the folder that TempDir provides. GoogleTest makes a new fixture
// object for each test, so prompter_ and session_ start unused and no scripted answer or session
// field carries over from one test to the next.
class frmTextImportTest : public tktest::TempDir {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, text);
    return path;
  }
  std::string WriteGzip(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    gzFile file = gzopen(path.c_str(), "wb");
    // gzwrite returns the number of uncompressed bytes it took, so comparing it with text.size()
    // catches a short write. The file is complete only after gzclose has flushed it.
    EXPECT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
    return path;
  }
  // Sex, Year, Count, Pop, SE over 25 years for one sex.
  std::string Csv() {
    std::string text = "Sex,Year,Count,Pop,SE\n";
    // Gives the years 2000 to 2024. With the header that makes 26 lines, more than the 20 the
    // preview holds, so a test can see the preview stop.
    for (int i = 0; i < 25; ++i) text += "1," + std::to_string(2000 + i) + ",5,100,0.1\n";
    return Write("d.csv", text);
  }
  tktest::knScriptedPrompter prompter_;
  knSession session_;
};

TEST_F(frmTextImportTest, GuessesAndSteps) {
  // The column names are given in file order, and their indexes, counted from 0, are the column
  // numbers that the role calls take.
  W w(session_, prompter_, Csv(), {"Sex", "Year", "Count", "Pop", "SE"});
  EXPECT_EQ(w.Caption(), "Data File Import Wizard");
  EXPECT_EQ(w.GetDelimiter(), S::DELIM_COMMA);
  EXPECT_EQ(w.GetMissing(), session_.GetInt(S::NV_MISSING_CHAR));
  EXPECT_TRUE(w.GetHasHeaders());
  ASSERT_EQ(w.Preview().size(), 20u);  // the header and 19 data lines
  EXPECT_EQ(w.Preview()[0], "Sex,Year,Count,Pop,SE");
  // Index 0 is the header, so index 19 is the 19th data row: i = 18 in Csv(), hence the year 2018.
  EXPECT_EQ(w.Preview()[19], "1,2018,5,100,0.1");
  EXPECT_EQ(w.GetRole(2), W::ROLE_COUNT);  // a column named "count"
  // Pop stays skipped although a population role exists, so that role has to be chosen by hand.
  EXPECT_EQ(w.GetRole(3), W::ROLE_SKIP);
  EXPECT_EQ(w.VariableLabel(2), "Variable 3:");
  EXPECT_EQ(W::RoleItems().size(), 14u);
  EXPECT_EQ(W::RoleItems()[0], "--skip, not used in Trendknot--");
  EXPECT_EQ(W::RoleItems()[13], "Proportion");
  EXPECT_EQ(w.StepTitle(), "Step 1: Independent Variable");
  EXPECT_FALSE(w.CanGoPrevious());
  w.Next();
  EXPECT_EQ(w.StepTitle(), "Step 2: By-Variables");
  w.Next();
  // One Previous from here must reach step 2 again, so this extra Next must not be counted past
  // the last step.
  w.Next();
  EXPECT_EQ(w.StepTitle(), "Define Remaining Variables");
  EXPECT_FALSE(w.CanGoNext());
  w.Previous();
  EXPECT_EQ(w.StepTitle(), "Step 2: By-Variables");
}

TEST_F(frmTextImportTest, HeaderGuess) {
  // Outside .csv files the first non-empty line decides: digits, periods and delimiters alone mean
  // data, other characters mean headers. In "1,5;2" the delimiter is the semicolon, so the comma
  // gives true, while "2000 5 1.5" split at spaces gives false. A first line with a minus sign is
  // also expected to give true.
  struct Case {
    const char* name;
    std::string text;
    int32_t delimiter;
    bool headers;
  } cases[] = {
      {"a.txt", "2000\t5\t1.5\n", S::DELIM_TAB, false},
      {"b.txt", "Year\tCount\n2000\t5\n", S::DELIM_TAB, true},
      {"c.txt", "\n\n2000 5 1.5\n", S::DELIM_SPACE, false},  // empty lines before the first line count for nothing
      {"d.txt", "1,5;2\n", S::DELIM_SEMICOLON, true},          // a decimal comma is not a number character here
      {"e.txt", "\"2000\";5\n", S::DELIM_SEMICOLON, true},     // nor a quote
      {"f.csv", "2000,5\n", S::DELIM_COMMA, true},             // a .csv file always has headers
      {"g.TXT", "-1\t2\n", S::DELIM_TAB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(W::GuessColumnHeaders(Write(c.name, c.text), c.delimiter), c.headers);
  }
  // Gzip files are read through gzip.
  EXPECT_TRUE(W::GuessColumnHeaders(WriteGzip("h.txt.gz", "Year\tRate\n2000\t1.5\n"), S::DELIM_TAB));
  EXPECT_FALSE(W::GuessColumnHeaders(WriteGzip("i.txt.gz", "2000\t1.5\n"), S::DELIM_TAB));
  const std::string gz = WriteGzip("j.txt.gz", "Year\tRate\n2000\t1.5\n");
  // The constructor makes its own guess and preview from the path, so both have to decompress the
  // file. The preview lines come without their line ends.
  W w(session_, prompter_, gz, {"Year", "Rate"});
  EXPECT_TRUE(w.GetHasHeaders());
  EXPECT_EQ(w.Preview(), (std::vector<std::string>{"Year\tRate", "2000\t1.5"}));
  // A file that cannot be read names itself and the guess.
  try {
    // The constructor guesses the headers itself, so the error surfaces here with
    // GuessColumnHeaders() in its call path. FAIL() is reached only if nothing is thrown.
    W missing(session_, prompter_, PathOf("none.txt"), {});
    FAIL() << "no error";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("none.txt"), std::string::npos) << e.GetErrorMessage();
    EXPECT_NE(std::string(e.GetCallpath()).find("GuessColumnHeaders()"), std::string::npos) << e.GetCallpath();
  }
}

// Regression: the header guess and the preview read the first line whole,
// whatever its length.
TEST_F(frmTextImportTest, LineBombIsPreviewedWithinBounds) {
  // The first line has 5 + 3 * kPreviewLineBytes characters, over three times what one preview
  // line may hold, yet the file stays small because the repeated x compresses well.
  const std::string path =
      WriteGzip("bomb.txt.gz", "Year," + std::string(3 * frmSessionText::kPreviewLineBytes, 'x') + "\n2000,1\n");
  EXPECT_TRUE(W::GuessColumnHeaders(path, S::DELIM_COMMA));
  W wizard(session_, prompter_, path, {"Year", "x"});
  // The long line is cut at kPreviewLineBytes and ends the preview, so "2000,1" does not follow
  // it.
  ASSERT_EQ(wizard.Preview().size(), 1u);
  EXPECT_EQ(wizard.Preview()[0].size(), frmSessionText::kPreviewLineBytes);
}

TEST_F(frmTextImportTest, AnotherDelimiterOrHeaderChoiceSplitsTheColumnsAnew) {
  // Must come before the wizard is built, which takes its starting delimiter from the session. The
  // file has no tab, so its whole header is one column, as in the name list passed in.
  session_.SetInt(S::NV_FIELD_DELIMITER, S::DELIM_TAB);
  const std::string file = Write("s.txt", "Year;\"Count; all\";Pop\n2000;5;100\n");
  W w(session_, prompter_, file, {"Year;\"Count; all\";Pop"});
  EXPECT_EQ(w.Columns().size(), 1u);
  w.SetIndependentColumn(0);
  w.SetDelimiter(S::DELIM_SEMICOLON);
  // The semicolon inside the quotes does not split the field, and the quotes themselves are
  // dropped: three columns, not four.
  EXPECT_EQ(w.Columns(), (std::vector<std::string>{"Year", "Count; all", "Pop"}));
  EXPECT_EQ(w.GetIndependentColumn(), -1);  // the choices start again
  w.SetIndependentColumn(0);
  // Without headers the names are made from the positions, counted from 1. The number of columns
  // stays 3, so column 0 still means the same data and the choice can be kept.
  w.SetHasHeaders(false);
  EXPECT_EQ(w.Columns(), (std::vector<std::string>{"Column 1", "Column 2", "Column 3"}));
  EXPECT_EQ(w.GetIndependentColumn(), 0);  // same columns: the choices stay
}

TEST_F(frmTextImportTest, ByVariablesKeepTheirOrder) {
  W w(session_, prompter_, Csv(), {"Sex", "Year", "Count", "Pop", "SE"});
  w.SetIndependentColumn(1);
  // Only the independent variable is left out. Column 2 is offered although it already has the
  // guessed count role.
  EXPECT_EQ(w.AvailableByVarColumns(), (std::vector<int32_t>{0, 2, 3, 4}));
  w.AddByVar(1);  // the independent variable cannot be one
  w.AddByVar(3);
  w.AddByVar(0);
  // Adding a column that is already in the list changes nothing.
  w.AddByVar(0);
  EXPECT_TRUE(w.GetHasByVars());
  EXPECT_EQ(w.ByVarOrder(), (std::vector<int32_t>{3, 0}));
  EXPECT_FALSE(w.IsRemainingColumn(3));
  // The move and remove calls take a position in the list, not a column number. Position 0 holds
  // column 3 here, so moving it down turns {3, 0} into {0, 3}.
  w.MoveByVarDown(0);
  EXPECT_EQ(w.ByVarOrder(), (std::vector<int32_t>{0, 3}));
  // Moving the last entry down or the first one up leaves the order alone.
  w.MoveByVarDown(1);
  w.MoveByVarUp(0);
  EXPECT_EQ(w.ByVarOrder(), (std::vector<int32_t>{0, 3}));
  w.MoveByVarUp(1);
  EXPECT_EQ(w.ByVarOrder(), (std::vector<int32_t>{3, 0}));
  // Position 0 holds column 3, so {0} is left. Read as a column number, the argument would have
  // left {3}.
  w.RemoveByVar(0);
  EXPECT_EQ(w.ByVarOrder(), (std::vector<int32_t>{0}));
  EXPECT_TRUE(w.IsRemainingColumn(3));
  // A by-variable chosen as the independent variable leaves the list.
  w.SetIndependentColumn(0);
  EXPECT_TRUE(w.ByVarOrder().empty());
  // Column 1 was the independent variable until column 0 took its place. It falls back to skip, so
  // there are not two of them.
  EXPECT_EQ(w.GetRole(1), W::ROLE_SKIP);
  w.AddByVar(1);
  // Turning by-variables off empties the list and also resets the role of the columns that were in
  // it.
  w.SetHasByVars(false);
  EXPECT_TRUE(w.ByVarOrder().empty());
  EXPECT_EQ(w.GetRole(1), W::ROLE_SKIP);
  // "By-Variable" in a role drop-down sets no role.
  w.SetRole(4, W::ROLE_BYVAR);
  EXPECT_EQ(w.GetRole(4), W::ROLE_SKIP);
}

TEST_F(frmTextImportTest, OkRefusesWithTheDesignedMessagesAndWritesNothing) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> roles;
    int32_t delimiter, missing;
    const char* text;
    const char* caption;
  } cases[] = {
      {{}, S::DELIM_COMMA, S::MISSING_PERIOD, "You must define an Independent Variable!",
       "Missing Independent Variable!"},
      {{{1, W::ROLE_INDEPENDENT}, {4, W::ROLE_INDEPENDENT}}, S::DELIM_COMMA, S::MISSING_PERIOD,
       "You have defined more than one Independent Variable!", "Multiple Indpendent Variables Selected!"},
      {{{0, W::ROLE_INDEPENDENT}}, S::DELIM_SPACE, S::MISSING_SPACE,
       "Delimiter and Missing Character cannot be the same.", "Notice"},
  };
  const std::string file = Csv();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new session for each case, so the zero counts below show what this one refused OK left
    // behind.
    knSession session;
    W w(session, prompter_, file, {"Sex", "Year", "Count", "Pop", "SE"});
    // The delimiter goes first because a new split clears the choices made so far. With a space
    // the comma header becomes a single column, so the third case can only use column 0.
    w.SetDelimiter(c.delimiter);
    w.SetMissing(c.missing);
    for (auto [column, role] : c.roles) w.SetRole(column, role);
    w.AddByVar(0);
    bool verified = false;
    // The assignment yields true, so this check would let OK succeed if it were called. That
    // verified stays false shows that the wizard's own checks come first and stop it.
    w.SetVerification([&](knSession&) { return verified = true; });
    // The prompter is shared by the cases and keeps its history, so one answer is queued per case
    // and back() is the latest message.
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_FALSE(w.OnOkClick());
    EXPECT_EQ(prompter_.GetAsked().back().text, c.text);
    EXPECT_EQ(prompter_.GetAsked().back().caption, c.caption);
    EXPECT_FALSE(verified);
    EXPECT_EQ(session.GetNumVars(), 0);
    EXPECT_EQ(session.GetNumByVars(), 0);
    // The wizard holds the case's delimiter by now. Comparing with a default session shows that it
    // was not written through on refusal.
    EXPECT_EQ(session.GetInt(S::NV_FIELD_DELIMITER), knSession().GetInt(S::NV_FIELD_DELIMITER));
  }
}

TEST_F(frmTextImportTest, RolesFillTheSessionFields) {
  // Columns: 0 Sex, 1 Year, then the role columns a .. k (2 .. 12).
  std::string header = "Sex,Year";
  std::vector<std::string> columns = {"Sex", "Year"};
  // Puts the letter a at column 2 and k at column 12. None of these names leads to a guessed role,
  // so the roles are just those a case sets.
  for (char c = 'a'; c <= 'k'; ++c) {
    header += std::string(",") + c;
    columns.emplace_back(1, c);
  }
  std::string text = header + "\n";
  for (int y = 0; y < 12; ++y) {
    text += "1," + std::to_string(2000 + y);
    for (int k = 0; k < 11; ++k) text += ",1";
    text += "\n";
  }
  const std::string file = Write("roles.csv", text);
  // The eleven roles that have a location in the session. Skip, independent and by-variable are
  // the other three of the 14 role items and are checked separately or not at all.
  const std::map<int32_t, int32_t> locationOfRole = {
      {W::ROLE_COUNT, S::RL_COUNT},
      {W::ROLE_AGE_ADJUSTED_RATE, S::RL_AGE_ADJUSTED_RATE},
      {W::ROLE_POPULATION, S::RL_POPULATION},
      {W::ROLE_STANDARD_ERROR, S::RL_STANDARD_ERROR},
      {W::ROLE_ADJUSTMENT, S::RL_ADJUSTMENT},
      {W::ROLE_STANDARD_POPULATION, S::RL_STANDARD_POPULATION},
      {W::ROLE_NUMERATOR, S::RL_NUMERATOR},
      {W::ROLE_DENOMINATOR, S::RL_DENOMINATOR},
      {W::ROLE_CRUDE_RATE, S::RL_CRUDE_RATE},
      {W::ROLE_PERCENT, S::RL_PERCENT},
      {W::ROLE_PROPORTION, S::RL_PROPORTION}};
  // The type follows a fixed priority, not the order of setting: age-adjusted rate, crude rate,
  // count, proportion, percent, and count again if none is chosen. In "count before proportion"
  // the proportion is set first and on a lower column, yet the type is DV_COUNT.
  // Heteroscedasticity is 2 in the two cases with a standard error column and 0 in the others.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> roles;  // column, role
    int32_t type;
    int32_t heteroscedasticity;
  } cases[] = {
      {"every role", {{2, W::ROLE_COUNT}, {3, W::ROLE_AGE_ADJUSTED_RATE}, {4, W::ROLE_POPULATION},
                      {5, W::ROLE_STANDARD_ERROR}, {6, W::ROLE_ADJUSTMENT}, {7, W::ROLE_STANDARD_POPULATION},
                      {8, W::ROLE_NUMERATOR}, {9, W::ROLE_DENOMINATOR}, {10, W::ROLE_CRUDE_RATE},
                      {11, W::ROLE_PERCENT}, {12, W::ROLE_PROPORTION}},
       S::DV_AGE_ADJUSTED_RATE, 2},
      {"crude rate before count", {{12, W::ROLE_CRUDE_RATE}, {2, W::ROLE_COUNT}, {3, W::ROLE_PERCENT}},
       S::DV_CRUDE_RATE, 0},
      {"count before proportion", {{4, W::ROLE_PROPORTION}, {9, W::ROLE_COUNT}}, S::DV_COUNT, 0},
      {"proportion before percent", {{4, W::ROLE_PERCENT}, {5, W::ROLE_PROPORTION}}, S::DV_PROPORTION, 0},
      {"percent", {{4, W::ROLE_PERCENT}, {6, W::ROLE_STANDARD_ERROR}}, S::DV_PERCENT, 2},
      {"none of them", {{4, W::ROLE_POPULATION}}, S::DV_COUNT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    knSession session;
    // Starts from a type that no case expects, so a type that OK failed to write cannot pass by
    // chance.
    session.SetInt(S::NV_DEPVAR_TYPE, S::DV_OTHER);
    W w(session, prompter_, file, columns);
    w.SetIndependentColumn(1);
    w.AddByVar(0);
    for (auto [column, role] : c.roles) w.SetRole(column, role);
    ASSERT_TRUE(w.OnOkClick());
    EXPECT_EQ(session.GetInt(S::NV_DEPVAR_TYPE), c.type);
    EXPECT_EQ(session.GetInt(S::NV_HETEROSCEDASTICITY), c.heteroscedasticity);
    // Variable positions count from 1, so column 1 is position 2.
    EXPECT_EQ(session.GetKNVarPosition(S::KV_INDEPENDENT), 2);
    ASSERT_EQ(session.GetNumByVars(), 1);
    EXPECT_STREQ(session.GetByVar(0).GetName(), "Sex");
    for (auto [role, location] : locationOfRole) {
      // Role locations count columns from 0, and -1 means not chosen.
      int32_t expected = -1;
      for (auto [column, r] : c.roles)
        if (r == role) expected = column;
      EXPECT_EQ(session.GetRoleLocation(location), expected) << "role " << role;
    }
    // Variable role slots: adjustment 6, standard error 2, population 3,
    // standard population 4, count 5 (1-based columns, 0 when not chosen).
    const std::pair<int32_t, int32_t> slots[] = {{S::KV_ADJUSTMENT, W::ROLE_ADJUSTMENT},
                                                 {S::KV_STANDARD_ERROR, W::ROLE_STANDARD_ERROR},
                                                 {S::KV_POPULATION, W::ROLE_POPULATION},
                                                 {S::KV_STANDARD_POPULATION, W::ROLE_STANDARD_POPULATION},
                                                 {S::KV_COUNT, W::ROLE_COUNT}};
    for (auto [slot, role] : slots) {
      int32_t expected = 0;
      for (auto [column, r] : c.roles)
        if (r == role) expected = column + 1;
      // The same choice reads differently in the two places: population on column 4 has role
      // location 4 but variable position 5.
      EXPECT_EQ(session.GetKNVarPosition(slot), expected) << "slot " << slot;
    }
  }
}

TEST_F(frmTextImportTest, OkFillsTheSessionAndAFailedVerificationKeepsTheWizardOpen) {
  W w(session_, prompter_, Csv(), {"Sex", "Year", "Count", "Pop", "SE"});
  w.SetIndependentColumn(1);
  // Chosen against the file order on purpose: the session must list Pop before Sex.
  w.AddByVar(3);
  w.AddByVar(0);
  w.SetMissing(S::MISSING_NA);
  int verifications = 0;
  w.SetVerification([&](knSession& s) {
    ++verifications;
    // Compares addresses: the verification gets the wizard's own session, not a copy, so it can
    // look at what OK has just filled in.
    EXPECT_EQ(&s, &session_);
    return false;
  });
  EXPECT_FALSE(w.OnOkClick());
  EXPECT_EQ(verifications, 1);
  // A second OK describes the file again: nothing is added twice.
  w.SetVerification([&](knSession&) { return ++verifications > 0; });
  EXPECT_TRUE(w.OnOkClick());
  // Still 5 variables after two OKs, where appending would have given 10. The by-variables
  // likewise stay at 2.
  EXPECT_EQ(session_.GetNumVars(), 5);
  EXPECT_STREQ(session_.GetVar(4).GetName(), "SE");
  ASSERT_EQ(session_.GetNumByVars(), 2);
  EXPECT_STREQ(session_.GetByVar(0).GetName(), "Pop");
  EXPECT_STREQ(session_.GetByVar(1).GetName(), "Sex");
  EXPECT_TRUE(session_.GetBool(S::NV_HAS_COLUMN_HEADERS));
  EXPECT_EQ(session_.GetInt(S::NV_FIELD_DELIMITER), S::DELIM_COMMA);
  EXPECT_EQ(session_.GetInt(S::NV_MISSING_CHAR), S::MISSING_NA);
  KnString input;
  EXPECT_EQ(std::string(session_.GetString(S::SV_INPUT_FILE, input)), PathOf("d.csv"));
  // Count is column 2, so its position is 3. Its role was never set by hand here.
  EXPECT_EQ(session_.GetKNVarPosition(S::KV_COUNT), 3);  // the guessed count role
}

}  // namespace
