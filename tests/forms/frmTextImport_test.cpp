// The data file import wizard's rules.
#include "forms/frmTextImport.h"

#include <gtest/gtest.h>

#include "core/KnException.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

using S = knSession;

class frmTextImportTest : public tktest::TempDir {
 protected:
  std::string Csv() {
    const std::string path = PathOf("d.csv");
    std::string text = "Sex,Year,Count,Pop,SE\n";
    for (int i = 0; i < 25; ++i) text += "1," + std::to_string(2000 + i) + ",5,100,0.1\n";
    tktest::WriteFileBytes(path, text);
    return path;
  }
  tktest::knScriptedPrompter prompter_;
  knSession session_;
};

TEST_F(frmTextImportTest, GuessesAndSteps) {
  frmTextImport w(session_, prompter_, Csv(), {"Sex", "Year", "Count", "Pop", "SE"});
  EXPECT_EQ(w.GetDelimiter(), S::DELIM_COMMA);
  EXPECT_TRUE(w.GetHasHeaders());
  EXPECT_EQ(w.Preview().size(), 20u);
  EXPECT_EQ(w.GetRole(2), frmTextImport::ROLE_COUNT);  // a column named "count"
  EXPECT_EQ(w.VariableLabel(2), "Variable 3:");
  EXPECT_EQ(frmTextImport::RoleItems().size(), 14u);
  EXPECT_EQ(w.StepTitle(), "Step 1: Independent Variable");
  w.Next();
  w.Next();
  w.Next();
  EXPECT_EQ(w.StepTitle(), "Define Remaining Variables");
  w.Previous();
  EXPECT_EQ(w.StepTitle(), "Step 2: By-Variables");
}

TEST_F(frmTextImportTest, OkChecksAndFillsTheSession) {
  frmTextImport w(session_, prompter_, Csv(), {"Sex", "Year", "Count", "Pop", "SE"});
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(w.OnOkClick());
  EXPECT_EQ(prompter_.GetAsked().back().text, "You must define an Independent Variable!");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Missing Independent Variable!");
  w.SetIndependentColumn(1);
  w.SetRole(4, frmTextImport::ROLE_INDEPENDENT);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(w.OnOkClick());
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Multiple Indpendent Variables Selected!");
  w.SetRole(4, frmTextImport::ROLE_STANDARD_ERROR);
  w.SetRole(3, frmTextImport::ROLE_POPULATION);
  w.AddByVar(0);
  w.SetDelimiter(S::DELIM_SPACE);
  w.SetMissing(S::MISSING_SPACE);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(w.OnOkClick());
  EXPECT_EQ(prompter_.GetAsked().back().text, "Delimiter and Missing Character cannot be the same.");
  EXPECT_EQ(session_.GetNumByVars(), 0);  // refused before anything was written
  w.SetDelimiter(S::DELIM_COMMA);
  bool verified = false;
  w.SetVerification([&](knSession&) { return verified = true; });
  try {
    EXPECT_TRUE(w.OnOkClick());
  } catch (const KnException& e) {
    FAIL() << e.GetErrorMessage() << " " << e.GetCallpath();
  }
  EXPECT_TRUE(verified);
  EXPECT_EQ(session_.GetKNVarPosition(S::KV_INDEPENDENT), 2);
  EXPECT_EQ(session_.GetNumByVars(), 1);
  EXPECT_EQ(session_.GetInt(S::NV_FIELD_DELIMITER), S::DELIM_COMMA);
  EXPECT_EQ(session_.GetInt(S::NV_HETEROSCEDASTICITY), 2);
  EXPECT_EQ(session_.GetKNVarPosition(S::KV_STANDARD_ERROR), 5);
  EXPECT_EQ(session_.GetKNVarPosition(S::KV_POPULATION), 4);
  EXPECT_EQ(session_.GetKNVarPosition(S::KV_COUNT), 3);
  EXPECT_EQ(session_.GetRoleLocation(S::RL_COUNT), 2);
  EXPECT_EQ(session_.GetRoleLocation(S::RL_CRUDE_RATE), -1);
  EXPECT_EQ(session_.GetInt(S::NV_DEPVAR_TYPE), S::DV_COUNT);
  // A failed verification keeps the wizard open.
  w.SetVerification([](knSession&) { return false; });
  EXPECT_FALSE(w.OnOkClick());
}

}  // namespace
