/*
 * Shows one calculated output: a tree of cohorts and models with its filter panel on the left, and
 * tabs with a graph and result grids on the right. The constructor builds the tabs and registers
 * their grids and labels with the display manager through small sinks, then fills the tree. The
 * records of tree_ hold the checks; the tree widget mirrors them, with syncing_ set while code
 * writes to it. A change of checks goes to tree_ first, is copied to the widget, marks the tabs
 * stale and redraws the shown one; another tab is redrawn when it is next shown.
 */
#include "ui/knOutputWindow.h"

#include <algorithm>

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
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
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

#include "core/KnException.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGridColumnHeaders.h"
#include "display/knGridSink.h"
#include "display/knGridTitles.h"
#include "display/knLabelSink.h"
#include "display/knPanelSink.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "forms/knCohortTreeSource.h"
#include "forms/knGridCopy.h"
#include "forms/knHelp.h"
#include "forms/knOutputFootnotes.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "session/knSession.h"
#include "platform/knPrompter.h"
#include "ui/knByVarFilterDialog.h"
#include "ui/knCohortTreeDelegate.h"
#include "ui/knGraphWindows.h"
#include "ui/knOutputGraphView.h"
#include "ui/knResultGridLayout.h"
#include "ui/knStackedPage.h"
#include "ui/knTabOptionsPanel.h"

namespace {

using M = knOutputDisplayManager;

// A label placed beside the previous one instead of above a grid (the
// group labels over the data grid).
constexpr int kSameRow = -2;
// A grid placed beside the previous grid instead of under it.
constexpr int kBeside = -3;
// The Cross Cluster tab's button that opens the cluster graph window.
constexpr int kClusterGraphButton = -4;
// The Data grid's column of cohort names (multiple-model view).
constexpr int kDataCohortColumn = 16;
// "See Help to Learn More" under the Trends tab's APC and AAPC footnotes.
constexpr int kSeeHelpAPC = -5;
// The special entries are negative so that they cannot be taken for a label or grid id, which
// AddTab recognises by being 0 or more. The value -1 is left free for "nothing here".
constexpr int kSeeHelpAAPC = -6;
// The Data tab's "Alpha" link (help on features released early), shown
// for an output fitted with a variance-covariance matrix.
constexpr int kAlphaLink = -7;
constexpr int kAlphaHelpTopic = 50;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A result grid as the display manager writes it.
class GridSink : public knGridSink {
 public:
  // Borrows the table, which belongs to its page; the window owns the sink.
  explicit GridSink(QTableWidget* table) : table_(table) {}
  void SetCell(int iCol, int iRow, const std::string& text) override {
    // The table grows to hold the cell, so the manager may write in any order. Writing column 3,
    // row 5 to a table of 2 by 2 gives 4 columns and 6 rows. It never shrinks here; that takes
    // SetRowCount or SetColumnCount.
    if (iRow >= table_->rowCount()) table_->setRowCount(iRow + 1);
    if (iCol >= table_->columnCount()) table_->setColumnCount(iCol + 1);
    QTableWidgetItem* item = table_->item(iRow, iCol);
    // An item is made at the first write and reused later, so a rewritten cell keeps its
    // background and flags. The flags leave out editing.
    if (item == nullptr) {
      item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      table_->setItem(iRow, iCol, item);
    }
    item->setText(Q(text));
  }
  // A cell that was never written and one that holds an empty text give the same answer.
  std::string GetCell(int iCol, int iRow) const override {
    const QTableWidgetItem* item = table_->item(iRow, iCol);
    return item == nullptr ? std::string() : item->text().toStdString();
  }
  void SetColumnHeaderText(int iCol, const std::string& text) override {
    if (iCol >= table_->columnCount()) table_->setColumnCount(iCol + 1);
    // The table takes ownership of the new header item and deletes the one it replaces.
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
  // Lowering the count deletes the items of the rows cut off, so rows added again later start
  // without text or colour.
  void SetRowCount(int n) override { table_->setRowCount(n); }
  int GetRowCount() const override { return table_->rowCount(); }
  void SetVisible(bool bVisible) override { table_->setVisible(bVisible); }
  void SetColumnWidth(int iCol, int iWidth) override { table_->setColumnWidth(iCol, iWidth); }
  int GetColumnWidth(int iCol) const override { return table_->columnWidth(iCol); }
  void SetColumnHeaderHeight(int iHeight) override { table_->horizontalHeader()->setMinimumHeight(iHeight); }
  // Colours existing items only: a cell not yet written stays as it is, so the row's texts have to
  // be set before its colour.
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
  // Asks for the label's own hidden flag. QLabel::isVisible would also be false for a shown label
  // whose tab is not the current one.
  bool IsVisible() const override { return !label_->isHidden(); }

 private:
  QLabel* label_;
};

// A footer panel: the labels it holds; a hidden panel hides them (the
// manager shows each label it fills again).
class PanelSink : public knPanelSink {
 public:
  explicit PanelSink(std::vector<QLabel*> labels) : labels_(std::move(labels)) {}
  void SetVisible(bool bVisible) override {
    if (bVisible) return;
    for (QLabel* l : labels_) l->setVisible(false);
  }

 private:
  std::vector<QLabel*> labels_;
};

// Draws a five-pointed star from ten points, 36 degrees apart, that alternate between an outer
// radius of 7.5 and an inner one of 3.2 around the centre (8, 8). The angle starts at -90 degrees
// because y grows downwards: point 0 is the tip at (8, 0.5), point 1 the notch near (9.9, 5.4).
QIcon StarIcon(bool grey) {
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined contents, so the area around the star must be cleared first.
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

// Reads the tree input from the handler itself; the other constructor takes input that was read
// beforehand.
knOutputWindow::knOutputWindow(knCalcHandler& handler, const knCohortDisplayFilter& filter, QWidget* parent)
    : knOutputWindow(handler, filter, knMakeCohortTreeInput(handler, false), parent) {}

// The order of the body matters: the filter panel reads the model's range of knots, the options
// panel asks for the current tab, and the closing SetupCohortTree draws into everything built
// before it. The grid and label tables are indexed by the manager's ids and stay null for controls
// that this output's tabs do not have.
knOutputWindow::knOutputWindow(knCalcHandler& handler, const knCohortDisplayFilter& filter, knCohortTreeInput input,
                               QWidget* parent)
    : QWidget(parent),
      handler_(handler),
      model_(handler, filter, std::move(input)),
      grids_(M::enNumGridControls, nullptr),
      labels_(M::enNumLabelControls, nullptr) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter_ = splitter;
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
  // The view does not take ownership of a delegate, so the tree is made its parent and deletes it.
  treeWidget_->setItemDelegate(new knCohortTreeDelegate(treeWidget_));
  treeWidget_->setSelectionBehavior(QAbstractItemView::SelectRows);
  treeWidget_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(treeWidget_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowTreeMenu(treeWidget_->itemAt(at), treeWidget_->viewport()->mapToGlobal(at)); });
  leftLayout->addWidget(treeWidget_, 1);
  splitter->addWidget(left);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(right);
  rightLayout->addWidget(tabs_, 1);
  // The overall footnote, and the session's note at the right.
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(6, 2, 6, 4);
  overallFootnote_ = new QLabel(Q(knOverallFootnote(*handler_.GetSession())), right);
  overallFootnote_->setObjectName("lblOverallFootnote");
  footer->addWidget(overallFootnote_, 1);
  {
    KnString note;
    handler_.GetSession()->GetString(knSession::SV_SESSION_NOTE, note);
    sessionNote_ = new QLabel(right);
    sessionNote_->setObjectName("lblSessionNote");
    sessionNote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The note's C string can be null; it is then treated as empty, and an empty note hides its
    // label.
    const std::string text = note.GetCString() != nullptr ? note.GetCString() : "";
    sessionNote_->setText(Q(text));
    sessionNote_->setVisible(!text.empty());
    footer->addWidget(sessionNote_);
  }
  rightLayout->addLayout(footer);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 740});
  setMinimumSize(900, 600);
  // Ctrl+C: the window's one Copy (the command bar lists it, owns none).
  copyAction_ = new QAction("Copy", this);
  copyAction_->setShortcut(QKeySequence::Copy);
  // With this context the shortcut works while the focus is on this widget or one of its children,
  // so two output windows open in one frame do not compete for Ctrl+C.
  copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copyAction_, &QAction::triggered, this, [this] { CopyShown(); });
  addAction(copyAction_);

  manager_.SetCalcHandler(&handler_);
  // Errors met inside the manager go to the same message box as those caught here. Until
  // SetPrompter has supplied a prompter, ReportError drops them.
  manager_.SetErrorDisplay([this](const KnException& e) { ReportError(e); });
  BuildTabs();
  // Made after BuildTabs because its first group is chosen from the current tab, and before
  // SetupCohortTree because the first drawing of the graph can call back into it.
  optionsPanel_ = new knTabOptionsPanel(handler_, left);
  leftLayout->addWidget(optionsPanel_);
  optionsPanel_->SetRefresh([this](knTabOptionsPanel::Group) { RefreshTabs(); }, [this] { RefreshTabs(); });
  optionsPanel_->ShowGroup(optionsPanel_->GroupOfTab(tabs_->currentIndex()));
  // The axis boxes show the axes the graph was drawn with (under an
  // automatic scale the graph options hold no range).
  connect(graph_, &knOutputGraphView::ChartDrawn, this, [this] {
    // Connected before the first refresh, so the boxes also receive the axes of the first chart
    // drawn.
    const knChart& chart = graph_->GetChart();
    optionsPanel_->SetChartAxes({chart.axisX.minimum, chart.axisX.maximum, chart.axisX.interval,
                                 chart.axisY.minimum, chart.axisY.maximum, chart.axisY.interval});
  });
  connect(tabs_, &QTabWidget::currentChanged, this,
          [this](int tab) { optionsPanel_->ShowGroup(optionsPanel_->GroupOfTab(tab)); });
  // Qt raises itemChanged for changes made by code as well as by the user. Without the syncing_
  // test, copying the checks to the widget would be taken for a series of clicks. The record's
  // index is stored in the item's user data.
  connect(treeWidget_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (syncing_) return;
    ClickRecord(item->data(0, Qt::UserRole).toInt());
  });
  // Comes last: it ends by refreshing the shown tab, which needs the graph, the grids and the
  // options panel in place.
  SetupCohortTree(filter_);
}

// The manager was given plain pointers to sinks that this window owns. This runs before the
// members are destroyed, so the sinks still exist at that moment.
knOutputWindow::~knOutputWindow() { manager_.ClearControls(); }

// Builds a tab from an ordered list of pairs, placed from top to bottom. The first value is a
// label id or a marker for a link, a button or a grid placed beside the last; the second is a grid
// id or kSameRow; -1 leaves that half out. So {title, grid} puts a title above a grid, {label, -1}
// is a footnote alone and {-1, grid} is a grid without a title.
QWidget* knOutputWindow::AddTab(const QString& title, const std::vector<std::pair<int, int>>& labelsAndGrids) {
  auto* scroll = new QScrollArea(tabs_);
  // The page keeps the size its own layout gives it and the scroll area moves it, instead of
  // squeezing it to the tab's width.
  scroll->setWidgetResizable(false);
  auto* page = new knStackedPage(scroll);
  std::vector<QLabel*> band;
  for (const auto& [label, grid] : labelsAndGrids) {
    if (label == kSeeHelpAPC || label == kSeeHelpAAPC) {
      const bool aapc = label == kSeeHelpAAPC;
      auto* link = new QLabel(QStringLiteral("<a href=\"help\">See Help to Learn More</a>"), page);
      link->setObjectName(aapc ? "llblAAPCSeeHelp" : "llblAPCSeeHelp");
      link->setTextFormat(Qt::RichText);
      link->setWordWrap(true);  // placed as a footnote, not as a title
      link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
      // The topic is worked out when the link is clicked, so it follows the confidence interval
      // method in force at that moment.
      connect(link, &QLabel::linkActivated, this, [this, aapc] {
        LoadHelpPage(knGetShellContext(),
                     knSeeHelpTopic(aapc, model_.GetCIMethod()));
      });
      seeHelp_[aapc ? 1 : 0] = link;
      page->AddBlock(link);
      continue;
    }
    if (label == kAlphaLink) {
      auto* alpha = new QLabel("<a href=\"alpha\">Alpha</a>", page);
      alpha->setObjectName("llblAlpha");
      alpha->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
      connect(alpha, &QLabel::linkActivated, this, [] { LoadHelpPage(kAlphaHelpTopic); });
      alpha->resize(alpha->sizeHint());
      page->AddBlock(alpha);
      alpha->setVisible(handler_.GetSession() != nullptr && model_.IsVarianceCovarianceFit());
      continue;
    }
    if (label == kClusterGraphButton) {
      clusterGraphButton_ = new QPushButton("View Cluster Graph", page);
      clusterGraphButton_->setObjectName("btnViewClusterGraph");
      clusterGraphButton_->resize(clusterGraphButton_->sizeHint());
      connect(clusterGraphButton_, &QPushButton::clicked, this, [this] { ShowClusterGraph(); });
      page->AddBlock(clusterGraphButton_);
      continue;
    }
    if (label >= 0) {
      auto* text = new QLabel(page);
      // Titles stay on one line; footnotes and the group labels wrap.
      const bool title = grid >= 0 || label == M::lblDataGrid || label == M::lblMECoeffsTitle;
      text->setWordWrap(!title);
      // Shown as plain text so that a "<" or "&" in a name or footnote is not read as markup.
      text->setTextFormat(Qt::PlainText);
      labels_[static_cast<size_t>(label)] = text;
      // The sink is held by a unique_ptr, so the pointer handed to the manager stays valid when
      // the vector grows and moves its elements.
      labelSinks_.push_back(std::make_unique<LabelSink>(text));
      manager_.AddLabelControl(label, labelSinks_.back().get());
      if (title || grid == kSameRow) {
        QFont bold = text->font();
        bold.setBold(true);
        text->setFont(bold);
      }
      if (grid == kSameRow) {
        // The column groups' labels over the data grid.
        text->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        // Held back until the next grid is made, because a group label's place depends on that
        // grid's columns.
        band.push_back(text);
        continue;
      }
      page->AddBlock(text);
    }
    if (grid >= 0) {
      auto* table = new QTableWidget(page);
      table->verticalHeader()->setVisible(false);
      table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
      // The grid has no scroll bars of its own; the scroll area around the page does the
      // scrolling.
      table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      table->setEditTriggers(QAbstractItemView::NoEditTriggers);
      table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      table->setObjectName(QString("grid%1").arg(grid));
      // Tab moves on to the next grid; the arrow keys move between cells.
      table->setTabKeyNavigation(false);
      grids_[static_cast<size_t>(grid)] = table;
      // Narrowed to fit the tab, the comparison grid's headers wrap.
      if (grid == M::dgvComparisonTestGrid)
        table->horizontalHeader()->setDefaultAlignment(Qt::Alignment(QFlag(Qt::AlignCenter | Qt::TextWordWrap)));
      table->setSelectionBehavior(QAbstractItemView::SelectRows);
      table->setContextMenuPolicy(Qt::ActionsContextMenu);
      auto* selectAll = new QAction("&Select Current Grid", table);
      auto* copy = new QAction("&Copy", table);
      auto* copyHeaders = new QAction("Copy Selected Cells with &Headers", table);
      connect(selectAll, &QAction::triggered, table, &QTableWidget::selectAll);
      connect(copy, &QAction::triggered, this, [this, grid] { CopyGrid(grid, false); });
      connect(copyHeaders, &QAction::triggered, this, [this, grid] { CopyGrid(grid, true); });
      table->addAction(selectAll);
      table->addAction(copy);
      table->addAction(copyHeaders);
      // A click on a grid closes the filter panel and clears the selection
      // of every other grid (the copy commands act on one grid).
      connect(table, &QTableWidget::itemPressed, this, [this, table] {
        // Pressing a grid acts like the panel's Close button: pending filter choices are applied,
        // which may rebuild the tree and redraw the tabs. If no category is ticked, the user is
        // warned and the panel stays open.
        if (filterPanel_ != nullptr && !filterPanel_->isHidden()) ApplyFilterPanel(true);
        for (QTableWidget* other : grids_)
          if (other != nullptr && other != table) other->clearSelection();
      });
      gridSinks_.push_back(std::make_unique<GridSink>(table));
      manager_.AddGridControl(grid, gridSinks_.back().get());
      if (!band.empty()) {
        // The held labels take the column groups in order: the first stands over columns 1 to 5,
        // the second over 6 to 10, the third over 11 to 15, and column 0 has none. The list is
        // then emptied so that a later grid does not receive the same labels.
        page->AddGroupBand(band, table, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
        band.clear();
      }
      if (label == kBeside) page->AddBeside(table, grid == M::dgvClusterMADWD2 ? 3 : 0);
      else page->AddBlock(table);
    }
  }
  scroll->setWidget(page);
  tabs_->addTab(scroll, title);
  return scroll;
}

// The order of the tabs is fixed: RefreshShownTab, CopyShown and the options panel go by tab
// index, so a tab added or moved here needs its index changed there too. The five common tabs come
// first and the one for an advanced analysis, if there is one, comes last.
void knOutputWindow::BuildTabs() {
  graph_ = new knOutputGraphView(handler_, tabs_);
  tabs_->addTab(graph_, "Graph");
  AddTab("Data", {{M::lblDataGrid, -1},
                  {M::lblGroup1Label, kSameRow},
                  {M::lblGroup2Label, kSameRow},
                  {M::lblGroup3Label, kSameRow},
                  {-1, M::dgvDataGrid},
                  {M::lblDataTabBadCohortFootnote, -1},
                  {M::lblDataTabFootnote, -1},
                  {M::lblCohortWarningFootnote, -1},
                  {M::lblCovidExclusionFootnote, -1},
                  {M::lblVarianceCovarianceMatrix, M::dgvVarianceCovarianceMatrix},
                  {kAlphaLink, -1}});
  AddTab("Model Estimates", {{M::lblModelEstimatesNote, -1},
                             {M::lblMEModelStatGridTitle, M::dgvMEModelStatGrid},
                             {M::lblMEEstimatedTrendknotsTitle, M::dgvMEEstimatedTrendknotsGrid},
                             {M::lblMECoeffsTitle, -1},
                             {M::lblMECoeffsStdParamsTitle, M::dgvMECoeffsStdParamsGrid},
                             {M::lblMECoeffsGenParamsTitle, M::dgvMECoeffsGenParamsGrid},
                             {M::lblMECoeffsGenFooter1, -1},
                             {M::lblMECovarTitle, M::dgvMECovarGrid},
                             {M::lblMECorrTitle, M::dgvMECorrGrid}});
  AddTab("Trends", {{M::lblTrendsTabNote, -1},
                    {M::lblTrdEstimatedTrendknotsTitle, M::dgvTrdEstimatedTrendknotsGrid},
                    {M::lblTrdAPCTitle, M::dgvTrdAPCGrid},
                    {M::lblTrdAPCFootnote, -1},
                    {kSeeHelpAPC, -1},
                    {M::lblTrdAAPCTitle, M::dgvTrdAAPCGrid},
                    {M::lblTrdAAPCFootnote, -1},
                    {kSeeHelpAAPC, -1},
                    {M::lblTrdAAPCCompTitle, M::dgvTrdAAPCCompGrid},
                    {M::lblTrdAAPCCompFootnote, -1}});
  AddTab("Model Selection", {{M::lblModelSelectionMethodTitle, M::dgvModelSelectedGrid},
                             {M::lblBICTitle, M::dgvBICGrid},
                             {M::lblPermTestTitle, M::dgvPermTestGrid},
                             {M::lblPermutationTabNote, -1},
                             {M::lblBestFitFootnote1, -1},
                             {M::lblPermTabFinalSelectedModel, -1},
                             {M::lblBestFitFootnote2, -1},
                             {M::lblNumPermutationsFootnote, -1},
                             {M::lblSelectionResultsTitle, M::dgvSelectionResultsGrid},
                             {M::lblMADWDTitle, M::dgvMADWDGrid}});
  // At most one of these tabs is made. The grids and labels of the other analyses stay null, so
  // code that looks them up has to allow for that.
  switch (handler_.GetSession()->GetAdvancedAnalysisType()) {
    case knSession::AA_COMPARISON:
      AddTab("Pairwise Comparison", {{M::lblComparisonTestGrid, M::dgvComparisonTestGrid},
                                     {M::lblComparisonTestGridFootnote, -1},
                                     {M::lblPairwiseNumPermutationsFootnote, -1},
                                     {M::lblComparisonTabNote, -1}});
      break;
    case knSession::AA_JUMP_CR:
      AddTab("Jump Model", {{M::lblMEJumpGridTitle, M::dgvMEJumpGrid},
                            {M::lblMEJumpModelFootnote1, -1},
                            {M::lblMECompRatioTitle, M::dgvMECompRatioGrid},
                            {M::lblMECompRatioFootnote1, -1},
                            {M::lblMECompRatioFootnote2, -1},
                            {M::lblMECompRatioFootnote3, -1},
                            {M::lblMECompRatioFootnote4, -1}});
      break;
    case knSession::AA_CLUSTERING:
      AddTab("Cross Cluster", {{kClusterGraphButton, -1},
                               {M::lblInitialCompressionTitle, M::dgvInitialCompressionGrid},
                               {M::lblClusterSummary, M::dgvClusterSummary},
                               {M::lblBestClusters, M::dgbBestClusters},
                               {M::lblClusterMADWDTitle, M::dgvClusterMADWD1},
                               {kBeside, M::dgvClusterMADWD2},
                               {M::lblFSMClusters, M::dgvClusters1},
                               {kBeside, M::dgvClusters2},
                               {M::lblBestClusterFootnote, -1}});
      break;
    case knSession::AA_NONE: break;
  }
  // The footnotes that the manager can hide as a group.
  const std::pair<int, std::vector<int>> panels[] = {
      {M::pnlBestFitFooter, {M::lblBestFitFootnote1, M::lblBestFitFootnote2, M::lblPermTabFinalSelectedModel}},
      {M::pnlMEJumpModelFootnotes, {M::lblMEJumpModelFootnote1}},
      {M::pnlMECompRatioFootnotes,
       {M::lblMECompRatioFootnote1, M::lblMECompRatioFootnote2, M::lblMECompRatioFootnote3, M::lblMECompRatioFootnote4}},
      {M::pnlComparisonFooter, {M::lblComparisonTestGridFootnote, M::lblPairwiseNumPermutationsFootnote}},
      {M::pnlMECoeffsGenFooter, {M::lblMECoeffsGenFooter1}},
  };
  for (const auto& [panel, ids] : panels) {
    std::vector<QLabel*> held;
    for (int id : ids)
      if (QLabel* l = GetLabel(id)) held.push_back(l);
    // A panel without labels in this output is not registered. With no advanced analysis only the
    // best-fit and the general-parameters footers remain, as the labels of the jump and comparison
    // footers were never made.
    if (held.empty()) continue;
    panelSinks_.push_back(std::make_unique<PanelSink>(std::move(held)));
    manager_.AddPanelControl(panel, panelSinks_.back().get());
  }
  // Sized after the last tab has been added, with every tab due for drawing.
  stale_.assign(static_cast<size_t>(tabs_->count()), true);
  // The trends (APCs and AAPCs) exist only for a log-linear model.
  tabs_->setTabEnabled(kTrends, model_.IsLogLinear());
  tabs_->setCurrentIndex(kGraph);
  // A tab is drawn when it is shown and the checks changed since it last was.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(stale_.size()) && stale_[static_cast<size_t>(index)]) RefreshCurrentTab();
  });
}

// Null for an id out of range and also for a grid that this output's tabs do not include.
QTableWidget* knOutputWindow::GetGrid(int id) const {
  return id >= 0 && id < static_cast<int>(grids_.size()) ? grids_[static_cast<size_t>(id)] : nullptr;
}

QLabel* knOutputWindow::GetLabel(int id) const {
  return id >= 0 && id < static_cast<int>(labels_.size()) ? labels_[static_cast<size_t>(id)] : nullptr;
}

// Selects a cohort from code. An invalid index is ignored and leaves the window as it was. The
// tree's state is changed first, since the checks and the drawing are both taken from it.
void knOutputWindow::SelectCohort(int32_t c) {
  if (!tree_.IsValidCohort(c)) return;
  tree_.SetCohortIndex(c);
  SyncTreeChecks();
  SelectCheckedNode();
  MarkTabsStale();
  RefreshTabs();
}

// Rebuilds the records for the filter and makes one tree item for each. Item i belongs to record
// i, in items_ and in the item's user data; clicks, stepping and the copying of checks all rely on
// this. It ends on the first valid cohort, so a caller that wants to keep the earlier cohort must
// note it before and set it again afterwards.
void knOutputWindow::SetupCohortTree(const knCohortDisplayFilter& filter) {
  model_.BuildTree(filter);
  // Setting an item's check state raises itemChanged; without the guard that would run ClickRecord
  // on a half-filled tree.
  syncing_ = true;
  treeWidget_->clear();
  items_.assign(tree_.Records().size(), nullptr);
  const QIcon bad = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const QIcon excluded = style()->standardIcon(QStyle::SP_DialogCancelButton);
  const QIcon invalidModel = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  const QIcon star = StarIcon(false);
  const QIcon greyStar = StarIcon(true);
  for (size_t i = 0; i < tree_.Records().size(); ++i) {
    const knCohortTreeRecord& r = tree_.Records()[i];
    // A parent's item must exist before its children's, so parent records have to come first in
    // the list. A record with parent index 1 hangs under items_[1]; a negative index makes a
    // top-level node.
    QTreeWidgetItem* item = r.giParentIndex < 0 ? new QTreeWidgetItem(treeWidget_)
                                                : new QTreeWidgetItem(items_[static_cast<size_t>(r.giParentIndex)]);
    QString text = Q(r.gsText).trimmed();
    item->setText(0, text);
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    if (r.gbHasCheckbox) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
    } else {
      // A new QTreeWidgetItem is user-checkable by default, so the flag is taken away where the
      // record has no checkbox.
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // One icon is shown at most, and the order of the tests decides which. A final selected model
    // that also fails MADWD gets the warning icon, not the star.
    if (r.gbShowExcludedByUserIcon) {
      item->setIcon(0, excluded);
      item->setToolTip(0, "Excluded Cohort");
    } else if (r.gbShowBadCohortIcon) {
      item->setIcon(0, bad);
      item->setToolTip(0, "Invalid Cohort");
    } else if (r.gbShowInvalidModelIcon) {
      item->setIcon(0, invalidModel);
      item->setToolTip(0, "Fails MADWD");
    } else if (r.gbShowBestFitTrendknotIcon) {
      item->setIcon(0, r.gbBestFitTrendknotIconIsDark ? greyStar : star);
      item->setToolTip(0, r.gbBestFitTrendknotIconIsDark ? "Final Selected Model (for group)" : "Final Selected Model");
    }
    items_[i] = item;
  }
  treeWidget_->expandAll();
  syncing_ = false;
  if (!treeSized_) {
    // The tree starts wide enough for its longest node (up to 40 % of the
    // window); the user's splitter position is kept afterwards.
    treeSized_ = true;
    treeWidget_->resizeColumnToContents(0);
    const int wanted = treeWidget_->columnWidth(0) + 2 * treeWidget_->frameWidth() +
                       treeWidget_->verticalScrollBar()->sizeHint().width() + 16;
    const int total = std::max(width(), minimumWidth());
    // The bounds must not cross, as std::clamp requires. The total is at least the minimum width
    // of 900, which makes the upper bound at least 360. With a total of 1000 the upper bound is
    // 400: a wanted width of 520 becomes 400, and one of 180 becomes 260.
    const int left = std::clamp(wanted, 260, total * 2 / 5);
    splitter_->setSizes({left, total - left});
  }
  countLabel_->setText(Q(tree_.CountText()));
  // When the filter leaves no cohort to display, the tabs are hidden instead of showing results
  // that belong to no node.
  tabs_->setVisible(tree_.GetCohortDisplayCount() > 0);
  // In multiple-model view too the window opens on the first valid
  // cohort's default models.
  model_.OpenOnFirstValidCohort();
  SyncTreeChecks();
  SelectCheckedNode();
  MarkTabsStale();
  RefreshTabs();
}

// Handles a toggled checkbox and a step to another model alike. The tree decides what the click
// means, and its answer is then written over the boxes, so the box the user toggled, or others,
// can change back.
void knOutputWindow::ClickRecord(int32_t i) {
  tree_.Click(i);
  // The clicked model becomes the tree's selection: Next and Previous Model
  // step on from it.
  if (i >= 0 && i < static_cast<int32_t>(items_.size()) && tree_.Records()[static_cast<size_t>(i)].gbHasCheckbox)
    treeWidget_->setCurrentItem(items_[static_cast<size_t>(i)]);
  SyncTreeChecks();
  MarkTabsStale();
  RefreshTabs();
}

namespace {

void SetExpandedBelow(QTreeWidgetItem* item, bool expanded) {
  item->setExpanded(expanded);
  for (int i = 0; i < item->childCount(); ++i) SetExpandedBelow(item->child(i), expanded);
}

}  // namespace

// The position in this list is the command number that TreeCommand receives. Entries 0 and 7 are
// the titles of the two submenus, 1 to 6 expand or collapse, and 8 to 11 select or unselect.
// Inserting a text shifts the commands after it.
std::vector<std::string> knOutputWindow::TreeMenuTexts() {
  return {"&Expand",
          "&Expand All Sub Items",
          "&Collapse All Sub Items",
          "E&xpand All Items At This Level",
          "C&ollapse All Items At This Level",
          "Expand &All Items In Tree",
          "Collapse All &Items In Tree",
          "&Select",
          "&Select All Sub Items",
          "&Unselect All Sub Items",
          "Select &All Items In Tree",
          "Unselect All &Items In Tree"};
}

void knOutputWindow::TreeCommand(QTreeWidgetItem* node, int command) {
  if (filterPanel_ != nullptr && !filterPanel_->isHidden()) ApplyFilterPanel(true);
  QTreeWidgetItem* parent = node == nullptr ? nullptr : node->parent();
  // Top-level nodes have no parent item, so their siblings are counted and fetched from the tree
  // widget itself.
  auto siblings = [&](bool expanded) {
    const int n = parent != nullptr ? parent->childCount() : treeWidget_->topLevelItemCount();
    for (int i = 0; i < n; ++i) (parent != nullptr ? parent->child(i) : treeWidget_->topLevelItem(i))->setExpanded(expanded);
  };
  switch (command) {
    case 1: if (node != nullptr) SetExpandedBelow(node, true); break;
    case 2: if (node != nullptr) node->setExpanded(false); break;
    case 3: if (node != nullptr) siblings(true); break;
    case 4: if (node != nullptr) siblings(false); break;
    case 5: treeWidget_->expandAll(); break;
    case 6:
      treeWidget_->collapseAll();
      if (treeWidget_->topLevelItemCount() > 0) treeWidget_->scrollToItem(treeWidget_->topLevelItem(0));
      break;
    // The menu passes 8 to 11 for these four, so the constants have to carry those values.
    case frmOutput::kCheckBelow:
    case frmOutput::kUncheckBelow:
    case frmOutput::kCheckAll:
    case frmOutput::kUncheckAll:
      // Without a node the record index is -1. When the model answers false, the command ends with
      // no redraw.
      if (!model_.SelectModels(node == nullptr ? -1 : node->data(0, Qt::UserRole).toInt(), command)) return;
      SyncTreeChecks();
      MarkTabsStale();
      RefreshTabs();
      break;
    default: break;
  }
}

void knOutputWindow::ShowTreeMenu(QTreeWidgetItem* node, const QPoint& globalPos) {
  const std::vector<std::string> texts = TreeMenuTexts();
  QMenu menu(this);
  QMenu* expand = menu.addMenu(Q(texts[0]));
  for (int c = 1; c <= 6; ++c) {
    QAction* action = expand->addAction(Q(texts[static_cast<size_t>(c)]));
    // A right-click on empty space gives no node. Only the commands for the whole tree, 5 and 6
    // here and 10 and 11 below, are then offered.
    action->setEnabled(node != nullptr || c >= 5);
    connect(action, &QAction::triggered, this, [this, node, c] { TreeCommand(node, c); });
  }
  // Selecting several models needs the multiple-model view.
  QMenu* select = menu.addMenu(Q(texts[7]));
  select->setEnabled(filter_.bViewMultipleCohortsSimultaneously);
  for (int c = 8; c <= 11; ++c) {
    QAction* action = select->addAction(Q(texts[static_cast<size_t>(c)]));
    action->setEnabled(node != nullptr || c >= 10);
    connect(action, &QAction::triggered, this, [this, node, c] { TreeCommand(node, c); });
  }
  menu.exec(globalPos);
}

// Steps from the tree's current item, or from -1 when there is none. A negative answer means there
// is no model to go to, and nothing changes.
void knOutputWindow::StepModel(bool forward) {
  QTreeWidgetItem* current = treeWidget_->currentItem();
  const int32_t from = current == nullptr ? -1 : current->data(0, Qt::UserRole).toInt();
  const int32_t next = tree_.NextModel(from, forward);
  if (next < 0) return;
  treeWidget_->setCurrentItem(items_[static_cast<size_t>(next)]);
  treeWidget_->scrollToItem(items_[static_cast<size_t>(next)]);
  // Goes the way of a user's click, so the step follows the same rules for checks and redrawing.
  ClickRecord(next);
}

// Moves the tree's selection to the first checked model; in multiple-model view further ones may
// be checked. With none checked the selection stays where it is.
void knOutputWindow::SelectCheckedNode() {
  const int32_t checked = tree_.FirstChecked();
  if (checked >= 0 && checked < static_cast<int32_t>(items_.size()))
    treeWidget_->setCurrentItem(items_[static_cast<size_t>(checked)]);
}

// Copies the checks from the records to the widget and touches only boxes that differ. The guard
// is cleared at the end, not restored, so a caller that still needs it must not call this in the
// middle; SetupCohortTree finishes its own guarded part first. The signal is sent even when no box
// changed.
void knOutputWindow::SyncTreeChecks() {
  syncing_ = true;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!tree_.Records()[i].gbHasCheckbox) continue;
    const Qt::CheckState state = tree_.Records()[i].gbChecked ? Qt::Checked : Qt::Unchecked;
    if (items_[i]->checkState(0) != state) items_[i]->setCheckState(0, state);
  }
  syncing_ = false;
  emit ChecksChanged();
}

void knOutputWindow::MarkTabsStale() { std::fill(stale_.begin(), stale_.end(), true); }

// Marks the tabs and draws the current one; the rest wait until they are shown, which spares
// filling grids nobody looks at.
void knOutputWindow::RefreshTabs() {
  MarkTabsStale();
  RefreshCurrentTab();
}

void knOutputWindow::RefreshCurrentTab() {
  // Errors of a refresh are shown, never thrown through the event loop.
  try {
    RefreshShownTab();
  } catch (const KnException& e) {
    ReportError(e);
  }
}

// Shows the message and, if there is one, the call path on a second line. Without a prompter the
// error is dropped.
void knOutputWindow::ReportError(const KnException& e) {
  if (prompter_ == nullptr) return;
  std::string text = e.GetErrorMessage();
  if (e.GetCallpath() != nullptr && *e.GetCallpath() != '\0') text += std::string("\n") + e.GetCallpath();
  prompter_->Message(text, "Error", knButtons::Ok, knIcon::Error);
}

// Draws the current tab from the tree's checks: it collects the cohort, the models and the
// comparison, lets the manager fill the grids, then completes headers, sizes and titles. That
// order matters, because the later steps depend on the columns and texts the manager has set.
void knOutputWindow::RefreshShownTab() {
  // With nothing checked the graph is refreshed, whichever tab is current, and the grids are left
  // alone. The stale mark stays, so the tab is still due for drawing later.
  if (tree_.GetNumberOfTreeChecks() == 0) {
    graph_->Refresh(tree_, filter_.bViewMultipleCohortsSimultaneously);
    return;
  }
  const int current = tabs_->currentIndex();
  // Cleared before the drawing starts, so a tab whose refresh fails does not repeat its error on
  // each visit; it is tried again after the next change.
  if (current >= 0 && current < static_cast<int>(stale_.size())) stale_[static_cast<size_t>(current)] = false;
  const bool multi = filter_.bViewMultipleCohortsSimultaneously;
  if (current == kGraph) {
    graph_->Refresh(tree_, multi);
    return;
  }
  const knCohortRecordLayout layout(*handler_.GetSession());
  const int cohort = tree_.GetCohortIndex();
  const int record = layout.GetRecordIndex(cohort, 0);
  const knCalcData& first = handler_.GetCalcData(record);
  // Where the last by-variable forms submodels, its value is left out of the name, as one cohort
  // then covers several of those values.
  const std::string name = layout.HasSubModelByVariable() ? first.GetCohortLabelAllButLastByVar()
                                                              : first.GetCohortLabelFull();
  // One slot for each block, with -1 for a block that has no checked model. A checked record in
  // block 1 with knot index 2 gives -1, 2, -1, -1, -1, -1. If two checked records share a block,
  // the later one stays.
  int subModels[M::kNumSubModelSlots] = {-1, -1, -1, -1, -1, -1};
  for (const knCohortTreeRecord& r : tree_.Records()) {
    if (r.gbChecked && r.giBlock >= 0 && r.giBlock < M::kNumSubModelSlots) subModels[r.giBlock] = r.giTrendknotIndex;
  }
  // Multiple-model view: every checked model, in record order.
  manager_.ClearMultiViewCohorts();
  if (multi) {
    for (const knCohortTreeRecord& r : tree_.Records()) {
      if (!r.gbChecked) continue;
      const std::string item = Q(r.gsText).trimmed().toStdString();
      const knCalcData& data = handler_.GetCalcData(layout.GetRecordIndex(r.giCohortIndex, 0));
      const std::string label = layout.HasSubModelByVariable() ? data.GetCohortLabelAllButLastByVar()
                                                                   : data.GetCohortLabelFull();
      // A record that belongs to no block has a negative block number and is entered as block 0.
      manager_.AddMultiViewCohort(layout.GetRecordIndex(r.giCohortIndex, std::max(0, r.giBlock)), r.giTrendknotIndex,
                                  label, label, item, r.gsNameWithoutTrendknot, r.giCohortIndex,
                                  std::max(0, r.giBlock));
    }
  }
  const int trendknots = tree_.GetTrendknotIndex();
  const int comparison = tree_.GetComparisonEntry();
  // A relationship has a meaning only while a comparison entry is selected; otherwise -1 is passed
  // on.
  const int relationship = comparison > 0 ? tree_.GetComparisonRelationshipIndex() : -1;
  const int width = tabs_->width();
  bool apcMissing = false;
  bool aapcMissing = false;
  switch (tabs_->currentIndex()) {
    case kData: manager_.RefreshDataTab(multi, cohort, trendknots, comparison, relationship, subModels, name, ""); break;
    case kModelEstimates:
      manager_.RefreshModelTab(multi, cohort, trendknots, comparison, relationship, subModels, name, "", width);
      break;
    case kTrends:
      manager_.RefreshTrendsTab(multi, cohort, trendknots, comparison, relationship, subModels, name, "", width, -1,
                                apcMissing, aapcMissing);
      break;
    case kModelSelection:
      manager_.RefreshBestFitTab(multi, cohort, trendknots, comparison, relationship, subModels, name, "", width);
      break;
    case kAdvanced:
      // Has to match the switch in BuildTabs, which decided what the advanced tab contains.
      switch (handler_.GetSession()->GetAdvancedAnalysisType()) {
        case knSession::AA_COMPARISON:
          manager_.RefreshComparisonTab(multi, cohort, trendknots, comparison, relationship, subModels, name, "",
                                        width);
          break;
        case knSession::AA_JUMP_CR:
          manager_.RefreshJumpTab(multi, cohort, trendknots, comparison, relationship, subModels, name, "", width);
          break;
        case knSession::AA_CLUSTERING:
          manager_.RefreshCrossClusterTab(multi, cohort, trendknots, comparison, relationship, subModels, name, "",
                                          width);
          break;
        case knSession::AA_NONE: break;
      }
      break;
    default: break;
  }
  // Runs after the manager, which may have changed the number of columns. The index g is also the
  // grid's id, by which the designed header is looked up.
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
  // The Data grid's cohort column (multiple-model view) stands first.
  if (QTableWidget* data = GetGrid(M::dgvDataGrid); data != nullptr && data->columnCount() > kDataCohortColumn) {
    // Moves the column on screen only: its logical number stays 16, so the sink still reaches it
    // by that number. After the first move its visual index is 0 and later refreshes leave it
    // alone.
    QHeaderView* header = data->horizontalHeader();
    if (header->visualIndex(kDataCohortColumn) != 0) header->moveSection(header->visualIndex(kDataCohortColumn), 0);
  }
  // Sizes the grids once their texts and headers are final; entries without a grid are passed
  // along as null.
  knLayOutResultGrids(grids_, model_.IsPermutationSelection(), width);
  // The titles the manager shows but does not write.
  const knSession& session = *handler_.GetSession();
  for (size_t l = 0; l < labels_.size(); ++l) {
    if (labels_[l] == nullptr) continue;
    // A fixed title goes only into a label that is still empty, so a text written by the manager
    // is kept.
    const std::string fixed = knGridTitles::Get(static_cast<int>(l), session);
    if (!fixed.empty() && labels_[l]->text().isEmpty()) labels_[l]->setText(Q(fixed));
  }
  // The help links stand under their footnotes while those are shown.
  const int footnotes[2] = {M::lblTrdAPCFootnote, M::lblTrdAAPCFootnote};
  // Index 0 is the APC link and 1 the AAPC link, the same order in which AddTab filled seeHelp_.
  for (int i = 0; i < 2; ++i) {
    const QLabel* footnote = GetLabel(footnotes[i]);
    if (seeHelp_[i] != nullptr && footnote != nullptr)
      seeHelp_[i]->setVisible(!footnote->isHidden() && !footnote->text().isEmpty());
  }
  // Stack the shown page's blocks now, not at the next event-loop turn.
  if (auto* scroll = qobject_cast<QScrollArea*>(tabs_->currentWidget())) {
    if (auto* page = dynamic_cast<knStackedPage*>(scroll->widget())) page->Relayout();
  }
}

// An open filter panel is applied first, and the cohort is read after that, because applying can
// change it. With no current cohort nothing opens. The graph window is modal and lives until exec
// returns.
void knOutputWindow::ShowClusterGraph() {
  if (filterPanel_ != nullptr && !filterPanel_->isHidden()) ApplyFilterPanel(true);
  const int cohort = tree_.GetCohortIndex();
  if (cohort < 0) return;
  try {
    const knCohortRecordLayout layout(*handler_.GetSession());
    knClusterGraphWindow graphs(handler_, layout.GetRecordIndex(cohort, 0), this);
    graphs.exec();
  } catch (const KnException& e) {
    ReportError(e);
  }
}

void knOutputWindow::SetDisplayNumericValue(bool on) {
  // The tree is rebuilt only when the model reports a real change, since a rebuild resets the
  // checks.
  if (model_.SetNumericValues(on)) RebuildCohortTree();
}

// Reads the tree's input again and keeps the user's place. The cohort is noted first, because
// SetupCohortTree ends on the first valid one; if the noted cohort is no longer valid, that first
// one stays selected.
void knOutputWindow::RebuildCohortTree() {
  const int cohort = tree_.GetCohortIndex();
  model_.ReadTreeInput();
  SetupCohortTree(filter_);
  if (tree_.IsValidCohort(cohort)) {
    tree_.SetCohortIndex(cohort);
    SyncTreeChecks();
    SelectCheckedNode();
    RefreshTabs();
  }
}

// The window, the graph and the options panel share one borrowed prompter. Until it is set, errors
// are not shown, CopyGrid does nothing and the by-variable dialog does not open.
void knOutputWindow::SetPrompter(knPrompter* prompter) {
  prompter_ = prompter;
  graph_->SetPrompter(prompter);
  optionsPanel_->SetPrompter(prompter);
}

// Copies what the user is looking at: the chart on the Graph tab, otherwise a single grid of the
// current tab.
void knOutputWindow::CopyShown() {
  if (tabs_->currentIndex() == kGraph) {
    // A hidden graph is drawn first when the checks changed since.
    try {
      // The stale mark is cleared after drawing, so the graph is not drawn a second time when its
      // tab is shown next.
      if (stale_[kGraph]) {
        graph_->Refresh(tree_, filter_.bViewMultipleCohortsSimultaneously);
        stale_[kGraph] = false;
      }
      graph_->CopyGraphToClipboard(true);
    } catch (const KnException& e) {
      ReportError(e);
    }
    return;
  }
  // The grid of the tab shown: the one with the focus, else the first that
  // is shown and has a selection, else the first shown.
  QWidget* page = tabs_->currentWidget();
  if (page == nullptr) return;
  int first = -1, selected = -1;
  for (int id = 0; id < static_cast<int>(grids_.size()); ++id) {
    QTableWidget* table = grids_[static_cast<size_t>(id)];
    // The ancestor test keeps out grids of other tabs. Being on a tab that is not current does not
    // make a grid count as hidden.
    if (table == nullptr || !page->isAncestorOf(table) || table->isHidden()) continue;
    // The focus wins at once, even over an earlier grid that has a selection.
    if (table->hasFocus()) {
      CopyGrid(id, false);
      return;
    }
    if (first < 0) first = id;
    if (selected < 0 && !table->selectedItems().isEmpty()) selected = id;
  }
  if (selected >= 0) CopyGrid(selected, false);
  else if (first >= 0) CopyGrid(first, false);
}

// Copies the visible columns of every row that has a selected cell, or of the whole grid when
// nothing is selected. Selecting a single cell in row 3 therefore copies all shown cells of row 3.
void knOutputWindow::CopyGrid(int id, bool withHeaders) {
  QTableWidget* table = GetGrid(id);
  if (table == nullptr || prompter_ == nullptr) return;
  std::vector<int> columns;
  std::vector<std::string> headers;
  // In the order the columns are shown.
  for (int v = 0; v < table->columnCount(); ++v) {
    // Turns the position on screen into the column's own number. In the Data grid the cohort names
    // are column 16 but stand first, and so they are copied first.
    const int c = table->horizontalHeader()->logicalIndex(v);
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
      // A cell without an item still adds an empty text, so the values after it stay under their
      // headers.
      cells.push_back(item == nullptr ? std::string() : item->text().toStdString());
    }
    rows.push_back(std::move(cells));
  }
  prompter_->SetClipboardText(knGridCopyText(headers, rows, withHeaders));
}

// Makes the controls and their connections; their values are set by ShowFilterInControls when the
// panel is opened. Ticking boxes changes nothing in the tree until ApplyFilterPanel runs.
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
  // The number of knots is stored as the item's data, because the position need not equal it: with
  // a range of 2 to 4, three knots stand at position 1.
  for (int k = model_.GetMinKnots(); k <= model_.GetMaxKnots(); ++k)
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
  f.byVars = new QCheckBox("B&y Variable Values", panel);
  f.byVarSummary = new QLabel("None", panel);
  f.byVarSelect = new QPushButton("&Select...", panel);
  grid->addWidget(f.byVars);
  auto* byVarRow = new QHBoxLayout();
  byVarRow->addSpacing(18);
  byVarRow->addWidget(f.byVarSummary, 1);
  byVarRow->addWidget(f.byVarSelect);
  grid->addLayout(byVarRow);
  f.multiple = new QCheckBox("View &Multiple Models Simultaneously", panel);
  grid->addWidget(f.multiple);
  grid->addWidget(f.search);
  // Uses toggled rather than clicked, so the controls also follow when code sets the box.
  connect(f.byVars, &QCheckBox::toggled, this, [this](bool on) {
    filterControls_.byVarSummary->setEnabled(on);
    filterControls_.byVarSelect->setEnabled(on);
  });
  connect(f.byVarSelect, &QPushButton::clicked, this, [this] { ChooseByVarValues(); });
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
  // Enter in the search box applies the filter and leaves the panel open for another search.
  connect(f.search, &QLineEdit::returnPressed, this, [this] { ApplyFilterPanel(false); });
  // The choice of models has a meaning only while valid cohorts are shown, and the number of knots
  // only if a specific model is chosen as well.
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
    // The values are listed in the order of the structure's fields. "Specific Model" has no field
    // of its own: it is passed as neither all models nor final selected.
    knCohortDisplayFilter::PanelBoxes boxes{c.valid->isChecked(),    c.allModels->isChecked(),
                                            c.finalModel->isChecked(), c.invalid->isChecked(),
                                            c.excluded->isChecked(), c.madwd->isChecked(),
                                            c.multiple->isChecked()};
    knRegistry& registry = knGetShellContext().Settings();
    filter_.SetAsDefaults(registry, boxes);
    if (prompter_ != nullptr)
      prompter_->Message(knCohortDisplayFilter::kDefaultsSetMessage, knCohortDisplayFilter::kDefaultsSetCaption,
                         knButtons::Ok, knIcon::Information);
  });
  connect(load, &QPushButton::clicked, this, [this] {
    FilterControls& c = filterControls_;
    knCohortDisplayFilter::PanelBoxes current{c.valid->isChecked(),    c.allModels->isChecked(),
                                              c.finalModel->isChecked(), c.invalid->isChecked(),
                                              c.excluded->isChecked(), c.madwd->isChecked(),
                                              c.multiple->isChecked()};
    knRegistry& registry = knGetShellContext().Settings();
    // The loaded defaults are put into the controls only; the tree changes when they are applied.
    const auto boxes = filter_.LoadDefaults(registry, current);
    c.valid->setChecked(boxes.valid);
    // "All Models" wins if both flags are set. With neither, the radio buttons keep their present
    // choice.
    if (boxes.finalSelected && !boxes.allModels) c.finalModel->setChecked(true);
    else if (boxes.allModels) c.allModels->setChecked(true);
    c.invalid->setChecked(boxes.invalid);
    c.excluded->setChecked(boxes.excluded);
    c.madwd->setChecked(boxes.madwd);
    if (c.multiple->isEnabled()) c.multiple->setChecked(boxes.multiple);
  });
  return panel;
}

// Puts a filter into the controls, the reverse of FilterFromControls. Categories this output does
// not offer are disabled and shown unticked, whatever the filter says.
void knOutputWindow::ShowFilterInControls(const knCohortDisplayFilter& filter) {
  const FilterControls& c = filterControls_;
  c.valid->setChecked(filter.bViewValidCohorts);
  // At most one of the three comparisons is true. The buttons share a parent and are exclusive, so
  // checking that one releases the others.
  c.allModels->setChecked(filter.iValidCohortsToView == knCohortDisplayFilter::kAllModels);
  c.finalModel->setChecked(filter.iValidCohortsToView == knCohortDisplayFilter::kFinalSelectedOnly);
  c.specificModel->setChecked(filter.iValidCohortsToView == knCohortDisplayFilter::kSpecificModel);
  // A number of knots outside the box's range is not found, and the present choice then stays.
  const int at = c.numKnots->findData(filter.iSpecificModelTrendknotIndex);
  if (at >= 0) c.numKnots->setCurrentIndex(at);
  c.invalid->setEnabled(filter.bEnableInvalidCohorts);
  c.invalid->setChecked(filter.bEnableInvalidCohorts && filter.bViewInvalidCohorts);
  c.excluded->setEnabled(filter.bEnableExcludedCohorts);
  c.excluded->setChecked(filter.bEnableExcludedCohorts && filter.bViewExcludedCohorts);
  c.madwd->setEnabled(filter.bEnableInvalidModels);
  c.madwd->setChecked(filter.bEnableInvalidModels && filter.bViewInvalidModels);
  c.search->setText(QString::fromStdString(filter.sFilterText));
  const bool hasByVars = model_.HasByVarsToFilter();
  // The chosen by-variable values have no control that could hold them, so they wait in these
  // members while the panel is open, until FilterFromControls collects them.
  byVarHasLists_ = filter.hasByVarLists;
  byVarNames_ = filter.lstSpecificByVarNames;
  byVarValues_ = filter.lstSpecificByVarValues;
  c.byVars->setEnabled(hasByVars);
  c.byVars->setChecked(hasByVars && filter.bViewSpecificByVars);
  c.byVarSummary->setText(Q(model_.ByVarSummary(filter)));
  // Set directly as well, because toggled is raised only when a box really changes.
  c.byVarSummary->setEnabled(c.byVars->isChecked());
  c.byVarSelect->setEnabled(c.byVars->isChecked());
  c.multiple->setEnabled(filter.bViewMultipleCohortsSimultaneouslyEnabled);
  c.multiple->setChecked(filter.bViewMultipleCohortsSimultaneouslyEnabled && filter.bViewMultipleCohortsSimultaneously);
  c.numKnots->setEnabled(filter.bViewValidCohorts && c.specificModel->isChecked());
}

knCohortDisplayFilter knOutputWindow::FilterFromControls() const {
  const FilterControls& c = filterControls_;
  // Starts from the filter in force, so settings without a control, or with a disabled one, keep
  // their values.
  knCohortDisplayFilter filter = filter_;
  filter.bViewValidCohorts = c.valid->isChecked();
  filter.iValidCohortsToView = c.specificModel->isChecked() ? knCohortDisplayFilter::kSpecificModel
                               : c.finalModel->isChecked()  ? knCohortDisplayFilter::kFinalSelectedOnly
                                                            : knCohortDisplayFilter::kAllModels;
  // The number of knots is taken over only for "Specific Model"; under another choice the earlier
  // number is kept.
  if (c.specificModel->isChecked() && c.numKnots->currentIndex() >= 0)
    filter.iSpecificModelTrendknotIndex = c.numKnots->currentData().toInt();
  // A disabled box is shown unticked, so reading it would overwrite the stored setting; it is read
  // only where the category is offered.
  if (filter.bEnableInvalidCohorts) filter.bViewInvalidCohorts = c.invalid->isChecked();
  if (filter.bEnableExcludedCohorts) filter.bViewExcludedCohorts = c.excluded->isChecked();
  if (filter.bEnableInvalidModels) filter.bViewInvalidModels = c.madwd->isChecked();
  filter.sFilterText = c.search->text().trimmed().toStdString();
  filter.bViewSpecificByVars = c.byVars->isEnabled() && c.byVars->isChecked();
  // With the box off the lists are not copied, and the filter keeps those it had.
  if (filter.bViewSpecificByVars) {
    filter.hasByVarLists = byVarHasLists_;
    filter.lstSpecificByVarNames = byVarNames_;
    filter.lstSpecificByVarValues = byVarValues_;
  }
  filter.bViewMultipleCohortsSimultaneously = c.multiple->isEnabled() && c.multiple->isChecked();
  return filter;
}

// Lets the user pick by-variable values and keeps them as a pending choice; the tree follows when
// the panel is applied. False means that the dialog was cancelled or there is no prompter, and the
// earlier choice stands.
bool knOutputWindow::ChooseByVarValues() {
  if (prompter_ == nullptr) return false;
  const knSession& session = *handler_.GetSession();
  knByVarFilterDialog dialog(*prompter_, session, this);
  // Values chosen before are put into the dialog and displayed; without them it opens in its own
  // starting state.
  if (byVarHasLists_) {
    dialog.Model().SetListOfByVarsToDisplay(byVarNames_, byVarValues_);
    dialog.ShowModel();
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.Model().GetListOfByVarsToDisplay(byVarNames_, byVarValues_);
  byVarHasLists_ = true;
  // A temporary filter that carries just the new lists, made so that the summary text can be
  // worked out before anything is applied.
  knCohortDisplayFilter chosen;
  chosen.bViewSpecificByVars = true;
  chosen.hasByVarLists = true;
  chosen.lstSpecificByVarNames = byVarNames_;
  chosen.lstSpecificByVarValues = byVarValues_;
  filterControls_.byVarSummary->setText(Q(model_.ByVarSummary(chosen)));
  return true;
}

// Opening loads the controls from the filter in force. Closing with the same button applies the
// choices, just as the Close button does.
void knOutputWindow::ToggleFilterPanel() {
  if (filterPanel_->isHidden()) {
    ShowFilterInControls(filter_);
    filterPanel_->show();
  } else {
    ApplyFilterPanel(true);
  }
}

bool knOutputWindow::IsFilterPanelShown() const { return !filterPanel_->isHidden(); }

// Takes the panel's choices over and, if asked, closes it. False means that no category is ticked:
// the user is warned, the filter and tree stay as they are, and the panel stays open even when
// closing was asked for.
bool knOutputWindow::ApplyFilterPanel(bool close) {
  const FilterControls& c = filterControls_;
  // Only the four category boxes are read here; the model choice and the multiple-model view are
  // passed as fixed values.
  const knCohortDisplayFilter::PanelBoxes boxes{c.valid->isChecked(), true, false, c.invalid->isChecked(),
                                                c.excluded->isChecked(), c.madwd->isChecked(), false};
  if (!knCohortDisplayFilter::AnyCategoryChecked(boxes)) {
    if (prompter_ != nullptr)
      prompter_->Message(knCohortDisplayFilter::kNoCategoryMessage, knCohortDisplayFilter::kNoCategoryCaption,
                         knButtons::Ok, knIcon::Warning);
    return false;
  }
  const knCohortDisplayFilter filter = FilterFromControls();
  // An unchanged filter skips the rebuild, so closing the panel untouched keeps the user's checks.
  if (filter.IsValueDifferent(filter_)) {
    const int cohort = tree_.GetCohortIndex();
    SetupCohortTree(filter);
    // The rebuild ended on the first valid cohort; the earlier one is selected again if the new
    // filter still includes it.
    if (tree_.IsValidCohort(cohort)) {
      tree_.SetCohortIndex(cohort);
      SyncTreeChecks();
      SelectCheckedNode();
      MarkTabsStale();
      RefreshTabs();
    }
  }
  if (close) filterPanel_->hide();
  return true;
}
