#pragma once
// The Options dialog (dlgPreferences) bound to knOptionsPanelModel: the
// splash screen box, the default data folder with "&Browse", the thread
// count, "&Turn on all Trendknot warning messages", "&Save", "&Cancel" and
// Help. Save ends the dialog with OK only when the model stored the values.

#include <QDialog>

#include "forms/knOptionsPanelModel.h"
#include "forms/knRegistryShellSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class knPrompter;
class knRegistry;
struct knShellContext;

class knPreferencesDialog : public QDialog {
  Q_OBJECT
 public:
  knPreferencesDialog(knRegistry& registry, int hardwareThreads, knPrompter& prompter,
                      const knShellContext& context, QWidget* pParent = nullptr);
  knOptionsPanelModel& Model() { return model_; }
  QCheckBox* SplashBox() const { return pSplash_; }
  QLineEdit* FolderEdit() const { return pFolder_; }
  QComboBox* ThreadsList() const { return pThreads_; }
  QPushButton* SaveButton() const { return pSave_; }
  QPushButton* TurnOnAllButton() const { return pTurnOnAll_; }

 private:
  knRegistryShellSettings settings_;
  knOptionsPanelModel model_;
  QCheckBox* pSplash_;
  QLineEdit* pFolder_;
  QComboBox* pThreads_;
  QPushButton* pSave_;
  QPushButton* pTurnOnAll_;
};
