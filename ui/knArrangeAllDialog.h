#pragma once
// knArrangeAllDialog: "Arrange Windows", the View page's "Arrange All": a
// radio button per arrangement of dlgArrangeAll, OK and Cancel. Binds the
// form model; applying the choice is the caller's (dlgArrangeAll::Apply).
// Interface thread only.

#include <QDialog>
#include <vector>

#include "forms/dlgArrangeAll.h"

class QRadioButton;

class knArrangeAllDialog : public QDialog {
 public:
  knArrangeAllDialog(dlgArrangeAll& model, QWidget* parent = nullptr);
  // The radio button of a choice.
  QRadioButton* Choice(int32_t choice) const { return choices_.at(static_cast<size_t>(choice)); }

 private:
  dlgArrangeAll& model_;
  std::vector<QRadioButton*> choices_;
};
