/*
 * Builds both option pages from the model's control table and then keeps widgets and model in
 * step. A widget's handler writes the new value to model_ and calls Sync, which copies the whole
 * model state back to the widgets, so that whatever the model changed along with it is shown too.
 * syncing_ stops the signals raised by that copying from being taken for user input. The
 * constructor has to create the pages and the bottom row before the first Sync, which uses both.
 */
#include "ui/knDisplayOptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <string>

#include "forms/knDisplayOptionRules.h"
#include "core/KnException.h"
#include "forms/knHelp.h"
#include "forms/knNotices.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "session/knSession.h"
#include "ui/knAAPCDefinitionsDialog.h"

namespace {

// Saving or loading the defaults: a failure of the preferences file is
// shown, the dialog stays.
void WithPreferences(const char* function, const std::function<void()>& run) {
  // Only KnException is caught, so another exception type passes through to the caller. After a
  // caught one the caller's Sync still runs and shows what the model holds by then.
  try {
    run();
  } catch (KnException& e) {
    e.AddCallpath(function, "dlgDisplayOptions");
    DisplayBasisException(e);
  }
}

using M = knDisplayOptionsModel;

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kHelpTopic = 5;
constexpr int kBetaHelpTopic = 50;

// The key filters of the boxes that take numbers only.
const QRegularExpression& FilterOf(M::Ctl id) {
  // The patterns also accept an empty or unfinished entry, so that a box can be cleared and typed
  // anew: the axis pattern takes "-", "-12." and "-12.5", but not "1-2" or "1.2.3".
  static const QRegularExpression kAxis("^-?[0-9]*\\.?[0-9]*$");
  static const QRegularExpression kDecimalDigits("^[0-9.]*$");
  static const QRegularExpression kDigits("^[0-9]*$");
  static const QRegularExpression kAny(".*");
  switch (id) {
    case M::XMin: case M::XMax: case M::XStep: case M::YMin: case M::YMax: case M::YStep: return kAxis;
    case M::ApcSlopePrec: case M::APCSegRangePrec: case M::CREstimatePrec: return kDecimalDigits;
    case M::GraphXPrec: case M::GraphYPrec: case M::XValueDP: case M::YValueDP: case M::SEDP: case M::APCValueDP:
      return kDigits;
    default: return kAny;
  }
}

QStringList ListOf(M::Ctl id) {
  // The position of a text is the index that MakeControl's handler passes to the model and that
  // Sync selects, so the order must match the model's numbering: "Top" is 2, for example.
  // Reordering a list would change what the model's indices mean.
  switch (id) {
    case M::ColorOption: return {"Color", "Black & White", "Single Color"};
    case M::LegendLocation: return {"Right", "Left", "Top", "Bottom", "Custom"};
    case M::ObsShape:
    case M::ObsShapeTwo: {
      QStringList shapes;
      for (const char* name : M::kShapeNames) shapes << name;
      return shapes;
    }
    default: return {};
  }
}

// The radio pairs: the control is the second button of its pair.
bool IsRadioPair(M::Ctl id) { return id == M::XManual || id == M::YManual || id == M::DecSepComma; }
// The pair's slot in pairFirst_. An id that is no radio pair would get slot 2 as well, so it must
// be ruled out before the call.
int PairIndex(M::Ctl id) { return id == M::XManual ? 0 : id == M::YManual ? 1 : 2; }

bool IsFontName(M::Ctl id) { return id == M::TitleFont || id == M::FootnoteFont || id == M::LegendFont; }

}  // namespace

knDisplayOptionsDialog::knDisplayOptionsDialog(GraphDisplayOptions& graph, OutputDisplayOptions& output,
                                               knSession& session, const knDisplayOptionsModel::Inputs& inputs,
                                               std::vector<double> x, knPrompter& prompter, double fontFactor,
                                               QWidget* parent)
    : QDialog(parent), model_(graph, output, session, inputs, prompter), session_(session), x_(std::move(x)),
      prompter_(prompter) {
  setWindowTitle("Display Options");
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  // The tab order has to equal the values of M::Page, because Sync casts the current tab index to
  // a page and GetStartPage is used as a tab index.
  pages_->addTab(BuildPage(M::kGraphPage), "Graph");
  pages_->addTab(BuildPage(M::kStatisticsPage), "Statistics");
  layout->addWidget(pages_);

  auto* bottom = new QHBoxLayout();
  betaNote_ = new QLabel("Note: This feature is a *  Beta version.", this);
  betaNote_->setTextFormat(Qt::PlainText);
  beta_ = new QLabel("<a href=\"beta\">Beta</a>", this);
  connect(beta_, &QLabel::linkActivated, this, [] { LoadHelpPage(kBetaHelpTopic); });
  bottom->addWidget(betaNote_);
  bottom->addWidget(beta_);
  bottom->addStretch(1);
  auto* ok = new QPushButton("&Ok", this);
  auto* cancel = new QPushButton("&Cancel", this);
  apply_ = new QPushButton("&Apply", this);
  auto* help = new QPushButton("Help", this);
  for (QPushButton* b : {ok, cancel, apply_, help}) bottom->addWidget(b);
  layout->addLayout(bottom);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] {
    model_.Apply();
    Sync();
  });
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(kHelpTopic); });
  // Connected after the tabs are added: the first tab put into an empty QTabWidget emits
  // currentChanged, and a Sync at that point would use apply_ and beta_ while they are still null.
  connect(pages_, &QTabWidget::currentChanged, this, [this] { Sync(); });
  pages_->setCurrentIndex(model_.GetStartPage());
  // Needed besides the connection above: if the start page is already the current tab,
  // setCurrentIndex emits nothing and the widgets would keep their construction state.
  Sync();
  adjustSize();
  // The width found by adjustSize is scaled for the font: 600 pixels at a factor of 1.25 become
  // 750. A factor of 0 or below counts as 1, and the height stays.
  resize(static_cast<int>(width() * (fontFactor > 0 ? fontFactor : 1.0)), height());
}

QWidget* knDisplayOptionsDialog::BuildPage(M::Page page) {
  auto* widget = new QWidget(pages_);
  auto* outer = new QVBoxLayout(widget);
  auto* columns = new QHBoxLayout();
  outer->addLayout(columns);
  const int numColumns = page == M::kGraphPage ? 2 : 3;
  std::vector<QVBoxLayout*> column;
  for (int i = 0; i < numColumns; ++i) {
    column.push_back(new QVBoxLayout());
    columns->addLayout(column.back(), 1);
  }
  std::map<std::string, QGridLayout*> grids;
  std::vector<std::string> order;
  QGridLayout* grid = nullptr;
  int row = 0;
  for (int32_t i = 0; i < M::kNumCtl; ++i) {
    const M::Ctl id = static_cast<M::Ctl>(i);
    const M::Spec& spec = M::GetSpec(id);
    if (spec.page != page) continue;
    // A group's box is made when its first control comes up. grid and row then stay on that group
    // until a new one appears, so the controls of one group must stand together in the table; a
    // later one would land in the latest box instead.
    if (grids.find(spec.group) == grids.end()) {
      auto* box = new QGroupBox(spec.group, widget);
      grid = new QGridLayout(box);
      grids[spec.group] = grid;
      order.push_back(spec.group);
      // Groups count from 0. On the statistics page at / 3 sends groups 0 to 2 to column 0, 3 to 5
      // to column 1 and later ones to column 2; min keeps a tenth group (9 / 3 = 3) within the
      // three columns.
      const size_t at = order.size() - 1;
      // Graph: axes and labels left; statistics: three groups a column.
      const size_t col = page == M::kGraphPage ? (at < 2 ? 0 : 1) : std::min<size_t>(at / 3, 2);
      column[col]->addWidget(box);
      row = 0;
    }
    QWidget* control = MakeControl(id, grid->parentWidget());
    widgets_[static_cast<size_t>(i)] = control;
    // A text box without a caption shares the row of the control before it: after a check box in
    // row 2, row is 3 and the box goes to row 2, column 1. row is not raised, so the next control
    // takes row 3. Such a box cannot come first in its group.
    const bool pairedBox = spec.kind == M::Kind::Text && *spec.caption == '\0';
    if (pairedBox) {
      grid->addWidget(control, row - 1, 1);
      continue;
    }
    // The first button of a pair has no entry in the model's table, so it is made here and kept in
    // pairFirst_ for Sync. The shared button group is exclusive, which turns one button off when
    // the other is clicked.
    if (IsRadioPair(id)) {
      auto* radios = new QWidget(grid->parentWidget());
      auto* line = new QHBoxLayout(radios);
      line->setContentsMargins(0, 0, 0, 0);
      auto* best = new QRadioButton(id == M::DecSepComma ? "Period" : "Best scale for each cohort", radios);
      pairFirst_[PairIndex(id)] = best;
      control->setParent(radios);
      line->addWidget(best);
      line->addWidget(control);
      auto* group = new QButtonGroup(radios);
      group->addButton(best);
      group->addButton(static_cast<QRadioButton*>(control));
      if (id == M::DecSepComma) {
        line->addStretch(1);
        grid->addWidget(radios, row, 0, 1, 2);
      } else {
        grid->addWidget(new QLabel(id == M::XManual ? "X Axis:" : "Y Axis:", grid->parentWidget()), row, 0);
        grid->addWidget(radios, row, 1, 1, 2);
      }
    } else if (spec.kind == M::Kind::Check) {
      grid->addWidget(control, row, 0);
    } else if (id == M::SingleColor) {
      grid->addWidget(control, row, 1);
    } else {
      auto* label = new QLabel(Q(model_.Caption(id)), grid->parentWidget());
      label->setBuddy(control);
      grid->addWidget(label, row, 0);
      grid->addWidget(control, row, 1);
      if (id == M::TitleSize || id == M::FootnoteSize || id == M::LegendSize) {
        auto* change = new QPushButton("Change...", grid->parentWidget());
        // The font name is taken to be the control directly before its size in the enumeration, so
        // the two must stay adjacent.
        const M::Ctl name = static_cast<M::Ctl>(i - 1);
        connect(change, &QPushButton::clicked, this, [this, name, id] { ChangeFont(name, id); });
        grid->addWidget(change, row, 2);
      }
    }
    ++row;
  }
  if (page == M::kGraphPage) {
    dataPointLabels_ = new QPushButton("Add Data Point Labels to Graph...", widget);
    dataPointLabels_->setEnabled(false);
    connect(dataPointLabels_, &QPushButton::clicked, this, [this] {
      if (openDataPointLabels_) openDataPointLabels_();
    });
    column[0]->addWidget(dataPointLabels_, 0, Qt::AlignLeft);
  } else {
    KnString aa;
    auto* define = new QPushButton(
        Q("Specify " + std::string(session_.GetIntervalAbbrev(aa, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER)) +
          " Ranges..."),
        widget);
    define->setObjectName("btnDefineAAPCs");
    connect(define, &QPushButton::clicked, this, [this] {
      knAAPCDefinitionsDialog dialog(session_, x_, true, model_.GetJumpLocation(), prompter_, this);
      dialog.exec();
    });
    grids[order[6 < order.size() ? 2 : 0]]->addWidget(define, 99, 0, 1, 2);
  }
  for (QVBoxLayout* c : column) c->addStretch(1);
  auto* defaults = new QHBoxLayout();
  save_[page] = new QPushButton("&Set As Default", widget);
  load_[page] = new QPushButton("&Load Defaults", widget);
  defaults->addStretch(1);
  defaults->addWidget(save_[page]);
  defaults->addWidget(load_[page]);
  outer->addLayout(defaults);
  // page is captured by value because the handler outlives this call. Sync stands outside
  // WithPreferences so that it also runs after a reported failure.
  connect(save_[page], &QPushButton::clicked, this, [this, page] {
    WithPreferences("OnSetDefaultsClick()", [this, page] {
      knRegistry& registry = knGetShellContext().Settings();
      model_.SetAsDefault(page, registry);
    });
    Sync();
  });
  connect(load_[page], &QPushButton::clicked, this, [this, page] {
    WithPreferences("OnLoadDefaultsClick()", [this, page] {
      knRegistry& registry = knGetShellContext().Settings();
      model_.LoadDefaults(page, registry);
    });
    Sync();
  });
  return widget;
}

QWidget* knDisplayOptionsDialog::MakeControl(M::Ctl id, QWidget* parent) {
  const M::Spec& spec = M::GetSpec(id);
  if (IsRadioPair(id)) {
    auto* radio = new QRadioButton(id == M::DecSepComma ? "Comma" : "Manual scale for all cohorts", parent);
    // A click on the first button of the pair arrives here too, as toggled(false), because the
    // exclusive group switches this one off. The first button therefore needs no handler.
    connect(radio, &QRadioButton::toggled, this, [this, id](bool on) {
      // setChecked in Sync emits toggled as well; without this test a refresh would write back to
      // the model and start another Sync.
      if (syncing_) return;
      model_.SetChecked(id, on);
      Sync();
    });
    return radio;
  }
  if (id == M::SingleColor) {
    auto* button = new QPushButton("Set Single Color...", parent);
    connect(button, &QPushButton::clicked, this, [this] {
      const QColor start = QColor::fromRgba(static_cast<QRgb>(knLeadingDouble(model_.Get(M::SingleColor).text)));
      const QColor chosen = QColorDialog::getColor(start, this, "Single Color");
      if (!chosen.isValid()) return;
      // The colour is kept as the number of its packed ARGB value: opaque red, 0xFFFF0000, is
      // 4294901760. A double holds every 32-bit value exactly.
      model_.SetText(M::SingleColor, knNumberText(static_cast<double>(chosen.rgba())));
      Sync();
    });
    return button;
  }
  switch (spec.kind) {
    case M::Kind::Check: {
      auto* check = new QCheckBox(Q(model_.Caption(id)), parent);
      connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
        if (syncing_) return;
        model_.SetChecked(id, on);
        Sync();
      });
      return check;
    }
    case M::Kind::Index: {
      if (id == M::ObsSize || id == M::LineWidth) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, id == M::ObsSize ? 20 : 10);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, id](int value) {
          if (syncing_) return;
          model_.SetIndex(id, value);
          Sync();
        });
        return spin;
      }
      auto* combo = new QComboBox(parent);
      combo->addItems(ListOf(id));
      connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, id](int index) {
        if (syncing_) return;
        model_.SetIndex(id, index);
        Sync();
      });
      return combo;
    }
    case M::Kind::Text:
    default: {
      auto* edit = new QLineEdit(parent);
      edit->setValidator(new QRegularExpressionValidator(FilterOf(id), edit));
      const bool wide = id == M::GraphTitle || id == M::XAxisLabel || id == M::YAxisLabel;
      if (!wide) edit->setMaximumWidth(IsFontName(id) ? 140 : 70);
      if (IsFontName(id)) edit->setReadOnly(true);
      // Unlike toggled or valueChanged, textEdited is not emitted by a programmatic change, so
      // this handler needs no test of syncing_.
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        model_.SetText(id, text.toStdString());
        Sync();
      });
      return edit;
    }
  }
}

void knDisplayOptionsDialog::SetDataPointLabels(std::function<void()> open) {
  openDataPointLabels_ = std::move(open);
  if (dataPointLabels_ != nullptr) dataPointLabels_->setEnabled(static_cast<bool>(openDataPointLabels_));
}

void knDisplayOptionsDialog::ChangeFont(M::Ctl name, M::Ctl size) {
  QFont start(Q(model_.Get(name).text));
  // QFont needs a point size above 0, so a size text that gives no such number opens the font
  // dialog at 8.25.
  start.setPointSizeF(knLeadingDouble(model_.Get(size).text) > 0 ? knLeadingDouble(model_.Get(size).text) : 8.25);
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, start, this);
  if (!ok) return;
  model_.SetText(name, font.family().toStdString());
  model_.SetText(size, knNumberText(font.pointSizeF()));
  Sync();
}

void knDisplayOptionsDialog::Sync() {
  syncing_ = true;
  for (int32_t i = 0; i < M::kNumCtl; ++i) {
    const M::Ctl id = static_cast<M::Ctl>(i);
    QWidget* w = widgets_[static_cast<size_t>(i)];
    if (w == nullptr) continue;
    const M::Control& c = model_.Get(id);
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      radio->setChecked(c.checked);
      // Qt ignores setChecked(false) on the checked button of an exclusive group, so the pair is
      // moved to its first button by checking that one.
      if (QRadioButton* first = pairFirst_[PairIndex(id)]) first->setChecked(!c.checked);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      check->setChecked(c.checked);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      combo->setCurrentIndex(c.index);
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
      spin->setValue(c.index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // setText moves the cursor to the end. As Sync runs after each typed character, an
      // unconditional call would throw the cursor out of the middle of a text being edited.
      if (edit->text().toStdString() != c.text) edit->setText(Q(c.text));
    }
    w->setEnabled(c.enabled);
    w->setVisible(c.visible);
    // A box beside its check box, and a labelled box, go with it.
    if (QWidget* parent = w->parentWidget()) {
      if (auto* grid = qobject_cast<QGridLayout*>(parent->layout())) {
        const int at = grid->indexOf(w);
        if (at >= 0) {
          int r = 0, col = 0, rs = 0, cs = 0;
          grid->getItemPosition(at, &r, &col, &rs, &cs);
          // A control in column 1 may have its caption to the left. A label there takes over the
          // control's state; a check box there is left alone, as it has its own entry in the
          // model.
          if (col == 1)
            if (QLayoutItem* left = grid->itemAtPosition(r, 0))
              if (auto* label = qobject_cast<QLabel*>(left->widget())) {
                label->setVisible(c.visible);
                label->setEnabled(c.enabled);
              }
        }
      }
    }
  }
  // Empty groups (an advanced group of another analysis) are hidden.
  for (QGroupBox* box : findChildren<QGroupBox*>()) {
    // isHidden reads the child's own flag. isVisible would also be false for children of the tab
    // that is not showing, or before the dialog opens, and would hide groups that do have
    // controls.
    bool any = false;
    for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      any = any || !child->isHidden();
    box->setVisible(any);
  }
  const M::Page page = static_cast<M::Page>(pages_->currentIndex() < 0 ? 0 : pages_->currentIndex());
  apply_->setEnabled(model_.IsApplyEnabled());
  for (int p = 0; p < 2; ++p) {
    if (save_[p] != nullptr) save_[p]->setEnabled(model_.AreDefaultsEnabled(static_cast<M::Page>(p), false));
    if (load_[p] != nullptr) load_[p]->setEnabled(model_.AreDefaultsEnabled(static_cast<M::Page>(p), true));
  }
  beta_->setVisible(page == M::kGraphPage);
  betaNote_->setVisible(page == M::kGraphPage);
  syncing_ = false;
}

void knDisplayOptionsDialog::OnOkClick() {
  if (model_.Ok()) accept();
}
