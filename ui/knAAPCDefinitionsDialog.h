#pragma once
// knAAPCDefinitionsDialog: the modal dialog in which the user chooses the
// AAPC ranges, bound to knAAPCDefinitionsModel (which holds every rule).
// OK replaces the session's ranges; the dialog closes only when they are
// valid.
//
// Ownership: borrows the session and the prompter; owns the model.
// Thread safety: user-interface thread.

#include <QDialog>

#include <array>
#include <vector>

#include "forms/knAAPCDefinitionsModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class knPrompter;
class knSession;

class knAAPCDefinitionsDialog : public QDialog {
  Q_OBJECT

 public:
  knAAPCDefinitionsDialog(knSession& session, std::vector<double> x, bool fromOutput, double jumpLocation,
                          knPrompter& prompter, QWidget* parent = nullptr);

  knAAPCDefinitionsModel& GetModel() { return model_; }
  struct Controls {
    QCheckBox* fullRange = nullptr;
    std::array<QCheckBox*, 2> lastN{};
    std::array<QComboBox*, 2> selectors{};
    std::array<QLineEdit*, 2> lower{}, upper{};
    std::array<QLineEdit*, knAAPCDefinitionsModel::kMaxCustomRanges> starts{}, ends{};
    std::array<QPushButton*, knAAPCDefinitionsModel::kMaxCustomRanges> deletes{};
    QPushButton* add = nullptr;
    QPushButton* loadDefaults = nullptr;
    QPushButton* setDefaults = nullptr;
    QPushButton* ok = nullptr;
  };
  const Controls& GetControls() const { return c_; }

  // OK as the button: closes with Accepted when the ranges are stored.
  void OnOkClick();

 private:
  void ShowModel();
  void StoreRow(int row);

  knAAPCDefinitionsModel model_;
  Controls c_;
  std::array<QWidget*, knAAPCDefinitionsModel::kMaxCustomRanges> rows_{};
  std::array<QLineEdit*, 2> fullBounds_{};
  bool showing_ = false;
  int shownRows_ = -1;
};
