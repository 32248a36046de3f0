/*
 * Checks that the session window and the form behind it stay in step. A widget is found through
 * the address of the form control it shows, it is operated, and then the control, the preview or
 * the session is compared. Open supplies a form on a small comma-separated file, while the sample
 * test builds its own form from a loaded dictionary. Choices made in widgets reach the form
 * through their signals, and UpdateSession carries them on to the session. Answers for the
 * scripted prompter have to be queued before the action that asks for them.
 */
#include "ui/frmSessionWidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "forms/frmSession.h"
#include "core/KnVersion.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

// The form is declared after the prompter it uses and is therefore destroyed before it. The
// windows are locals of the tests, so they go before both.
class frmSessionWidgetTest : public tktest::TempDir {
 protected:
  // Writes 2 groups of 12 years, 24 data rows from "1,2000,10.5,0.2" to "2,2011,21.5,0.2", which
  // is more than the 20 rows the preview shows. The fixture owns the form, and a second call would
  // replace it and leave the earlier reference dangling.
  frmSession& Open() {
    std::string text = "Sex,Year,Rate,SE\n";
    for (int c = 1; c <= 2; ++c) {
      for (int y = 0; y < 12; ++y) {
        text += std::to_string(c) + "," + std::to_string(2000 + y) + "," + std::to_string(10 + y) + ".5,0.2\n";
      }
    }
    data_ = PathOf("rates.csv");
    tktest::WriteFileBytes(data_, text);
    form_ = std::make_unique<frmSession>(prompter_);
    // An EXPECT and not an ASSERT: the fatal checks of GoogleTest return without a value and can't
    // be used in a function that returns one.
    EXPECT_TRUE(form_->SetupSession(data_, {}));
    form_->Shown();
    return *form_;
  }
  // The folder is created first because saving a picture does not create it. A failed save is
  // ignored.
  void Shot(QWidget& widget, const char* name) {
    const QString folder = QStringLiteral(TK_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name);
  }
  tktest::knScriptedPrompter prompter_;
  std::string data_;
  std::unique_ptr<frmSession> form_;
};

TEST_F(frmSessionWidgetTest, WidgetsMirrorTheModelAndDriveIt) {
  frmSession& form = Open();
  frmSessionControls& c = form.Controls();
  frmSessionWidget widget(form);
  widget.resize(1000, 860);
  widget.show();
  auto* independent = qobject_cast<QComboBox*>(widget.WidgetOf(&c.independent));
  ASSERT_NE(independent, nullptr);
  EXPECT_EQ(independent->count(), 4);
  EXPECT_EQ(independent->itemText(1), "Year");
  EXPECT_EQ(widget.Preview()->columnCount(), 4);
  // The file has 24 data rows and the preview stops at 20. The column names are not among these
  // rows, so row 0 already holds the year 2000.
  EXPECT_EQ(widget.Preview()->rowCount(), 20);
  EXPECT_EQ(widget.Preview()->item(0, 1)->text(), "2000");
  EXPECT_TRUE(qobject_cast<QRadioButton*>(widget.WidgetOf(&c.delimComma))->isChecked());

  // Choosing the independent variable in the widget runs the model's rule.
  independent->setCurrentIndex(1);
  EXPECT_EQ(c.independent.selected, 1);
  // Each year occurs in both groups, so the 24 rows give 12 distinct values.
  EXPECT_EQ(form.InputFilePage().GetIndependentValues().size(), 12u);
  EXPECT_EQ(widget.HeaderRow()->item(0, 1)->text(), "Independent Variable");
  auto* rate = qobject_cast<QComboBox*>(widget.WidgetOf(&c.rate));
  rate->setCurrentIndex(2);
  EXPECT_EQ(widget.HeaderRow()->item(0, 2)->text(), "Age-Adjusted Rate Variable");
  // Sets up a clash: the first column becomes a by-variable, and choosing it as the independent
  // variable as well must turn its header into "Invalid Selection". The session is changed
  // directly here, so LoadByControls has to bring the by-variable into the controls.
  form.GetSession().AddByVar(form.GetSession().GetVar(0));
  form.InputFilePage().LoadByControls();
  independent->setCurrentIndex(0);
  EXPECT_EQ(widget.HeaderRow()->item(0, 0)->text(), "Invalid Selection");
  // The question is asked while the signal is being handled, so its answer must be waiting before
  // cellClicked is emitted.
  prompter_.AnswerMessage(knAnswer::Ok);
  emit widget.HeaderRow()->cellClicked(0, 0);
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Invalid Selection!");
  // Returns to a valid choice, so the rest of the test does not run with the clash.
  independent->setCurrentIndex(1);
  Shot(widget, "session_input.png");

  // The run type refills the variable types.
  auto* runType = qobject_cast<QComboBox*>(widget.WidgetOf(&c.runType));
  // The two dependent lists are read right after the change, as they are refilled while the signal
  // is handled. The run type is put back to 1 afterwards.
  runType->setCurrentIndex(0);
  EXPECT_EQ(c.runType.selected, 0);
  EXPECT_EQ(qobject_cast<QComboBox*>(widget.WidgetOf(&c.typeOfVariable))->count(), 4);
  EXPECT_EQ(qobject_cast<QComboBox*>(widget.WidgetOf(&c.errorModel))->count(), 3);
  runType->setCurrentIndex(1);

  widget.ShowPage(1);
  EXPECT_EQ(widget.CurrentPage(), 1);
  auto* bic = qobject_cast<QRadioButton*>(widget.WidgetOf(&c.selBIC));
  // One click has to do three things: check the control, uncheck the permutation button and
  // disable the permutations box, which has no use under this selection.
  bic->click();
  EXPECT_TRUE(c.selBIC.checked);
  EXPECT_FALSE(qobject_cast<QRadioButton*>(widget.WidgetOf(&c.selPermutation))->isChecked());
  EXPECT_FALSE(widget.WidgetOf(&c.permutations)->isEnabled());
  auto* maxKnots = qobject_cast<QLineEdit*>(widget.WidgetOf(&c.maxKnots));
  maxKnots->setText("2");
  // setText alone doesn't raise editingFinished, and without it the control would keep its old
  // text. GetMaxKNSet then tells that the number was set.
  emit maxKnots->editingFinished();
  EXPECT_EQ(c.maxKnots.text, "2");
  EXPECT_TRUE(form.GetMaxKNSet());
  Shot(widget, "session_method.png");

  widget.ShowPage(2);
  EXPECT_EQ(widget.CurrentPage(), 2);
  qobject_cast<QRadioButton*>(widget.WidgetOf(&c.advJump))->click();
  EXPECT_TRUE(c.advJump.checked);
  Shot(widget, "session_advanced.png");

  // What the widgets set reaches the session.
  form.UpdateSession();
  // The session stores the choices as numbers: the BIC button gives 1, the knots box its own 2,
  // and the advJump button 3.
  EXPECT_EQ(form.GetSession().GetInt(knSession::NV_MODEL_SELECTION), 1);
  EXPECT_EQ(form.GetSession().GetInt(knSession::NV_MAX_KNOTS), 2);
  EXPECT_EQ(form.GetSession().GetInt(knSession::NV_ADVANCED_ANALYSIS), 3);
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(frmSessionWidgetTest, BrowseOpensAnotherDataFile) {
  frmSession& form = Open();
  frmSessionWidget widget(form);
  const std::string other = PathOf("other.csv");
  tktest::WriteFileBytes(other, "Year;Count\n2000;5\n2001;6\n");
  // Both answers are queued before the click, since the file choice and the message come up while
  // it is handled. The message is answered with No and the new file is opened all the same.
  prompter_.AnswerFile(other);
  prompter_.AnswerMessage(knAnswer::No);
  widget.BrowseButton()->click();
  EXPECT_EQ(form.GetDataFileName(), other);
  auto* independent = qobject_cast<QComboBox*>(widget.WidgetOf(&form.Controls().independent));
  // The file separates its columns with semicolons, so two entries show that the delimiter was
  // worked out anew. Split at commas, "Year;Count" would be a single column.
  ASSERT_EQ(independent->count(), 2);
  EXPECT_EQ(independent->itemText(1), "Count");
  EXPECT_TRUE(qobject_cast<QRadioButton*>(widget.WidgetOf(&form.Controls().delimSemicolon))->isChecked());
  EXPECT_EQ(widget.Preview()->rowCount(), 2);
  EXPECT_TRUE(prompter_.IsScriptDone());
}

}  // namespace

namespace {

// The bundled sample opened in the window: the header row names the roles
// at once; each page is grabbed for a look.
TEST_F(frmSessionWidgetTest, SampleDictionaryPages) {
  const std::string samples = tktest::DataPath("../../samples");
  for (const char* name : {"sample.ini", "sample.txt"}) {
    tktest::WriteFileBytes(PathOf(name), tktest::ReadFileBytes(samples + "/" + name));
  }
  // Opened as the session host opens an INI dictionary.
  knRunInputCopy copy;
  const std::unique_ptr<knSession> session = knSessionRun::LoadSession(PathOf("sample.ini"), copy, "test");
  copy.Prepare(*session);
  // The version texts are set on the session before the form is given it.
  session->SetString(knSession::SV_FILE_VERSION, FILE_VERSION);
  session->SetString(knSession::SV_PROGRAM_VERSION, PROGRAM_VERSION);
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(*session, 1, PathOf("sample.ini")));
  form.Shown();
  frmSessionWidget widget(form);
  widget.resize(1000, 1300);  // tall enough to show the preview below the pages
  widget.show();
  const frmSessionControls& c = form.Controls();
  bool independent = false;
  // The role can belong to any column of the sample, so the whole header row is searched.
  for (int col = 0; col < widget.HeaderRow()->columnCount(); ++col)
    independent = independent || widget.HeaderRow()->item(0, col)->text() == "Independent Variable";
  EXPECT_TRUE(independent);
  EXPECT_EQ(widget.HeaderRow()->columnCount(), widget.Preview()->columnCount());
  EXPECT_FALSE(c.headerRow.empty());
  const char* shots[3] = {"sample_input.png", "sample_method.png", "sample_advanced.png"};
  for (int page = 0; page < 3; ++page) {
    // The form opens on page 0, so only the later pages have to be switched to.
    if (page > 0) {
      ASSERT_TRUE(form.SetSessionTabs(page));
    }
    widget.Refresh();
    Shot(widget, shots[page]);
  }
  // Calculated age-adjusted rates show the custom-groups row.
  ASSERT_TRUE(form.SetSessionTabs(0));
  // Writing the selection into the control raises no signal, so the handler is called by hand and
  // the widgets are refreshed after it. The button must then be visible but still disabled.
  form.Controls().runType.selected = 0;
  form.InputFilePage().OnRunTypeChange();
  widget.Refresh();
  auto* customize = qobject_cast<QPushButton*>(widget.WidgetOf(&form.Controls().customizeGroups));
  ASSERT_NE(customize, nullptr);
  EXPECT_TRUE(customize->isVisible());
  EXPECT_FALSE(customize->isEnabled());
  Shot(widget, "sample_input_calculate.png");
}

// The boxes drop the characters their filter refuses and the characters
// beyond their length as they are typed; a typed edit marks the session
// changed.
TEST_F(frmSessionWidgetTest, BoxesFilterTheTypedKeysAndBoundTheirLength) {
  frmSession& form = Open();
  frmSessionControls& c = form.Controls();
  frmSessionWidget widget(form);
  widget.show();
  bool marked = false;
  // The flag is only ever raised, so a later call with false can't hide that the session was
  // marked as changed.
  form.markFrameTitle = [&marked](bool unsaved) { marked = marked || unsaved; };
  struct Case {
    frmControl* box;
    const char* typed;
    const char* shown;
  };
  // Each case refuses something different. "-0.5.-1" becomes "-0.51": the leading minus stays, the
  // second point and the later minus are dropped. "-1.5.2" loses its minus too and gives "1.52",
  // while the shift box keeps both points of "1.2.3". "47" is cut to one character, "1234567" to
  // five, and the note to forty.
  const Case cases[] = {
      {&c.maxKnots, "a12", "1"},
      {&c.minKnots, "x-3", "3"},
      {&c.minObsEnd, "47", "4"},
      {&c.shift, "ab1.2.3", "1.2.3"},
      {&c.correlation, "-0.5.-1", "-0.51"},
      {&c.crBox, "-1.5.2", "1.52"},
      {&c.permutations, "4499x", "4499"},
      {&c.resamples, "1234567", "12345"},
      {&c.levelBox, "a.05", ".05"},
      {&c.sessionNote, "A session note that is longer than forty characters", "A session note that is longer than forty"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    auto* box = qobject_cast<QLineEdit*>(widget.WidgetOf(k.box));
    ASSERT_NE(box, nullptr);
    // A widget inside a disabled parent is disabled as well and takes no keys, so the box and all
    // its ancestors are enabled first.
    for (QWidget* w = box; w != nullptr; w = w->parentWidget()) w->setEnabled(true);
    // Text already in the box would use up part of the allowed length.
    box->clear();
    // Real key events are sent because setText would not pass through the filtering of typed keys.
    QTest::keyClicks(box, k.typed);
    EXPECT_EQ(box->text().toStdString(), k.shown);
  }
  // Committed as the frame's commands do: the note is the session's change.
  widget.CommitEdit();
  EXPECT_EQ(c.sessionNote.text, "A session note that is longer than forty");
  EXPECT_TRUE(marked);
  EXPECT_TRUE(form.GetNeedsToBeSaved());
}

// The captions and first texts of a new session's controls.
TEST_F(frmSessionWidgetTest, ControlsShowTheirTexts) {
  frmSession& form = Open();
  frmSessionControls& c = form.Controls();
  frmSessionWidget widget(form);
  const std::pair<frmControl*, const char*> texts[] = {
      {&c.autoGiven, "First Order Autocorrelation with correlation ="},
      {&c.pairwiseAlpha, ".05"},
  };
  for (const auto& [control, text] : texts) {
    SCOPED_TRACE(text);
    QWidget* w = widget.WidgetOf(control);
    ASSERT_NE(w, nullptr);
    auto* box = qobject_cast<QLineEdit*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    // A line edit is compared by its text and a button by its caption. Any other widget gives an
    // empty string, which matches neither expected text.
    EXPECT_EQ((box != nullptr ? box->text() : button != nullptr ? button->text() : QString()).toStdString(), text);
  }
}

}  // namespace
