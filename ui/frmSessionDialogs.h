#pragma once
// The session window's dialogs as Qt widgets, each bound to its form model
// (forms/dlg*, forms/frmFormatEditor): the independent variable's and the
// by-variable's "Edit Format", "Add By Variable", "Select Cohorts To Run",
// "Choose Standard Populations", "Session Preferences", the
// variance-covariance matrix preview, and the two error dialogs of opening
// a file. A dialog copies the model's state into its widgets, writes every
// edit back, and closes with OK only when the model's OK agrees; every
// message goes through the model's prompter.
// Ownership: each dialog borrows its model, which must outlive it.
// Interface thread only.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class dlgAddByVariable;
class dlgSelectCohorts;
class dlgSessionPreferences;
class dlgSessionPreferencesDefaults;
class dlgStandardPops;
class dlgVariableDefine;
class dlgVarianceCovarianceMatrix;
class frmFormatEditor;
class frmSession;
struct knShellContext;

// How a dialog is shown: exec() in the program; tests drive the dialog and
// return its result instead.
using frmDialogRunner = std::function<int(QDialog&)>;
int frmRunDialogModally(QDialog& dialog);

class dlgVariableDefineWidget : public QDialog {
  Q_OBJECT
 public:
  enum Column { kInclude = 0, kDataValue = 1, kCalcValue = 2, kDisplayLabel = 3 };
  explicit dlgVariableDefineWidget(dlgVariableDefine& model, QWidget* parent = nullptr);
  QLineEdit* NameBox() const { return name_; }
  QTableWidget* RowTable() const { return rows_; }
  QCheckBox* CustomLabelsBox() const { return custom_; }
  QComboBox* LabelSourceList() const { return source_; }
  QPushButton* SelectAllButton() const { return selectAll_; }
  void accept() override;

 private:
  void Refresh();
  dlgVariableDefine& model_;
  QLineEdit* name_;
  QTableWidget* rows_;
  QCheckBox* custom_;
  QComboBox* source_;
  QPushButton* selectAll_;
  bool refreshing_ = false;
};

class frmFormatEditorWidget : public QDialog {
  Q_OBJECT
 public:
  frmFormatEditorWidget(frmFormatEditor& model, const knShellContext& context, QWidget* parent = nullptr);
  QLineEdit* NameBox() const { return name_; }
  QTableWidget* RowTable() const { return rows_; }
  QPlainTextEdit* ValueLabelText() const { return text_; }
  QPushButton* HelpButton() const { return help_; }
  void accept() override;

 private:
  void RefreshText();
  frmFormatEditor& model_;
  QLineEdit* name_;
  QTableWidget* rows_;
  QPlainTextEdit* text_;
  QPushButton* help_;
};

class dlgAddByVariableWidget : public QDialog {
  Q_OBJECT
 public:
  explicit dlgAddByVariableWidget(dlgAddByVariable& model, QWidget* parent = nullptr);
  QListWidget* Available() const { return list_; }
  void accept() override;

 private:
  dlgAddByVariable& model_;
  QListWidget* list_;
};

class dlgSelectCohortsWidget : public QDialog {
  Q_OBJECT
 public:
  dlgSelectCohortsWidget(dlgSelectCohorts& model, const knShellContext& context, QWidget* parent = nullptr);
  QTreeWidget* Tree() const { return tree_; }
  QListWidget* Included() const { return included_; }
  QLabel* IncludedLabel() const { return count_; }
  QPushButton* HelpButton() const { return help_; }
  void accept() override;

 private:
  void Refresh();
  void OnItemChanged(QTreeWidgetItem* item);
  dlgSelectCohorts& model_;
  QTreeWidget* tree_;
  QListWidget* included_;
  QLabel* count_;
  QPushButton* help_;
  bool refreshing_ = false;
};

class dlgStandardPopsWidget : public QDialog {
  Q_OBJECT
 public:
  explicit dlgStandardPopsWidget(dlgStandardPops& model, QWidget* parent = nullptr);
  QListWidget* Files() const { return files_; }
  QListWidget* Columns() const { return columns_; }
  QTableWidget* PreviewTable() const { return preview_; }

 private:
  void Refresh();
  dlgStandardPops& model_;
  QListWidget* files_;
  QListWidget* columns_;
  QTableWidget* preview_;
  bool refreshing_ = false;
};

// The preferences store's default session settings.
std::unique_ptr<dlgSessionPreferencesDefaults> frmRegistrySessionDefaults();

class dlgSessionPreferencesWidget : public QDialog {
  Q_OBJECT
 public:
  dlgSessionPreferencesWidget(dlgSessionPreferences& model, dlgSessionPreferencesDefaults& defaults,
                              const knShellContext& context, QWidget* parent = nullptr);
  QLineEdit* SeedBox() const { return seed_; }
  QLineEdit* LevelBox(int which) const { return levels_[which]; }  // knots, APC, AAPC, jump
  QPushButton* ResetSeedButton() const { return resetSeed_; }
  QPushButton* LoadDefaultsButton() const { return loadDefaults_; }
  QPushButton* SetAsDefaultButton() const { return setDefault_; }
  QPushButton* HelpButton() const { return help_; }
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  void Pull();
  dlgSessionPreferences& model_;
  dlgSessionPreferencesDefaults& defaults_;
  QLineEdit* seed_;
  QLineEdit* levels_[4];
  QLabel* apcLabel_;
  QLabel* aapcLabel_;
  QLineEdit* empqSeed_;
  QComboBox* empqType_;
  QPushButton* resetSeed_;
  QPushButton* loadDefaults_;
  QPushButton* setDefault_;
  QPushButton* help_;
};

class dlgVarianceCovarianceMatrixWidget : public QDialog {
  Q_OBJECT
 public:
  // lastFolder: where "Browse..." starts.
  dlgVarianceCovarianceMatrixWidget(dlgVarianceCovarianceMatrix& model, std::string lastFolder,
                                    const knShellContext& context, QWidget* parent = nullptr);
  QRadioButton* DelimiterButton(int code) const { return delimiters_[code]; }  // 0 tab, 1 space, 2 comma, 3 ;
  QCheckBox* ColumnHeadersBox() const { return columnHeaders_; }
  QCheckBox* RowHeadersBox() const { return rowHeaders_; }
  QTableWidget* Grid() const { return grid_; }
  QPushButton* BrowseButton() const { return browse_; }
  QLabel* SizeLabel() const { return sizes_; }
  QPushButton* HelpButton() const { return help_; }
  void accept() override;

 private:
  void Refresh();
  void Reread();
  dlgVarianceCovarianceMatrix& model_;
  std::string folder_;
  QRadioButton* delimiters_[4];
  QCheckBox* columnHeaders_;
  QCheckBox* rowHeaders_;
  QTableWidget* grid_;
  QLabel* file_;
  QLabel* sizes_;
  QPushButton* browse_;
  QPushButton* help_;
  bool refreshing_ = false;
};

class dlgSessionErrorWidget : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSessionErrorWidget(const std::string& text, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

// OK: load the new file and reset the variables; Cancel: keep the original.
class dlgNewInputFileWarningWidget : public QDialog {
  Q_OBJECT
 public:
  dlgNewInputFileWarningWidget(const std::string& newFile, const std::string& currentFile, QWidget* parent = nullptr);
  QPushButton* LoadButton() const { return load_; }
  QPushButton* KeepButton() const { return keep_; }

 private:
  QPushButton* load_;
  QPushButton* keep_;
};

// Shows the form's opening errors and the new-data-file question in the
// dialogs above (parent and runner as the window's).
void frmInstallSessionErrorDialogs(frmSession& form, QWidget* parent, frmDialogRunner run);
