// The AAPC segment ranges of the session window's Method And Parameters
// page, worked through the widgets: the bundled sample opened as the session
// host opens a dictionary.
#include "ui/frmSessionWidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>

#include "core/KnVersion.h"
#include "forms/frmSession.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

// The prompter belongs to the fixture and not to the test bodies, so it outlives the forms that
// are built on it there.
class frmSessionWidgetAAPCTest : public tktest::TempDir {
 protected:
  // QPixmap::save does not create directories, so the folder is made first. The result of save is
  // ignored: a picture that can't be written doesn't fail a test.
  void Shot(QWidget& widget, const char* name) {
    const QString folder = QStringLiteral(TK_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name);
  }
  tktest::knScriptedPrompter prompter_;
};

TEST_F(frmSessionWidgetAAPCTest, TheRangesOfTheSampleAreShownAndWorked) {
  const std::string samples = tktest::DataPath("../../samples");
  // Both files are copied into the temporary folder, so the load below works on the copies and not
  // on the bundled samples.
  for (const char* name : {"sample.ini", "sample.txt"})
    tktest::WriteFileBytes(PathOf(name), tktest::ReadFileBytes(samples + "/" + name));
  knRunInputCopy copy;
  // The copy object is filled by the load and then applied to the session by Prepare, before the
  // form is set up. It is declared first, so it is destroyed after the session and the form.
  const std::unique_ptr<knSession> session = knSessionRun::LoadSession(PathOf("sample.ini"), copy, "test");
  copy.Prepare(*session);
  session->SetString(knSession::SV_FILE_VERSION, FILE_VERSION);
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(*session, 1, PathOf("sample.ini")));
  form.Shown();
  frmSessionWidget widget(form);
  widget.resize(1000, 1100);
  widget.show();
  widget.ShowPage(1);
  frmSessionControls& c = form.Controls();

  // The sample's session asks for the full range and the last 5 and 10.
  auto* last1 = qobject_cast<QCheckBox*>(widget.WidgetOf(&c.last1));
  // The first year of a "last n" range counts back inclusively from the last year of the data.
  // With 5 chosen the box shows 2018, so the data end in 2022 (2018 + 5 - 1), and choosing 3 below
  // must give 2020 (2022 - 3 + 1).
  auto* list1 = qobject_cast<QComboBox*>(widget.WidgetOf(&c.last1List));
  auto* list2 = qobject_cast<QComboBox*>(widget.WidgetOf(&c.last2List));
  ASSERT_NE(last1, nullptr);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(widget.WidgetOf(&c.entireRange))->isChecked());
  EXPECT_TRUE(last1->isChecked());
  EXPECT_EQ(list1->currentText(), "5");
  EXPECT_EQ(list2->currentText(), "10");
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget.WidgetOf(&c.last1From))->text(), "2018");
  EXPECT_TRUE(qobject_cast<QLineEdit*>(widget.WidgetOf(&c.last1From))->isReadOnly());

  // Unticked, the list is disabled; ticked again, it can be chosen from.
  last1->click();
  EXPECT_FALSE(list1->isEnabled());
  last1->click();
  EXPECT_TRUE(list1->isEnabled());
  list1->setCurrentIndex(1);  // 3
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget.WidgetOf(&c.last1From))->text(), "2020");

  // "+ Add Range" shows the first custom row; its boxes take numbers only.
  auto row = [&widget](int n) -> QWidget* {
    // Finds a row by its label's text and returns the widget that holds the label, or null when
    // there is no such label. findChildren also returns hidden widgets, so a row can be fetched
    // before it has been added on screen.
    for (QLabel* label : widget.findChildren<QLabel*>())
      if (label->text() == QString("Custom Range %1").arg(n)) return label->parentWidget();
    return nullptr;
  };
  QWidget* row1 = row(1);
  ASSERT_NE(row1, nullptr);
  EXPECT_FALSE(row1->isVisible());
  auto* add = qobject_cast<QPushButton*>(widget.WidgetOf(&c.addRange));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "+ Add Range");
  EXPECT_TRUE(add->isVisible());
  add->click();
  // The second click adds a row that stays empty. It is needed twice later: UpdateSession must
  // leave it out, and the delete must move its empty texts into the first row.
  add->click();
  EXPECT_TRUE(row1->isVisible());
  EXPECT_TRUE(row(2)->isVisible());
  EXPECT_FALSE(row(3)->isVisible());
  EXPECT_TRUE(row1->isAncestorOf(widget.WidgetOf(&c.customRanges[0].start)));
  auto* start = qobject_cast<QLineEdit*>(widget.WidgetOf(&c.customRanges[0].start));
  auto* end = qobject_cast<QLineEdit*>(widget.WidgetOf(&c.customRanges[0].end));
  int pos = 0;
  QString letters = "19a5";
  // validate takes its text and position by reference, which is why both are named variables.
  // Asking the validator directly matters, because setText would not refuse the letters.
  EXPECT_EQ(start->validator()->validate(letters, pos), QValidator::Invalid);
  start->setText("1995");
  // setText does not raise editingFinished, so the signal is emitted by hand to hand the text to
  // the form as leaving the box would.
  emit start->editingFinished();
  end->setText("2005");
  emit end->editingFinished();
  Shot(widget, "session_aapc_ranges.png");
  form.UpdateSession();
  const knAAPCRanges& ranges = form.GetSession().GetAAPCRanges();
  // Two custom rows are open but only the one with years counts. The last-years vector holds two
  // values, the 3 chosen above and the untouched 10.
  ASSERT_EQ(ranges.GetStartRangeVector().GetNumElements(), 1u);
  EXPECT_EQ(ranges.GetStartRangeVector()[0], 1995.0);
  EXPECT_EQ(ranges.GetEndRangeVector()[0], 2005.0);
  ASSERT_EQ(ranges.GetLastObsVector().GetNumElements(), 2u);
  EXPECT_EQ(ranges.GetLastObsVector()[0], 3);

  // The first row's delete button: the second row's texts move up, it goes.
  QPushButton* remove = nullptr;
  for (QPushButton* b : row1->findChildren<QPushButton*>()) remove = b->text() == "Delete" ? b : remove;
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_EQ(c.numCustomRanges, 1);
  // The pointer still means the first row's box: deleting moves texts between rows and keeps the
  // widgets, so the box now shows the empty text of the former second row.
  EXPECT_EQ(start->text(), "");
  EXPECT_FALSE(row(2)->isVisible());

  // Seven rows at most.
  for (int i = 0; i < 6; ++i) add->click();
  EXPECT_TRUE(row(7)->isVisible());
  EXPECT_FALSE(add->isEnabled());

  // Log Transformation No hides the range boxes and says why.
  form.MethodPage().OnLogModelClick(false);
  // The page's handler was called directly and not through a radio button, so the widgets have to
  // be brought up to date before they are read.
  widget.Refresh();
  EXPECT_FALSE(last1->isVisible());
  EXPECT_FALSE(add->isVisible());
  Shot(widget, "session_aapc_ranges_linear.png");
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// The preview's "Displaying ... Lines" list on the Input File page.
TEST_F(frmSessionWidgetAAPCTest, TheDisplayingLinesListSetsThePreviewRows) {
  // Two groups of 40 years give 80 data rows, more than the largest setting tried (50), so each
  // expected row count comes from the list and not from the end of the file.
  std::string text = "Sex,Year,Rate,SE\n";
  for (int c = 1; c <= 2; ++c)
    for (int y = 0; y < 40; ++y) text += std::to_string(c) + "," + std::to_string(1980 + y) + ",10.5,0.2\n";
  tktest::WriteFileBytes(PathOf("rates.csv"), text);
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(PathOf("rates.csv"), {}));
  form.Shown();
  frmSessionWidget widget(form);
  widget.resize(1000, 1500);  // tall enough to show the preview
  widget.show();
  QComboBox* lines = nullptr;
  // The list is recognised by its entries: five of them, from 5 to 100.
  for (QComboBox* combo : widget.findChildren<QComboBox*>())
    if (combo->count() == 5 && combo->itemText(0) == "5" && combo->itemText(4) == "100") lines = combo;
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->currentText(), "20");
  EXPECT_EQ(widget.Preview()->rowCount(), 20);
  lines->setCurrentIndex(0);
  // The control holds the number of lines, not the index of the entry.
  EXPECT_EQ(form.Controls().previewLines, 5);
  EXPECT_EQ(widget.Preview()->rowCount(), 5);
  lines->setCurrentIndex(3);
  EXPECT_EQ(widget.Preview()->rowCount(), 50);
  lines->setCurrentIndex(1);
  Shot(widget, "session_preview_lines.png");
  EXPECT_TRUE(prompter_.IsScriptDone());
}

}  // namespace
