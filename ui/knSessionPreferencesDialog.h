#pragma once
// The "Session Preferences" dialog (dlgSessionPreferences) bound to its form
// model: the permutation seed with "Reset Seed", the significance levels of
// trendknot locations, APCs, AAPCs and jump / comparability ratio, the
// empirical-quantile seed with its "Reset Seed" and seed type, "Load
// Defaults" and "Set As Default" (the preferences store), OK, Cancel and
// Help. OK ends the dialog only when the model accepts the boxes.
//
// Ownership: borrows the model and the defaults, which must outlive the
// dialog. Thread safety: user-interface thread.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class dlgSessionPreferences;
class dlgSessionPreferencesDefaults;
struct knShellContext;

class knSessionPreferencesDialog : public QDialog {
  Q_OBJECT
 public:
  knSessionPreferencesDialog(dlgSessionPreferences& model, dlgSessionPreferencesDefaults& defaults,
                             const knShellContext& context, QWidget* pParent = nullptr);

  QLineEdit* SeedEdit() const { return pSeed_; }
  QLineEdit* LevelEdit(int i) const { return pLevels_[i]; }  // trendknots, APC, AAPC, jump
  QPushButton* OkButton() const { return pOk_; }
  QPushButton* LoadDefaultsButton() const { return pLoadDefaults_; }
  QPushButton* SetAsDefaultButton() const { return pSetAsDefault_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Model to boxes and buttons.
  void Refresh();
  // Boxes to model.
  void Take();

  dlgSessionPreferences& model_;
  QLineEdit* pSeed_;
  QLineEdit* pLevels_[4];
  QLineEdit* pEmpQSeed_;
  QComboBox* pSeedType_;
  QPushButton* pLoadDefaults_;
  QPushButton* pSetAsDefault_;
  QPushButton* pOk_;
};
