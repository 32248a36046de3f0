// The session window's dialogs as widgets, opened from the window's buttons
// and driven offscreen; every message goes through the scripted prompter.
#include "ui/frmSessionDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <deque>

#include "core/KnFormat.h"
#include "forms/dlgSessionPreferences.h"
#include "forms/frmSessionFixture.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "session/knSessionConstants.h"
#include "support/knFakeDownloader.h"
#include "ui/frmSessionWidget.h"

namespace {

using tkforms::S;
using Handler = std::function<int(QDialog&)>;

// Keeps the preference defaults in memory, so the tests neither read nor change stored user
// settings. Load() returns whatever Save() last stored, or the values below if nothing was saved.
class FakeDefaults : public dlgSessionPreferencesDefaults {
 public:
  Values Load() override { return stored; }
  void Save(const Values& values) override { stored = values; }
  // The seed comes first, then the significance levels. The preferences test follows 123 and 0.04
  // from here into the session.
  Values stored{"123", "0.01", "0.02", "0.03", "0.04"};
};

// Runs the session window with its dialogs scripted. A test queues one handler for each dialog it
// expects with Then(), clicks the button that opens it, and the window calls Next() in place of a
// modal loop. The handler fills in the dialog, checks it and returns its result. An empty queue
// afterwards proves that the expected dialogs really opened.
class SessionDialogsTest : public tkforms::SessionFormTest {
 protected:
  // The window on the open form, its dialogs run by the queued handlers.
  frmSessionWidget& Window() {
    // form_ must already hold an open session, from OpenRates() or from the test itself, because
    // the widget is built on it by reference.
    form_->Shown();
    widget_ = std::make_unique<frmSessionWidget>(*form_);
    // From here on the window's dialogs go through Next(), so nothing blocks waiting for a user.
    widget_->SetDialogRunner([this](QDialog& dialog) { return Next(dialog); });
    downloader_.SetNetworkAvailable(true);
    context_.prompter = &prompter_;
    context_.downloader = &downloader_;
    context_.siteAddress = "https://site.test";
    widget_->SetShellContext(context_);
    widget_->SetStandardPopsFolder(tktest::DataPath("forms/stdpops"));
    auto defaults = std::make_unique<FakeDefaults>();
    // The pointer is taken before the ownership moves to the widget.
    defaults_ = defaults.get();
    widget_->SetPreferencesDefaults(std::move(defaults));
    widget_->resize(1000, 860);
    widget_->show();
    return *widget_;
  }
  void Then(Handler handler) { handlers_.push_back(std::move(handler)); }
  int Next(QDialog& dialog) {
    if (handlers_.empty()) {
      // An unexpected dialog fails the test but is answered as cancelled, so the run goes on and
      // names the dialog instead of crashing on an empty queue.
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return QDialog::Rejected;
    }
    Handler handler = std::move(handlers_.front());
    // The handler leaves the queue before it runs, so a further dialog opened from inside it would
    // get the next handler and not the same one again.
    handlers_.pop_front();
    // Shown without exec(), so visibility and screenshots work while control stays with the
    // handler. Its return value becomes the dialog's result for the window.
    dialog.show();
    return handler(dialog);
  }
  // Presses OK; the result is whether the dialog closed with it.
  static int PressOk(QDialog& dialog) {
    // accept() may refuse the input and leave the dialog open without touching the result. Setting
    // Rejected first makes sure that an Accepted read afterwards comes from this press.
    dialog.setResult(QDialog::Rejected);
    dialog.accept();
    return dialog.result();
  }
  static void Shot(QWidget& widget, const char* name) {
    const QString folder = QStringLiteral(TK_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name);
  }
  // Widgets are looked up by the address of the form state they display. The result is null when
  // that widget is not a push button.
  QPushButton* ButtonOf(const void* state) { return qobject_cast<QPushButton*>(widget_->WidgetOf(state)); }
  // Needs at least one question asked before, since it reads the last entry of the list.
  const std::string& LastText() { return prompter_.GetAsked().back().text; }

  tktest::knFakeDownloader downloader_;
  knShellContext context_;
  FakeDefaults* defaults_ = nullptr;
  std::unique_ptr<frmSessionWidget> widget_;
  std::deque<Handler> handlers_;
};

TEST_F(SessionDialogsTest, IndependentVariableDefineChecksTheCalculationValues) {
  // Ten yearly points, 2000 to 2009, so row 9 of the table is 2009.
  OpenRates(1, 10, false);
  frmSessionWidget& window = Window();
  Then([this](QDialog& d) -> int {
    // A cast to a reference throws if another kind of dialog was opened, so the handler cannot go
    // on with the wrong one. The other handlers rely on the same.
    auto& dialog = dynamic_cast<dlgVariableDefineWidget&>(d);
    QTableWidget* rows = dialog.RowTable();
    EXPECT_EQ(rows->rowCount(), 10);
    EXPECT_EQ(rows->item(0, dlgVariableDefineWidget::kDataValue)->text(), "2000");
    EXPECT_EQ(dialog.NameBox()->text(), "Year");
    EXPECT_FALSE(rows->item(0, dlgVariableDefineWidget::kDisplayLabel)->flags() & Qt::ItemIsEditable);
    // Custom labels from a column of the data.
    dialog.CustomLabelsBox()->click();
    EXPECT_TRUE(dialog.LabelSourceList()->isEnabled());
    dialog.LabelSourceList()->setCurrentIndex(3);  // Rate
    EXPECT_EQ(rows->item(1, dlgVariableDefineWidget::kDisplayLabel)->text(), "12.5");
    EXPECT_TRUE(rows->item(1, dlgVariableDefineWidget::kDisplayLabel)->flags() & Qt::ItemIsEditable);
    // Custom labels are switched off again before the calculation values are tried.
    dialog.CustomLabelsBox()->click();
    // Row 2 is the third value, which the message calls #3. Setting it to 2001 repeats the value
    // of row 1, so the order is no longer strictly ascending and OK is refused.
    rows->item(2, dlgVariableDefineWidget::kCalcValue)->setText("2001");
    Shot(dialog, "dialog_variable_define.png");
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    EXPECT_EQ(LastText(),
              "Calculation value #3 (2001) is equal to the previous values.  All calculation values must be unique "
              "and in ascending order.");
    // The dialog stayed open after the refusal, so the value is repaired in place and OK is
    // pressed again at the end.
    rows->item(2, dlgVariableDefineWidget::kCalcValue)->setText("2002");
    // Unchecking a row disables its values and turns the button into "Select All".
    rows->item(9, dlgVariableDefineWidget::kInclude)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(rows->item(9, dlgVariableDefineWidget::kCalcValue)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(dialog.SelectAllButton()->text(), "Select &All");
    dialog.NameBox()->setText("Calendar Year");
    return PressOk(dialog);
  });
  ButtonOf(&form_->Controls().defineIndependent)->click();
  ASSERT_TRUE(handlers_.empty());
  // The unchecked row 9 comes back as the excluded value 2009, which leaves index 8 as the last
  // included point.
  EXPECT_EQ(form_->InputFilePage().ExcludedValues(), std::vector<std::string>{"2009"});
  EXPECT_EQ(form_->InputFilePage().GetLastIncludedPointIndex(), 8);
  // The new name replaces the column's name in the form and also the entry in the window's list of
  // variables.
  EXPECT_EQ(form_->InputFilePage().GetColumns()[1], "Calendar Year");
  EXPECT_EQ(qobject_cast<QComboBox*>(window.WidgetOf(&form_->Controls().independent))->itemText(1), "Calendar Year");

  // Every row unchecked but one is refused.
  Then([this](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgVariableDefineWidget&>(d);
    // Row 9 is still unchecked from the first visit, so the button starts as "Select All". One
    // click checks the rows, the next clears them, and checking row 0 then leaves one point where
    // two are needed.
    dialog.SelectAllButton()->click();  // Select All
    dialog.SelectAllButton()->click();  // Deselect All
    dialog.RowTable()->item(0, dlgVariableDefineWidget::kInclude)->setCheckState(Qt::Checked);
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    EXPECT_EQ(LastText(), "You must include at least 2 data points.");
    return QDialog::Rejected;
  });
  ButtonOf(&form_->Controls().defineIndependent)->click();
  EXPECT_TRUE(handlers_.empty());
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(SessionDialogsTest, ByVariablesAreAddedEditedAndTheirCohortsChosen) {
  // Two by-variables of two values each.
  std::string text = "Sex,Race,Year,Rate\n";
  // Gives 2 x 2 x 10 = 40 data rows, with the same ten years and rates from 10.5 to 19.5 in each
  // of the four cohorts.
  for (int sex = 1; sex <= 2; ++sex) {
    for (int race = 1; race <= 2; ++race) {
      for (int y = 0; y < 10; ++y) {
        text += std::to_string(sex) + "," + std::to_string(race) + "," + std::to_string(2000 + y) + "," +
                std::to_string(10 + y) + ".5\n";
      }
    }
  }
  data_ = Write("two.csv", text);
  // Builds its own form in place of OpenRates(), because the test needs two columns to group by.
  form_ = std::make_unique<frmSession>(prompter_);
  ASSERT_TRUE(form_->SetupSession(data_, prefs_));
  frmSessionControls& c = form_->Controls();
  // Columns count from 0: Sex, Race, Year, Rate, so 2 is Year and 3 is Rate. Writing the state
  // alone runs no handler, so the change is announced by hand.
  c.independent.selected = 2;
  form_->InputFilePage().OnIndependentVariableChange();
  c.rate.selected = 3;
  Window();
  QPushButton* addButton = nullptr;
  // The button is found by its caption, and the assertion stops the test if the caption is not
  // there.
  for (QPushButton* b : widget_->findChildren<QPushButton*>()) {
    if (b->text() == "Add...") addButton = b;
  }
  ASSERT_NE(addButton, nullptr);
  // Nothing chosen: the note, the dialog stays; then Sex and Race.
  Then([this](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgAddByVariableWidget&>(d);
    EXPECT_EQ(dialog.Available()->count(), 4);
    EXPECT_EQ(dialog.Available()->item(1)->text(), "Race");
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    EXPECT_EQ(LastText(), "You must select at least one variable to add.");
    EXPECT_EQ(prompter_.GetAsked().back().caption, "Note");
    Shot(dialog, "dialog_add_by_variable.png");
    // The refused dialog is still open, so a row is chosen in it and the same handler presses OK
    // again.
    dialog.Available()->setCurrentRow(0);
    return PressOk(dialog);
  });
  addButton->click();
  Then([](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgAddByVariableWidget&>(d);
    dialog.Available()->setCurrentRow(1);
    return PressOk(dialog);
  });
  addButton->click();
  // Both by-variables must be in place before one of them is selected by index.
  ASSERT_EQ(c.byVars.entries.size(), 2u);

  // The format editor refuses a label used twice (case and blanks ignored)
  // and opens its help topic.
  c.byVars.selected = 0;
  Then([this](QDialog& d) -> int {
    auto& dialog = dynamic_cast<frmFormatEditorWidget&>(d);
    QTableWidget* rows = dialog.RowTable();
    // item() returns null for a row that does not exist, so a wrong count leaves the handler here
    // instead of crashing on the lines below.
    if (rows->rowCount() != 2) return QDialog::Rejected;
    EXPECT_EQ(rows->item(0, 0)->text(), "1 =");
    rows->item(0, 1)->setText("Male");
    rows->item(1, 1)->setText(" male ");
    // The preview keeps the label exactly as typed, blanks included; case and blanks are ignored
    // only when labels are compared.
    EXPECT_EQ(dialog.ValueLabelText()->toPlainText(), "1=Male\n2= male \n");
    Shot(dialog, "dialog_format_editor.png");
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    EXPECT_EQ(prompter_.GetAsked().back().caption, "Edit Format");
    EXPECT_NE(LastText().find("is used multiple times!"), std::string::npos);
    rows->item(1, 1)->setText("Female");
    dialog.HelpButton()->click();
    EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test" + knSite::HelpTopicPath(6));
    return PressOk(dialog);
  });
  ButtonOf(&c.byDefine)->click();
  ASSERT_TRUE(handlers_.empty());
  ASSERT_TRUE(form_->GetSession().GetByVar(0).HasFormat());
  // Labels count from 0, so index 1 is the label of the second value, 2.
  EXPECT_STREQ(form_->GetSession().GetByVar(0).GetFormat()->GetLabel(1).GetCString(), "Female");

  // Cohorts: one value of Sex unchecked leaves two cohorts, the first
  // by-variable varying fastest; every Race value unchecked empties the
  // list and OK warns.
  Then([this](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgSelectCohortsWidget&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Select Cohorts To Run");
    // Two values of Sex times two of Race give four cohorts. With Sex varying fastest they run
    // Male/1, Female/1, Male/2, Female/2, so item 1 is Female/1.
    EXPECT_EQ(dialog.Included()->count(), 4);
    if (dialog.Included()->count() != 4) return QDialog::Rejected;
    EXPECT_EQ(dialog.Included()->item(1)->text(), "Female/1");
    QTreeWidgetItem* sex = dialog.Tree()->topLevelItem(0);
    // Taking out Male leaves 1 x 2 = 2 cohorts. The parent becomes partially checked because its
    // other child still is checked.
    sex->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(sex->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.Included()->count(), 2);
    EXPECT_EQ(dialog.IncludedLabel()->text(), "2 cohorts included");
    Shot(dialog, "dialog_select_cohorts.png");
    QTreeWidgetItem* race = dialog.Tree()->topLevelItem(1);
    // Unchecking the parent carries down to its children, so no Race value is left and 1 x 0 gives
    // an empty list.
    race->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(race->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog.Included()->count(), 0);
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    EXPECT_EQ(LastText(), "At least one value must be checked for each by-variable.");
    // One Race value is checked again, so OK passes with 1 x 1 = 1 cohort: the "1 of 4" read from
    // the form below.
    race->child(0)->setCheckState(0, Qt::Checked);
    return PressOk(dialog);
  });
  ButtonOf(&c.excludeCohorts)->click();
  ASSERT_TRUE(handlers_.empty());
  EXPECT_EQ(c.cohortsSelected.text, "1 of 4 cohorts selected for execution.");
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(SessionDialogsTest, StandardPopulationsPreview) {
  OpenRates(1, 10, false);
  frmSessionControls& c = form_->Controls();
  // The handlers are called after each choice because the state fields do not announce changes.
  // Together the two choices make the standard population button visible, which is asserted before
  // it is clicked.
  c.runType.selected = 0;
  form_->InputFilePage().OnRunTypeChange();
  c.typeOfVariable.selected = 0;
  form_->InputFilePage().OnTypeOfVariableChange();
  Window();
  ASSERT_TRUE(c.stdPopSelect.visible);
  // The test folder holds three of the ten files: no warning, they are listed.
  Then([this](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgStandardPopsWidget&>(d);
    EXPECT_TRUE(prompter_.GetAsked().empty());
    EXPECT_EQ(dialog.Columns()->count(), 4);
    // Without a listed file the calls on item(0) below would go through a null pointer, so the
    // handler gives up here.
    if (dialog.Files()->count() < 1) return QDialog::Rejected;
    EXPECT_EQ(dialog.Files()->item(0)->text(), "2000 U.S.Std Million (19 age groups)");
    dialog.Files()->setCurrentRow(0);
    QTableWidget* preview = dialog.PreviewTable();
    EXPECT_GT(preview->rowCount(), 2);
    EXPECT_EQ(preview->item(0, 0)->text(), "0 years");
    // Populations are displayed with thousands separators.
    EXPECT_EQ(preview->item(0, 1)->text(), "1,234,567");
    EXPECT_EQ(preview->item(1, 0)->text(), "1-4 years");
    Shot(dialog, "dialog_standard_pops.png");
    // Another choice in the first list drops the file selection, and the preview is emptied with
    // it, so no rows of a file from the previous choice stay on view.
    dialog.Columns()->setCurrentRow(2);
    EXPECT_EQ(preview->rowCount(), 0);
    EXPECT_EQ(dialog.Files()->currentRow(), -1);
    return QDialog::Rejected;
  });
  ButtonOf(&c.stdPopSelect)->click();
  EXPECT_TRUE(handlers_.empty());
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(SessionDialogsTest, SessionPreferences) {
  OpenRates(1, 10, false);
  frmSessionWidget& window = Window();
  Then([this](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgSessionPreferencesWidget&>(d);
    EXPECT_TRUE(dialog.LoadDefaultsButton()->isEnabled());
    EXPECT_FALSE(dialog.SetAsDefaultButton()->isEnabled());
    // The first key in the seed asks about the Type I error; No drops it.
    const QString before = dialog.SeedBox()->text();
    prompter_.AnswerMessage(knAnswer::No);
    // The key is sent as an event, as a keyboard would deliver it, so the box can ask first and
    // drop the key. setText() would bypass that question.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    QApplication::sendEvent(dialog.SeedBox(), &key);
    EXPECT_EQ(dialog.SeedBox()->text(), before);
    EXPECT_EQ(prompter_.GetAsked().back().caption, "Warning");
    // The seed becomes 123 from the fake defaults. The button then goes disabled, since the values
    // on view already are the defaults.
    dialog.LoadDefaultsButton()->click();
    EXPECT_EQ(dialog.SeedBox()->text(), "123");
    EXPECT_FALSE(dialog.LoadDefaultsButton()->isEnabled());
    Shot(dialog, "dialog_session_preferences.png");
    dialog.LevelBox(0)->setText("1");
    // setText() does not emit textEdited(), which Qt reserves for user input, so the signal is
    // sent by hand to make the dialog take the new level.
    emit dialog.LevelBox(0)->textEdited("1");
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    // The value 1 itself is refused, so the upper bound is exclusive.
    EXPECT_EQ(LastText(), "Alpha levels must be between 0 and 1.");
    dialog.LevelBox(0)->setText("0.025");
    emit dialog.LevelBox(0)->textEdited("0.025");
    dialog.HelpButton()->click();
    EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test" + knSite::HelpTopicPath(26));
    return PressOk(dialog);
  });
  window.OpenSessionPreferences();
  ASSERT_TRUE(handlers_.empty());
  // The level typed last, 0.025, replaces the default 0.01, while the seed 123 and the level 0.04
  // arrive untouched from the loaded defaults.
  EXPECT_DOUBLE_EQ(form_->GetSession().GetDouble(S::NV_KNOT_SIG_LEVEL), 0.025);
  EXPECT_EQ(form_->GetSession().GetInt(S::NV_PERM_SEED), 123);
  EXPECT_DOUBLE_EQ(form_->GetSession().GetDouble(S::NV_JUMP_CR_SIG_LEVEL), 0.04);
  EXPECT_TRUE(form_->GetNeedsToBeSaved());
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(SessionDialogsTest, MatrixBrowsePreviewAndValidation) {
  // Four observations, 2000 to 2003, so a fitting matrix has four rows and four columns.
  OpenRates(1, 4, false);
  frmSessionControls& c = form_->Controls();
  c.errorModel.selected = 3;
  form_->InputFilePage().OnHetErrorsChange();
  Window();
  // The two files differ in size and in delimiter, commas here and tabs in the next, so loading
  // one after the other also tests that the delimiter is recognised anew.
  const std::string small = Write("m3.csv", "1,0.5,0\n0.5,2,0.1\n0,0.1,3\n");
  const std::string good = Write("m4.txt", "1\t0\t0\t0\n0\t1\t0\t0\n0\t0\t1\t0\n0\t0\t0\t1\n");
  QPushButton* browse = ButtonOf(&c.matrixBrowse);
  ASSERT_NE(browse, nullptr);
  ASSERT_TRUE(browse->isVisible());
  EXPECT_EQ(browse->text(), "Browse...");

  // A 3 by 3 matrix for 4 observations is refused; the warning's Cancel
  // browses, and the 4 by 4 file is accepted.
  prompter_.AnswerFile(small);
  Then([this, good](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgVarianceCovarianceMatrixWidget&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Variance-Covariance Matrix Preview");
    // The comma file selects delimiter button 2; the tab file loaded later selects button 0.
    EXPECT_TRUE(dialog.DelimiterButton(2)->isChecked());
    EXPECT_EQ(dialog.Grid()->rowCount(), 3);
    EXPECT_EQ(dialog.Grid()->item(1, 2)->text(), "0.1");
    EXPECT_EQ(dialog.SizeLabel()->text(),
              "Number of Observations: 4      Number of Rows: 3      Number of Columns: 3");
    // Two questions follow one press of OK: the size warning, whose Cancel means browse, and then
    // the file. The answers are queued in that order.
    prompter_.AnswerMessage(knAnswer::Cancel);
    prompter_.AnswerFile(good);
    EXPECT_EQ(PressOk(dialog), QDialog::Rejected);
    const auto& asked = prompter_.GetAsked();
    // The file question came last, so the warning is the entry before it.
    EXPECT_NE(asked[asked.size() - 2].text.find("\nClick 'Browse' to provide vaild matrix file."), std::string::npos);
    EXPECT_EQ(asked.back().text, "Open Variance-Covariance Matrix File");
    EXPECT_EQ(dialog.Grid()->rowCount(), 4);
    EXPECT_TRUE(dialog.DelimiterButton(0)->isChecked());
    // The columns are headed by the observations, so index 3 is the fourth year, 2003.
    EXPECT_EQ(dialog.Grid()->horizontalHeaderItem(3)->text(), "2003");
    Shot(dialog, "dialog_matrix.png");
    dialog.HelpButton()->click();
    EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test" + knSite::HelpTopicPath(10));
    // The 4 by 4 file now fits the four observations, so this second press of OK is accepted.
    return PressOk(dialog);
  });
  browse->click();
  ASSERT_TRUE(handlers_.empty());
  EXPECT_EQ(c.matrixFile.text, good);
  EXPECT_EQ(browse->text(), "Preview...");
  EXPECT_EQ(prompter_.GetAsked()[0].text, "Open Variance-Covariance Matrix File");
  Shot(*widget_, "session_input_matrix.png");
  // The delimiter is stored in the session with the file, here 0 for the tabs of the accepted
  // matrix.
  EXPECT_EQ(form_->GetSession().GetInt(S::NV_VCV_DELIMITER), 0);

  // A cancelled preview keeps the chosen matrix.
  Then([](QDialog&) -> int { return QDialog::Rejected; });
  browse->click();
  EXPECT_EQ(c.matrixFile.text, good);
  EXPECT_EQ(browse->text(), "Preview...");
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(SessionDialogsTest, ErrorDialogsOfOpening) {
  // A file of an unknown kind: the problems are listed in the session
  // error dialog and the window does not open.
  std::vector<std::string> shown;
  // A form of its own, since this session fails to open and there is no window to go with it.
  frmSession form(prompter_);
  // The error dialogs are installed before SetupSession(), which reports its problems through
  // them. The null argument is the parent, and the callback takes the place of a modal run.
  frmInstallSessionErrorDialogs(form, nullptr, [&shown](QDialog& d) {
    auto& dialog = dynamic_cast<dlgSessionErrorWidget&>(d);
    shown.push_back(dialog.Text()->toPlainText().toStdString());
    dialog.resize(520, 300);
    Shot(dialog, "dialog_session_error.png");
    return QDialog::Accepted;
  });
  const std::string odd = Write("notes.xyz", "not a session");
  EXPECT_FALSE(form.SetupSession(odd, prefs_));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Trendknot is unable to open this file:  " + odd);
  // The problem went to the error dialog alone; the prompter was not used.
  EXPECT_TRUE(prompter_.GetAsked().empty());

  // A new data file that does not fit the variables: keep the original.
  OpenRates(1, 10, false);
  Window();
  // A single column, Year, cannot supply the rate that the current definitions refer to.
  const std::string narrow = Write("narrow.csv", "Year\n2000\n2001\n");
  prompter_.AnswerFile(narrow);
  prompter_.AnswerMessage(knAnswer::Yes);  // keep the variable definitions
  Then([this, narrow](QDialog& d) -> int {
    auto& dialog = dynamic_cast<dlgNewInputFileWarningWidget&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Error Loading New Data File!");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    bool named = false;
    // The dialog has to name the rejected file; one label among its children holding the exact
    // path is enough.
    for (QLabel* label : dialog.findChildren<QLabel*>()) named |= label->text().toStdString() == narrow;
    EXPECT_TRUE(named);
    Shot(dialog, "dialog_new_input_file.png");
    dialog.KeepButton()->click();
    // The click has already closed the dialog, so its own result is passed on instead of a fixed
    // one.
    return dialog.result();
  });
  widget_->BrowseButton()->click();
  ASSERT_TRUE(handlers_.empty());
  // Keeping the original leaves the first data file in the form, although the narrow one had been
  // chosen.
  EXPECT_EQ(form_->Controls().inputFile.text, data_);
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(SessionDialogsTest, HelpLinksOpenTheirTopics) {
  OpenRates(1, 10, false);
  frmSessionWidget& window = Window();
  for (int topic : {4, 10, 25, 37, 39, 45, 49, 1, 40, 32, 30, 56, 59}) {
    auto* link = qobject_cast<QLabel*>(window.HelpLinkOf(topic));
    // An assertion inside the loop names the topic, since the line alone would not tell which link
    // is absent.
    ASSERT_NE(link, nullptr) << topic;
    // The same link text is sent for each topic, so the page that opens must come from the label
    // and not from the text.
    emit link->linkActivated("help");
    EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test" + knSite::HelpTopicPath(topic)) << topic;
  }
  window.PageHelpButton()->click();
  // The page help follows the page on view: topic 13 here on the input page, topic 2 once page 1
  // is shown.
  EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test" + knSite::HelpTopicPath(13));
  // "Other" shows the interval name box.
  frmSessionControls& c = form_->Controls();
  auto* intervalName = window.WidgetOf(&c.intervalName);
  ASSERT_NE(intervalName, nullptr);
  // isVisible() needs the window itself to be shown, which Window() has done, so false here means
  // that the box is hidden.
  EXPECT_FALSE(intervalName->isVisible());
  qobject_cast<QComboBox*>(window.WidgetOf(&c.intervalType))->setCurrentIndex(3);
  EXPECT_TRUE(intervalName->isVisible());
  qobject_cast<QComboBox*>(window.WidgetOf(&c.intervalType))->setCurrentIndex(0);
  window.ShowPage(1);
  window.PageHelpButton()->click();
  EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test" + knSite::HelpTopicPath(2));
}

}  // namespace
