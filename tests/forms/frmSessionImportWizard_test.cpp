// The Open menu's data file import wizard on the session window: the file
// question, the wizard's session opened in the window, and the paths that
// open nothing.
#include <gtest/gtest.h>

#include "forms/frmTextImport.h"
#include "frmSessionFixture.h"
#include "session/knVariable.h"

namespace {

using tkforms::S;
using W = frmTextImport;

// Adds a file with count and population columns, which the fixture's own rates file lacks, so that
// the wizard has those roles to give.
class frmSessionImportWizardTest : public tkforms::SessionFormTest {
 protected:
  // Sex, Year, Count, Pop, SE: two sexes over 2000..2011.
  std::string CountsCsv() {
    std::string text = "Sex,Year,Count,Pop,SE\n";
    for (int sex = 1; sex <= 2; ++sex)
      for (int y = 0; y < 12; ++y)
        text += std::to_string(sex) + "," + std::to_string(2000 + y) + "," + std::to_string(5 + y) + ",1000,0." +
                std::to_string(1 + y % 9) + "\n";
    return Write("counts.csv", text);
  }
};

TEST_F(frmSessionImportWizardTest, TheWizardsChoicesShowInTheWindow) {
  frmSession& form = OpenRates();
  const std::string file = CountsCsv();
  int shown = 0;
  // Stands in for showing the wizard. Its return value is the dialog's result: true opens the
  // wizard's session in the window, false leaves the window as it is.
  form.runTextImport = [&](W& wizard) {
    ++shown;
    EXPECT_EQ(wizard.Columns(), (std::vector<std::string>{"Sex", "Year", "Count", "Pop", "SE"}));
    // The Count column has its role before anything is set here, so the wizard proposed it itself.
    // Population and standard error are set explicitly below.
    EXPECT_EQ(wizard.GetRole(2), W::ROLE_COUNT);
    wizard.SetIndependentColumn(1);
    wizard.SetHasByVars(true);
    wizard.AddByVar(0);
    wizard.SetRole(3, W::ROLE_POPULATION);
    wizard.SetRole(4, W::ROLE_STANDARD_ERROR);
    return wizard.OnOkClick();
  };
  prompter_.AnswerFile(file);
  ASSERT_TRUE(form.ImportDataFileWithWizard(prefs_));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(prompter_.GetAsked().back().text, "Select Input Data File");
  EXPECT_EQ(prompter_.GetAsked().back().file.filter, "Text Data Files (*.csv *.gz *.txt)");
  EXPECT_EQ(form.GetDataFileName(), file);
  EXPECT_EQ(form.GetFileType(), frmSession::FT_DATA);
  const frmSessionControls& c = form.Controls();
  EXPECT_EQ(c.inputFile.text, file);
  EXPECT_EQ(c.independent.Text(), "Year");
  EXPECT_EQ(c.count.Text(), "Count");
  EXPECT_EQ(c.population.Text(), "Pop");
  EXPECT_EQ(c.standardError.Text(), "SE");
  EXPECT_EQ(c.byVars.entries, (std::vector<std::string>{"Sex"}));
  EXPECT_EQ(c.runType.selected, frmSession::RT_PROVIDED);
  EXPECT_TRUE(c.columnHeaders.checked);
  EXPECT_TRUE(c.delimComma.checked);
  EXPECT_TRUE(c.delimiterGroup.enabled);
  const knSession& session = form.GetSession();
  EXPECT_EQ(session.GetInt(S::NV_HETEROSCEDASTICITY), 2);
  EXPECT_EQ(session.GetInt(S::NV_DEPVAR_TYPE), S::DV_COUNT);
  // The two position calls count differently. Count is column index 2 and is reported as 3,
  // counted from one, while SE is index 4 and is reported as 4.
  EXPECT_EQ(session.GetKNVarPosition(S::KV_DEPENDENT), 3);
  EXPECT_EQ(session.GetRoleLocation(S::RL_STANDARD_ERROR), 4);
  ASSERT_EQ(session.GetNumByVars(), 1);
  EXPECT_STREQ(session.GetByVar(0).GetName(), "Sex");
  // An imported session exists only in the window until it is saved, so it must count as unsaved.
  EXPECT_TRUE(form.GetNeedsToBeSaved());
  // Saved and opened again, the session keeps the wizard's roles.
  frmSession& reopened = SaveAndReopen();
  EXPECT_EQ(reopened.Controls().independent.Text(), "Year");
  EXPECT_EQ(reopened.Controls().standardError.Text(), "SE");
  EXPECT_EQ(reopened.Controls().byVars.entries, (std::vector<std::string>{"Sex"}));
}

TEST_F(frmSessionImportWizardTest, NoFileOrACancelledWizardOpensNothing) {
  // A session is already open, so the test can show that both failed imports leave its file and
  // column choices in place.
  frmSession& form = OpenRates();
  const std::string before = form.GetDataFileName();
  bool wizard = false;
  // The assignment sets the flag and yields true, and the negation returns false. The hook thus
  // records its call and cancels in one expression.
  form.runTextImport = [&](W&) { return !(wizard = true); };
  prompter_.AnswerFile(std::nullopt);
  EXPECT_FALSE(form.ImportDataFileWithWizard(prefs_));
  // Without a file there is nothing to import, so the wizard must not have been shown.
  EXPECT_FALSE(wizard);
  prompter_.AnswerFile(CountsCsv());
  EXPECT_FALSE(form.ImportDataFileWithWizard(prefs_));
  EXPECT_TRUE(wizard);
  EXPECT_EQ(form.GetDataFileName(), before);
  EXPECT_EQ(form.Controls().independent.Text(), "Year");
  EXPECT_EQ(form.Controls().rate.Text(), "Rate");
  EXPECT_TRUE(prompter_.IsScriptDone());
}

}  // namespace
