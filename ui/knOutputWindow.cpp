#include "ui/knOutputWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "display/knCohortRecordLayout.h"
#include "display/knGridColumnHeaders.h"
#include "display/knGridSink.h"
#include "display/knLabelSink.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "forms/knCohortTreeSource.h"
#include "forms/knGridCopy.h"
#include "forms/knRegistry.h"
#include "session/knSession.h"
#include "platform/knPrompter.h"
#include "ui/knResultGridLayout.h"

namespace {

using M = knOutputDisplayManager;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A result grid as the display manager writes it.
class GridSink : public knGridSink {
 public:
  explicit GridSink(QTableWidget* table) : table_(table) {}
  void SetCell(int iCol, int iRow, const std::string& text) override {
    if (iRow >= table_->rowCount()) table_->setRowCount(iRow + 1);
    if (iCol >= table_->columnCount()) table_->setColumnCount(iCol + 1);
    QTableWidgetItem* item = table_->item(iRow, iCol);
    if (item == nullptr) {
      item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      table_->setItem(iRow, iCol, item);
    }
    item->setText(Q(text));
  }
  std::string GetCell(int iCol, int iRow) const override {
    const QTableWidgetItem* item = table_->item(iRow, iCol);
    return item == nullptr ? std::string() : item->text().toStdString();
  }
  void SetColumnHeaderText(int iCol, const std::string& text) override {
    if (iCol >= table_->columnCount()) table_->setColumnCount(iCol + 1);
    table_->setHorizontalHeaderItem(iCol, new QTableWidgetItem(Q(text)));
  }
  std::string GetColumnHeaderText(int iCol) const override {
    const QTableWidgetItem* item = table_->horizontalHeaderItem(iCol);
    return item == nullptr ? std::string() : item->text().toStdString();
  }
  void SetColumnVisible(int iCol, bool bVisible) override { table_->setColumnHidden(iCol, !bVisible); }
  bool IsColumnVisible(int iCol) const override { return !table_->isColumnHidden(iCol); }
  void SetColumnCount(int n) override { table_->setColumnCount(n); }
  int GetColumnCount() const override { return table_->columnCount(); }
  void SetRowCount(int n) override { table_->setRowCount(n); }
  int GetRowCount() const override { return table_->rowCount(); }
  void SetVisible(bool bVisible) override { table_->setVisible(bVisible); }
  void SetColumnWidth(int iCol, int iWidth) override { table_->setColumnWidth(iCol, iWidth); }
  int GetColumnWidth(int iCol) const override { return table_->columnWidth(iCol); }
  void SetColumnHeaderHeight(int iHeight) override { table_->horizontalHeader()->setMinimumHeight(iHeight); }
  void SetRowBackColor(int iRow, const std::string& colour) override {
    const QColor color(Q(colour).toLower());
    for (int c = 0; c < table_->columnCount(); ++c) {
      if (QTableWidgetItem* item = table_->item(iRow, c)) item->setBackground(color);
    }
  }

 private:
  QTableWidget* table_;
};

class LabelSink : public knLabelSink {
 public:
  explicit LabelSink(QLabel* label) : label_(label) {}
  void SetText(const std::string& text) override { label_->setText(Q(text)); }
  std::string GetText() const override { return label_->text().toStdString(); }
  void SetVisible(bool bVisible) override { label_->setVisible(bVisible); }
  bool IsVisible() const override { return !label_->isHidden(); }

 private:
  QLabel* label_;
};

QIcon StarIcon(bool grey) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? 7.5 : 3.2;
    const double a = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(8 + r * std::cos(a), 8 + r * std::sin(a));
  }
  painter.setPen(QColor(120, 90, 0));
  painter.setBrush(grey ? QColor(160, 160, 160) : QColor(255, 200, 0));
  painter.drawPolygon(star);
  return QIcon(pixmap);
}

}  // namespace

knOutputWindow::knOutputWindow(knCalcHandler& handler, const knCohortDisplayFilter& filter, QWidget* parent)
    : QWidget(parent), handler_(handler), filter_(filter), grids_(M::enNumGridControls, nullptr) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(4, 4, 4, 4);
  auto* strip = new QHBoxLayout();
  countLabel_ = new QLabel("# / # Cohorts", left);
  strip->addWidget(countLabel_, 1);
  auto* filterButton = new QToolButton(left);
  filterButton->setText("Filter Cohorts");
  connect(filterButton, &QToolButton::clicked, this, [this] { ToggleFilterPanel(); });
  strip->addWidget(filterButton);
  auto* previous = new QToolButton(left);
  previous->setText("Previous Model");
  previous->setArrowType(Qt::UpArrow);
  previous->setToolTip("Previous Model");
  connect(previous, &QToolButton::clicked, this, [this] { StepModel(false); });
  strip->addWidget(previous);
  auto* next = new QToolButton(left);
  next->setText("Next Model");
  next->setArrowType(Qt::DownArrow);
  next->setToolTip("Next Model");
  connect(next, &QToolButton::clicked, this, [this] { StepModel(true); });
  strip->addWidget(next);
  leftLayout->addLayout(strip);
  filterPanel_ = BuildFilterPanel(left);
  filterPanel_->hide();
  leftLayout->addWidget(filterPanel_);
  treeWidget_ = new QTreeWidget(left);
  treeWidget_->setHeaderHidden(true);
  treeWidget_->setObjectName("tvCohorts");
  // Long node texts scroll instead of being cut.
  treeWidget_->header()->setStretchLastSection(false);
  treeWidget_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  leftLayout->addWidget(treeWidget_, 1);
  splitter->addWidget(left);

  tabs_ = new QTabWidget(splitter);
  splitter->addWidget(tabs_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 740});
  setMinimumSize(900, 600);

  // What the filter can hide depends on the output.
  const knSession& session = *handler_.GetSession();
  filter_.bEnableInvalidCohorts = handler_.GetNumBadCohorts() > 0;
  filter_.bEnableInvalidModels = session.GetBool(knSession::NV_MADWD);
  filter_.bEnableExcludedCohorts = false;
  for (int i = 0; i < session.GetUserSelectedUseCohortSize(); ++i)
    filter_.bEnableExcludedCohorts = filter_.bEnableExcludedCohorts || !session.GetUserSelectedUseCohort(i);
  manager_.SetCalcHandler(&handler_);
  BuildTabs();
  connect(treeWidget_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (syncing_) return;
    ClickRecord(item->data(0, Qt::UserRole).toInt());
  });
  SetupCohortTree(filter_);
}

knOutputWindow::~knOutputWindow() { manager_.ClearControls(); }

QWidget* knOutputWindow::AddTab(const QString& title, const std::vector<std::pair<int, int>>& labelsAndGrids) {
  auto* scroll = new QScrollArea(tabs_);
  scroll->setWidgetResizable(false);
  auto* page = new QWidget(scroll);
  auto* column = new QVBoxLayout(page);
  for (const auto& [label, grid] : labelsAndGrids) {
    if (label >= 0) {
      auto* text = new QLabel(page);
      text->setWordWrap(true);
      text->setTextFormat(Qt::PlainText);
      labelSinks_.push_back(std::make_unique<LabelSink>(text));
      manager_.AddLabelControl(label, labelSinks_.back().get());
      column->addWidget(text);
    }
    if (grid >= 0) {
      auto* table = new QTableWidget(page);
      table->verticalHeader()->setVisible(false);
      table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
      table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      table->setEditTriggers(QAbstractItemView::NoEditTriggers);
      table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      table->setObjectName(QString("grid%1").arg(grid));
      grids_[static_cast<size_t>(grid)] = table;
      table->setSelectionBehavior(QAbstractItemView::SelectRows);
      table->setContextMenuPolicy(Qt::ActionsContextMenu);
      auto* copy = new QAction("&Copy", table);
      auto* copyHeaders = new QAction("Copy with &Headers", table);
      connect(copy, &QAction::triggered, this, [this, grid] { CopyGrid(grid, false); });
      connect(copyHeaders, &QAction::triggered, this, [this, grid] { CopyGrid(grid, true); });
      table->addAction(copy);
      table->addAction(copyHeaders);
      gridSinks_.push_back(std::make_unique<GridSink>(table));
      manager_.AddGridControl(grid, gridSinks_.back().get());
      column->addWidget(table);
    }
  }
  column->addStretch(1);
  scroll->setWidget(page);
  tabs_->addTab(scroll, title);
  return scroll;
}

void knOutputWindow::BuildTabs() {
  auto* graph = new QLabel("The graph of the checked models is shown here once the graph view is available.", tabs_);
  graph->setAlignment(Qt::AlignCenter);
  graph->setWordWrap(true);
  tabs_->addTab(graph, "Graph");
  AddTab("Data", {{M::lblDataGrid, M::dgvDataGrid},
                  {M::lblDataTabFootnote, -1},
                  {M::lblDataTabBadCohortFootnote, -1},
                  {M::lblVarianceCovarianceMatrix, M::dgvVarianceCovarianceMatrix}});
  AddTab("Model Estimates", {{M::lblMEModelStatGridTitle, M::dgvMEModelStatGrid},
                             {M::lblMEEstimatedTrendknotsTitle, M::dgvMEEstimatedTrendknotsGrid},
                             {M::lblMECoeffsStdParamsTitle, M::dgvMECoeffsStdParamsGrid},
                             {M::lblMECoeffsGenParamsTitle, M::dgvMECoeffsGenParamsGrid},
                             {M::lblMECovarTitle, M::dgvMECovarGrid},
                             {M::lblMECorrTitle, M::dgvMECorrGrid},
                             {M::lblModelEstimatesNote, -1}});
  AddTab("Trends", {{M::lblTrdEstimatedTrendknotsTitle, M::dgvTrdEstimatedTrendknotsGrid},
                    {M::lblTrdAPCTitle, M::dgvTrdAPCGrid},
                    {M::lblTrdAPCFootnote, -1},
                    {M::lblTrdAAPCTitle, M::dgvTrdAAPCGrid},
                    {M::lblTrdAAPCFootnote, -1},
                    {M::lblTrdAAPCCompTitle, M::dgvTrdAAPCCompGrid},
                    {M::lblTrendsTabNote, -1}});
  AddTab("Model Selection", {{M::lblPermTabFinalSelectedModel, M::dgvModelSelectedGrid},
                             {M::lblPermTestTitle, M::dgvPermTestGrid},
                             {M::lblBICTitle, M::dgvBICGrid},
                             {M::lblSelectionResultsTitle, M::dgvSelectionResultsGrid},
                             {M::lblMADWDTitle, M::dgvMADWDGrid},
                             {M::lblBestFitFootnote1, -1},
                             {M::lblBestFitFootnote2, -1}});
  if (handler_.GetSession()->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1) {
    AddTab("Pairwise Comparison", {{M::lblComparisonTestGrid, M::dgvComparisonTestGrid},
                                   {M::lblComparisonTestGridFootnote, -1},
                                   {M::lblComparisonTabNote, -1}});
  }
  tabs_->setCurrentIndex(kData);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { RefreshTabs(); });
}

QTableWidget* knOutputWindow::GetGrid(int id) const {
  return id >= 0 && id < static_cast<int>(grids_.size()) ? grids_[static_cast<size_t>(id)] : nullptr;
}

void knOutputWindow::SetupCohortTree(const knCohortDisplayFilter& filter) {
  knCohortDisplayFilter next = filter;
  next.bEnableInvalidCohorts = filter_.bEnableInvalidCohorts;
  next.bEnableExcludedCohorts = filter_.bEnableExcludedCohorts;
  next.bEnableInvalidModels = filter_.bEnableInvalidModels;
  filter_ = next;
  tree_.Build(knMakeCohortTreeInput(handler_, false), filter_);
  syncing_ = true;
  treeWidget_->clear();
  items_.assign(tree_.Records().size(), nullptr);
  const QIcon bad = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const QIcon excluded = style()->standardIcon(QStyle::SP_DialogCancelButton);
  const QIcon star = StarIcon(false);
  const QIcon greyStar = StarIcon(true);
  for (size_t i = 0; i < tree_.Records().size(); ++i) {
    const knCohortTreeRecord& r = tree_.Records()[i];
    QTreeWidgetItem* item = r.giParentIndex < 0 ? new QTreeWidgetItem(treeWidget_)
                                                : new QTreeWidgetItem(items_[static_cast<size_t>(r.giParentIndex)]);
    QString text = Q(r.gsText).trimmed();
    item->setText(0, text);
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    if (r.gbHasCheckbox) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
    }
    if (r.gbShowExcludedByUserIcon) {
      item->setIcon(0, excluded);
      item->setToolTip(0, "Excluded Cohort");
    } else if (r.gbShowBadCohortIcon) {
      item->setIcon(0, bad);
      item->setToolTip(0, "Invalid Cohort");
    } else if (r.gbShowInvalidModelIcon) {
      item->setToolTip(0, "Fails MADWD");
    } else if (r.gbShowBestFitTrendknotIcon) {
      item->setIcon(0, r.gbBestFitTrendknotIconIsDark ? greyStar : star);
      item->setToolTip(0, r.gbBestFitTrendknotIconIsDark ? "Final Selected Model (for group)" : "Final Selected Model");
    }
    items_[i] = item;
  }
  treeWidget_->expandAll();
  syncing_ = false;
  countLabel_->setText(Q(tree_.CountText()));
  tabs_->setVisible(tree_.GetCohortDisplayCount() > 0);
  for (size_t i = 0; i < tree_.Records().size(); ++i) {
    if (tree_.Records()[i].gbHasCheckbox && !tree_.Records()[i].gbShowBadCohortIcon &&
        !tree_.Records()[i].gbShowExcludedByUserIcon) {
      tree_.SetCohortIndex(tree_.Records()[i].giCohortIndex);
      break;
    }
  }
  SyncTreeChecks();
  RefreshTabs();
}

void knOutputWindow::ClickRecord(int32_t i) {
  tree_.Click(i);
  SyncTreeChecks();
  RefreshTabs();
}

void knOutputWindow::StepModel(bool forward) {
  QTreeWidgetItem* current = treeWidget_->currentItem();
  const int32_t from = current == nullptr ? -1 : current->data(0, Qt::UserRole).toInt();
  const int32_t next = tree_.NextModel(from, forward);
  if (next < 0) return;
  treeWidget_->setCurrentItem(items_[static_cast<size_t>(next)]);
  treeWidget_->scrollToItem(items_[static_cast<size_t>(next)]);
  ClickRecord(next);
}

void knOutputWindow::SyncTreeChecks() {
  syncing_ = true;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!tree_.Records()[i].gbHasCheckbox) continue;
    const Qt::CheckState state = tree_.Records()[i].gbChecked ? Qt::Checked : Qt::Unchecked;
    if (items_[i]->checkState(0) != state) items_[i]->setCheckState(0, state);
  }
  syncing_ = false;
}

void knOutputWindow::RefreshTabs() {
  if (tree_.GetNumberOfTreeChecks() == 0) return;
  const knCohortRecordLayout layout(*handler_.GetSession());
  const int cohort = tree_.GetCohortIndex();
  const int record = layout.GetRecordIndex(cohort, 0);
  const std::string name = handler_.GetCalcData(record).GetCohortLabelFull();
  int subModels[M::kNumSubModelSlots] = {-1, -1, -1, -1, -1, -1};
  for (const knCohortTreeRecord& r : tree_.Records()) {
    if (r.gbChecked && r.giBlock >= 0 && r.giBlock < M::kNumSubModelSlots) subModels[r.giBlock] = r.giTrendknotIndex;
  }
  const int trendknots = tree_.GetTrendknotIndex();
  const int comparison = tree_.GetComparisonEntry();
  const int relationship = comparison > 0 ? tree_.GetComparisonRelationshipIndex() : -1;
  const int width = tabs_->width();
  bool apcMissing = false;
  bool aapcMissing = false;
  switch (tabs_->currentIndex()) {
    case kData: manager_.RefreshDataTab(false, cohort, trendknots, comparison, relationship, subModels, name, ""); break;
    case kModelEstimates:
      manager_.RefreshModelTab(false, cohort, trendknots, comparison, relationship, subModels, name, "", width);
      break;
    case kTrends:
      manager_.RefreshTrendsTab(false, cohort, trendknots, comparison, relationship, subModels, name, "", width, -1,
                                apcMissing, aapcMissing);
      break;
    case kModelSelection:
      manager_.RefreshBestFitTab(false, cohort, trendknots, comparison, relationship, subModels, name, "", width);
      break;
    case kAdvanced:
      manager_.RefreshComparisonTab(false, cohort, trendknots, comparison, relationship, subModels, name, "", width);
      break;
    default: break;
  }
  for (size_t g = 0; g < grids_.size(); ++g) {
    QTableWidget* table = grids_[g];
    if (table == nullptr) continue;
    // Columns the manager gave no header keep the grid's designed one.
    for (int c = 0; c < table->columnCount(); ++c) {
      const QTableWidgetItem* header = table->horizontalHeaderItem(c);
      if (header == nullptr || header->text().isEmpty())
        table->setHorizontalHeaderItem(c, new QTableWidgetItem(Q(knGridColumnHeaders::Get(static_cast<int>(g), c))));
    }
  }
  knLayOutResultGrids(grids_, handler_.GetSession()->GetInt(knSession::NV_MODEL_SELECTION) == knSession::SEL_PERMUTATION,
                      width);
  // Lay the shown page out now, not at the next event-loop turn.
  if (auto* scroll = qobject_cast<QScrollArea*>(tabs_->currentWidget())) {
    if (QWidget* page = scroll->widget(); page != nullptr && page->layout() != nullptr) {
      page->layout()->activate();
      page->adjustSize();
    }
  }
}

void knOutputWindow::CopyGrid(int id, bool withHeaders) {
  QTableWidget* table = GetGrid(id);
  if (table == nullptr || prompter_ == nullptr) return;
  std::vector<int> columns;
  std::vector<std::string> headers;
  for (int c = 0; c < table->columnCount(); ++c) {
    if (table->isColumnHidden(c)) continue;
    columns.push_back(c);
    const QTableWidgetItem* header = table->horizontalHeaderItem(c);
    headers.push_back(header == nullptr ? std::string() : header->text().toStdString());
  }
  std::vector<std::vector<std::string>> rows;
  const bool selectedOnly = !table->selectedItems().isEmpty();
  for (int r = 0; r < table->rowCount(); ++r) {
    bool selected = false;
    for (int c : columns) {
      const QTableWidgetItem* item = table->item(r, c);
      selected = selected || (item != nullptr && item->isSelected());
    }
    if (selectedOnly && !selected) continue;
    std::vector<std::string> cells;
    for (int c : columns) {
      const QTableWidgetItem* item = table->item(r, c);
      cells.push_back(item == nullptr ? std::string() : item->text().toStdString());
    }
    rows.push_back(std::move(cells));
  }
  prompter_->SetClipboardText(knGridCopyText(headers, rows, withHeaders));
}

QWidget* knOutputWindow::BuildFilterPanel(QWidget* parent) {
  auto* panel = new QGroupBox(parent);
  auto* grid = new QVBoxLayout(panel);
  FilterControls& f = filterControls_;
  f.valid = new QCheckBox("&Valid", panel);
  f.allModels = new QRadioButton("&All Models", panel);
  f.finalModel = new QRadioButton("&Final Selected Model", panel);
  f.finalModel->setIcon(StarIcon(false));
  f.specificModel = new QRadioButton("&Specific Model", panel);
  f.numKnots = new QComboBox(panel);
  const knSession& session = *handler_.GetSession();
  for (int k = session.GetInt(knSession::NV_MIN_KNOTS); k <= session.GetInt(knSession::NV_MAX_KNOTS); ++k)
    f.numKnots->addItem(QString::number(k), k);
  f.invalid = new QCheckBox("&Invalid", panel);
  f.invalid->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
  f.excluded = new QCheckBox("&Excluded", panel);
  f.excluded->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  f.madwd = new QCheckBox("&Fails MADWD", panel);
  f.search = new QLineEdit(panel);
  f.search->setPlaceholderText("Search...");
  f.search->setClearButtonEnabled(true);
  grid->addWidget(f.valid);
  for (QWidget* w : std::initializer_list<QWidget*>{f.allModels, f.finalModel}) {
    auto* row = new QHBoxLayout();
    row->addSpacing(18);
    row->addWidget(w);
    grid->addLayout(row);
  }
  auto* specific = new QHBoxLayout();
  specific->addSpacing(18);
  specific->addWidget(f.specificModel);
  specific->addWidget(f.numKnots);
  specific->addStretch(1);
  grid->addLayout(specific);
  grid->addWidget(f.invalid);
  grid->addWidget(f.excluded);
  grid->addWidget(f.madwd);
  grid->addWidget(f.search);
  auto* buttons = new QHBoxLayout();
  auto* apply = new QPushButton("&Apply", panel);
  auto* close = new QPushButton("&Close", panel);
  buttons->addWidget(apply);
  buttons->addWidget(close);
  grid->addLayout(buttons);
  auto* defaults = new QHBoxLayout();
  auto* load = new QPushButton("&Load Defaults", panel);
  auto* store = new QPushButton("Set as &Defaults", panel);
  defaults->addWidget(load);
  defaults->addWidget(store);
  grid->addLayout(defaults);
  connect(apply, &QPushButton::clicked, this, [this] { ApplyFilterPanel(false); });
  connect(close, &QPushButton::clicked, this, [this] { ApplyFilterPanel(true); });
  connect(f.search, &QLineEdit::returnPressed, this, [this] { ApplyFilterPanel(false); });
  auto enable = [this] {
    const FilterControls& c = filterControls_;
    for (QWidget* w : std::initializer_list<QWidget*>{c.allModels, c.finalModel, c.specificModel})
      w->setEnabled(c.valid->isChecked());
    c.numKnots->setEnabled(c.valid->isChecked() && c.specificModel->isChecked());
  };
  connect(f.valid, &QCheckBox::toggled, this, enable);
  connect(f.specificModel, &QRadioButton::toggled, this, enable);
  connect(store, &QPushButton::clicked, this, [this] {
    const FilterControls& c = filterControls_;
    knCohortDisplayFilter::PanelBoxes boxes{c.valid->isChecked(),    c.allModels->isChecked(),
                                            c.finalModel->isChecked(), c.invalid->isChecked(),
                                            c.excluded->isChecked(), c.madwd->isChecked(),
                                            filter_.bViewMultipleCohortsSimultaneously};
    knRegistry registry;
    knCohortDisplayFilter::SetAsDefaults(registry, boxes);
    if (prompter_ != nullptr)
      prompter_->Message(knCohortDisplayFilter::kDefaultsSetMessage, knCohortDisplayFilter::kDefaultsSetCaption,
                         knButtons::Ok, knIcon::Information);
  });
  connect(load, &QPushButton::clicked, this, [this] {
    FilterControls& c = filterControls_;
    knCohortDisplayFilter::PanelBoxes current{c.valid->isChecked(),    c.allModels->isChecked(),
                                              c.finalModel->isChecked(), c.invalid->isChecked(),
                                              c.excluded->isChecked(), c.madwd->isChecked(),
                                              filter_.bViewMultipleCohortsSimultaneously};
    knRegistry registry;
    const auto boxes = filter_.LoadDefaults(registry, current);
    c.valid->setChecked(boxes.valid);
    if (boxes.finalSelected && !boxes.allModels) c.finalModel->setChecked(true);
    else if (boxes.allModels) c.allModels->setChecked(true);
    c.invalid->setChecked(boxes.invalid);
    c.excluded->setChecked(boxes.excluded);
    c.madwd->setChecked(boxes.madwd);
  });
  return panel;
}

void knOutputWindow::ShowFilterInControls(const knCohortDisplayFilter& filter) {
  const FilterControls& c = filterControls_;
  c.valid->setChecked(filter.bViewValidCohorts);
  c.allModels->setChecked(filter.iValidCohortsToView == knCohortDisplayFilter::kAllModels);
  c.finalModel->setChecked(filter.iValidCohortsToView == knCohortDisplayFilter::kFinalSelectedOnly);
  c.specificModel->setChecked(filter.iValidCohortsToView == knCohortDisplayFilter::kSpecificModel);
  const int at = c.numKnots->findData(filter.iSpecificModelTrendknotIndex);
  if (at >= 0) c.numKnots->setCurrentIndex(at);
  c.invalid->setEnabled(filter.bEnableInvalidCohorts);
  c.invalid->setChecked(filter.bEnableInvalidCohorts && filter.bViewInvalidCohorts);
  c.excluded->setEnabled(filter.bEnableExcludedCohorts);
  c.excluded->setChecked(filter.bEnableExcludedCohorts && filter.bViewExcludedCohorts);
  c.madwd->setEnabled(filter.bEnableInvalidModels);
  c.madwd->setChecked(filter.bEnableInvalidModels && filter.bViewInvalidModels);
  c.search->setText(QString::fromStdString(filter.sFilterText));
  c.numKnots->setEnabled(filter.bViewValidCohorts && c.specificModel->isChecked());
}

knCohortDisplayFilter knOutputWindow::FilterFromControls() const {
  const FilterControls& c = filterControls_;
  knCohortDisplayFilter filter = filter_;
  filter.bViewValidCohorts = c.valid->isChecked();
  filter.iValidCohortsToView = c.specificModel->isChecked() ? knCohortDisplayFilter::kSpecificModel
                               : c.finalModel->isChecked()  ? knCohortDisplayFilter::kFinalSelectedOnly
                                                            : knCohortDisplayFilter::kAllModels;
  if (c.specificModel->isChecked() && c.numKnots->currentIndex() >= 0)
    filter.iSpecificModelTrendknotIndex = c.numKnots->currentData().toInt();
  if (filter.bEnableInvalidCohorts) filter.bViewInvalidCohorts = c.invalid->isChecked();
  if (filter.bEnableExcludedCohorts) filter.bViewExcludedCohorts = c.excluded->isChecked();
  if (filter.bEnableInvalidModels) filter.bViewInvalidModels = c.madwd->isChecked();
  filter.sFilterText = c.search->text().trimmed().toStdString();
  return filter;
}

void knOutputWindow::ToggleFilterPanel() {
  if (filterPanel_->isHidden()) {
    ShowFilterInControls(filter_);
    filterPanel_->show();
  } else {
    ApplyFilterPanel(true);
  }
}

bool knOutputWindow::IsFilterPanelShown() const { return !filterPanel_->isHidden(); }

bool knOutputWindow::ApplyFilterPanel(bool close) {
  const FilterControls& c = filterControls_;
  const knCohortDisplayFilter::PanelBoxes boxes{c.valid->isChecked(), true, false, c.invalid->isChecked(),
                                                c.excluded->isChecked(), c.madwd->isChecked(), false};
  if (!knCohortDisplayFilter::AnyCategoryChecked(boxes)) {
    if (prompter_ != nullptr)
      prompter_->Message(knCohortDisplayFilter::kNoCategoryMessage, knCohortDisplayFilter::kNoCategoryCaption,
                         knButtons::Ok, knIcon::Warning);
    return false;
  }
  const knCohortDisplayFilter filter = FilterFromControls();
  if (filter.IsValueDifferent(filter_)) {
    const int cohort = tree_.GetCohortIndex();
    SetupCohortTree(filter);
    if (tree_.IsValidCohort(cohort)) {
      tree_.SetCohortIndex(cohort);
      SyncTreeChecks();
      RefreshTabs();
    }
  }
  if (close) filterPanel_->hide();
  return true;
}
