// The data file import wizard window: the three steps driven on a small CSV
// from the session window's Open menu entry, the session window showing the
// choices afterwards, and a data error in the verification keeping the
// wizard open.
#include "ui/frmTextImportDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <string>

#include "forms/frmSession.h"
#include "forms/knRegistry.h"
#include "session/knSession.h"
#include "session/knVariable.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmSessionWidget.h"
#include "ui/knSessionHost.h"

namespace {

using S = knSession;

// A user's choice in a drop-down (a programmatic index change is no choice).
void Choose(QComboBox* box, int index) {
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// A picture of the widget at its size, for a person to look at.
void Shot(QWidget& widget, const std::string& name) {
  QApplication::processEvents();
  widget.grab().save(tktest::ScreenshotPath(name));
}

class frmTextImportDialogTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    knRegistry::SetFolders(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
    std::string text = "Year,Rate\n";
    for (int y = 0; y < 12; ++y) text += std::to_string(2000 + y) + "," + std::to_string(10 + y) + ".5\n";
    first_ = Write("first.csv", text);
  }
  void TearDown() override {
    knRegistry::SetFolders(KnString(""), KnString(""));
    tktest::TempDir::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, text);
    return path;
  }
  // Sex, Year, Count, Pop, SE: the second sex has yearsOfSex2 years.
  std::string CountsCsv(int yearsOfSex2 = 12) {
    std::string text = "Sex,Year,Count,Pop,SE\n";
    for (int sex = 1; sex <= 2; ++sex)
      for (int y = 0; y < (sex == 1 ? 12 : yearsOfSex2); ++y)
        text += std::to_string(sex) + "," + std::to_string(2000 + y) + "," + std::to_string(5 + y) + ",1000,0." +
                std::to_string(1 + y % 9) + "\n";
    return Write("counts.csv", text);
  }
  // The session window of first.csv whose dialogs the test drives: drive
  // gets the wizard and returns the dialog's result.
  void OpenWindow(const std::function<int(frmTextImportDialog&)>& drive) {
    host_ = std::make_unique<knSessionHost>(first_, prompter_, 1);
    widget_ = host_->CreateWindow(nullptr);
    widget_->resize(1000, 700);
    widget_->SetDialogRunner([drive](QDialog& dialog) {
      auto* wizard = dynamic_cast<frmTextImportDialog*>(&dialog);
      if (wizard == nullptr) return static_cast<int>(QDialog::Rejected);
      wizard->show();
      QApplication::processEvents();
      return drive(*wizard);
    });
  }
  void TearDownWindow() {
    delete widget_;
    host_.reset();
  }

  tktest::knScriptedPrompter prompter_;
  std::string first_;
  std::unique_ptr<knSessionHost> host_;
  frmSessionWidget* widget_ = nullptr;
};

TEST_F(frmTextImportDialogTest, ThreeStepsOnACsvAndTheSessionWindowShowsTheChoices) {
  const std::string file = CountsCsv();
  OpenWindow([&](frmTextImportDialog& w) {
    // Step 1: the file's layout, the preview, the independent variable.
    EXPECT_EQ(w.windowTitle(), "Data File Import Wizard");
    EXPECT_EQ(w.StepTitle()->text(), "Step 1: Independent Variable");
    EXPECT_EQ(w.DelimiterBox()->currentText(), "Comma");
    EXPECT_TRUE(w.HeadersBox()->isChecked());
    EXPECT_EQ(w.HeadersBox()->text(), "File contains column headers");
    EXPECT_EQ(w.PreviewBox()->document()->blockCount(), 21);  // 20 lines and the empty last block
    EXPECT_TRUE(w.PreviewBox()->toPlainText().startsWith("Sex,Year,Count,Pop,SE\n1,2000,5,1000,0.1\n"));
    EXPECT_NE(w.findChild<QLabel*>(), nullptr);
    bool note = false;
    for (QLabel* label : w.findChildren<QLabel*>())
      note = note || label->text() == "NOTE: This preview screen only shows the first 20 lines of the data file.";
    EXPECT_TRUE(note);
    EXPECT_FALSE(w.PreviousButton()->isEnabled());
    EXPECT_EQ(w.IndependentBox()->count(), 5);
    Choose(w.IndependentBox(), 1);
    Shot(w, "text_import_step1");
    w.NextButton()->click();

    // Step 2: the by-variables, in order.
    EXPECT_EQ(w.StepTitle()->text(), "Step 2: By-Variables");
    EXPECT_TRUE(w.ByVarsNo()->isChecked());
    EXPECT_FALSE(w.AddButton()->isEnabled());
    w.ByVarsYes()->click();
    EXPECT_EQ(w.AvailableList()->count(), 4);  // Year is the independent variable
    w.AvailableList()->setCurrentRow(2);        // Pop
    w.AddButton()->click();
    w.AvailableList()->setCurrentRow(0);  // Sex
    w.AddButton()->click();
    EXPECT_EQ(w.ByVarList()->count(), 2);
    EXPECT_EQ(w.ByVarList()->item(0)->text(), "Pop");
    w.ByVarList()->setCurrentRow(1);
    w.UpButton()->click();
    EXPECT_EQ(w.ByVarList()->item(0)->text(), "Sex");
    EXPECT_EQ(w.ByVarList()->currentRow(), 0);
    Shot(w, "text_import_step2");
    w.ByVarList()->setCurrentRow(1);
    w.RemoveButton()->click();
    EXPECT_EQ(w.ByVarList()->count(), 1);
    w.NextButton()->click();

    // Step 3: one role drop-down per column.
    EXPECT_EQ(w.StepTitle()->text(), "Define Remaining Variables");
    EXPECT_FALSE(w.NextButton()->isEnabled());
    EXPECT_EQ(w.RoleBox(0)->currentText(), "By-Variable");
    EXPECT_FALSE(w.RoleBox(0)->isEnabled());
    EXPECT_EQ(w.RoleBox(1)->currentText(), "Independent Variable");
    EXPECT_EQ(w.RoleBox(2)->currentText(), "Count");  // the column named "Count"
    EXPECT_TRUE(w.RoleBox(3)->isEnabled());
    Choose(w.RoleBox(3), 5);  // Population
    Choose(w.RoleBox(4), 6);  // Standard Error
    Shot(w, "text_import_step3");
    w.OkButton()->click();  // verified on the job window
    EXPECT_EQ(w.result(), QDialog::Accepted);
    return w.result();
  });
  prompter_.AnswerFile(file);
  ASSERT_TRUE(host_->ImportDataFile());
  const frmSession& form = host_->GetForm();
  EXPECT_EQ(form.GetDataFileName(), file);
  const frmSessionControls& c = form.Controls();
  auto shown = [&](const frmList& list) {
    auto* box = qobject_cast<QComboBox*>(widget_->WidgetOf(&list));
    return box != nullptr ? box->currentText().toStdString() : std::string("(no box)");
  };
  EXPECT_EQ(shown(c.independent), "Year");
  EXPECT_EQ(shown(c.count), "Count");
  EXPECT_EQ(shown(c.population), "Pop");
  EXPECT_EQ(shown(c.standardError), "SE");
  const knSession& session = form.GetSession();
  ASSERT_EQ(session.GetNumByVars(), 1);
  EXPECT_STREQ(session.GetByVar(0).GetName(), "Sex");
  EXPECT_TRUE(session.GetByVar(0).HasFormat());  // the verification built it
  EXPECT_EQ(session.GetInt(S::NV_HETEROSCEDASTICITY), 2);
  EXPECT_EQ(session.GetRoleLocation(S::RL_POPULATION), 3);
  widget_->show();
  Shot(*widget_, "text_import_session_window");
  EXPECT_TRUE(prompter_.IsScriptDone());
  TearDownWindow();
}

TEST_F(frmTextImportDialogTest, ADataErrorInTheVerificationKeepsTheWizardOpen) {
  const std::string file = CountsCsv(11);
  bool stayedOpen = false;
  OpenWindow([&](frmTextImportDialog& w) {
    Choose(w.IndependentBox(), 1);
    w.NextButton()->click();
    w.ByVarsYes()->click();
    w.AvailableList()->setCurrentRow(0);
    w.AddButton()->click();
    prompter_.AnswerMessage(knAnswer::Ok);
    w.OkButton()->click();
    stayedOpen = w.isVisible() && w.result() != QDialog::Accepted;
    w.CancelButton()->click();
    return w.result();
  });
  prompter_.AnswerFile(file);
  EXPECT_FALSE(host_->ImportDataFile());
  EXPECT_TRUE(stayedOpen);
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().caption, "ERROR!!!");
  EXPECT_EQ(prompter_.GetAsked().back().text.rfind("The number of observations must be equal for all By-Groups!", 0),
            0u)
      << prompter_.GetAsked().back().text;
  // The window keeps its file.
  EXPECT_EQ(host_->GetForm().GetDataFileName(), first_);
  TearDownWindow();
}

}  // namespace
