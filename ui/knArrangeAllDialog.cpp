/*
 * Offers one radio button per caption, whose index serves as the number of the choice. A choice is
 * written into the model at once, not on OK, so the caller has to look at the dialog's result
 * before applying it.
 */
#include "ui/knArrangeAllDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

knArrangeAllDialog::knArrangeAllDialog(dlgArrangeAll& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(dlgArrangeAll::kTitle);
  auto* layout = new QVBoxLayout(this);
  const std::vector<std::string>& captions = dlgArrangeAll::Captions();
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* radio = new QRadioButton(QString::fromStdString(captions[i]), this);
    connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
      // Moving from button 0 to button 2 emits toggled for both; only the one switched on is
      // stored, here 2.
      if (on) model_.Choose(static_cast<int32_t>(i));
    });
    layout->addWidget(radio);
    choices_.push_back(radio);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText("&OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("&Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
