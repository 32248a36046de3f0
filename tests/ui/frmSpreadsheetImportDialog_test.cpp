// The "Import Excel" job: the conversion on a worker behind its window, its
// cancel, a workbook that cannot be read, and the session window opening a
// workbook through it.
#include "ui/frmSpreadsheetImportDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "forms/frmSession.h"
#include "forms/frmSpreadsheetImport.h"
#include "forms/frmSessionText.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

using Result = frmSpreadsheetImport::Result;

class SpreadsheetImportTest : public tktest::TempDir {
 protected:
  std::string Book(const char* name = "book.xlsx") {
    const std::string book = PathOf(name);
    tktest::WriteFileBytes(book, tktest::ReadFileBytes(tktest::DataPath("input/sample.xlsx")));
    return book;
  }
  tktest::knScriptedPrompter prompter_;
};

TEST_F(SpreadsheetImportTest, WindowRunsTheImportOnAWorker) {
  frmSpreadsheetImport import(Book(), 2);
  frmSpreadsheetImportDialog dialog(import);
  EXPECT_EQ(dialog.windowTitle(), "Import Excel");
  EXPECT_EQ(dialog.ProcessText()->text(), "Importing Excel Spreadsheet...");
  EXPECT_EQ(dialog.CancelButton()->text(), "&Cancel");
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  ASSERT_EQ(import.GetResult(), Result::Done);
  const std::string copy = import.GetTextFileName();
  ASSERT_TRUE(frmSessionText::FileExists(copy));
  const std::string text = tktest::ReadFileBytes(copy);
  EXPECT_NE(text.find(','), std::string::npos);  // the comma delimiter
  EXPECT_EQ(dialog.ProgressBar()->value(), 100);
  EXPECT_NE(dialog.ProcessText()->text().toStdString().find("Importing Excel Row "), std::string::npos);
  const QString folder = QStringLiteral(TK_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  dialog.grab().save(folder + "/dialog_import_excel.png");
}

TEST_F(SpreadsheetImportTest, CancelAndFailureLeaveNoTextFile) {
  // Cancelled before the first row: the window closes with Cancel.
  frmSpreadsheetImport cancelled(Book(), 0);
  cancelled.Tracker().SetIsCancelled(true);
  frmSpreadsheetImportDialog dialog(cancelled);
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(cancelled.GetResult(), Result::Cancelled);
  EXPECT_TRUE(cancelled.GetTextFileName().empty());

  // Cancel while it runs: either it stopped or it had already ended.
  frmSpreadsheetImport running(Book(), 0);
  frmSpreadsheetImportDialog second(running);
  QTimer::singleShot(0, &second, [&second] { second.CancelButton()->click(); });
  const int result = second.exec();
  EXPECT_TRUE(running.Tracker().GetIsCancelled());
  EXPECT_EQ(result == QDialog::Accepted, running.GetResult() == Result::Done);

  // A file that is no workbook fails with its reason (not an empty success).
  const std::string broken = PathOf("broken.xlsx");
  tktest::WriteFileBytes(broken, "not a workbook");
  frmSpreadsheetImport failed(broken, 0);
  EXPECT_EQ(failed.Run(), Result::Failed);
  EXPECT_FALSE(failed.GetError().empty());
  EXPECT_TRUE(failed.GetTextFileName().empty());
}

TEST_F(SpreadsheetImportTest, SessionWindowOpensAWorkbookThroughTheJob) {
  const std::string book = Book("DATA.XLSX");
  frmSession form(prompter_);
  int shown = 0;
  frmInstallSpreadsheetImportWindow(form, nullptr, [&shown](QDialog& d) {
    ++shown;
    return d.exec();
  });
  ASSERT_TRUE(form.SetupSession(book, {}));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(form.Controls().inputFile.text, book);
  EXPECT_TRUE(frmSessionText::FileExists(form.GetDataFileName()));
  EXPECT_GT(form.InputFilePage().GetColumns().size(), 1u);

  // A cancelled import: no window, no message.
  frmSession cancelled(prompter_);
  cancelled.runSpreadsheetImport = [](frmSpreadsheetImport& import) {
    import.Tracker().SetIsCancelled(true);
    import.Run();
  };
  EXPECT_FALSE(cancelled.SetupSession(book, {}));
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

}  // namespace
