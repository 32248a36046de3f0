/*
 * Builds three Qt windows around an output's graphs: one shows cluster charts with optional text
 * boxes over them, one picks a palette colour per series, and one edits the labels of data points.
 * Contents and rules come from knClusterGraphs and knGraphDialogs, while the code here lays out
 * controls and copies their state. The cluster window renders its charts once, in its constructor.
 * The other two share OkCancelHelp and act on OK only: the colour window keeps its result in
 * m_viColorIndex, the label window hands the typed texts and the caller's chart to ApplyLabels.
 * Controls sit in vectors in row order, so position alone ties a box to its series or point.
 */
#include "ui/knGraphWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

#include "forms/knHelp.h"
#include "forms/knShellContext.h"
#include "ui/knChartRenderer.h"

namespace {

// "&OK" (onOk, then accept), "&Cancel" and "&Help" (the graph help topic).
QDialogButtonBox* OkCancelHelp(QDialog* dialog, std::function<void()> onOk) {
  // Created without a parent: the layout the caller adds it to hands it to the dialog.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Help"));
  // onOk runs before accept, so the result is stored by the time the dialog reports that it was
  // accepted. The lambda owns the moved callback, and the dialog as context ends the connection
  // with it.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, onOk = std::move(onOk)] {
    onOk();
    dialog->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog,
                   [] { LoadHelpPage(knGetShellContext(), knGraphDialogs::kHelpTopic); });
  return buttons;
}

}  // namespace

// ---- cluster graphs ---------------------------------------------------------------

knClusterGraphWindow::knClusterGraphWindow(knCalcHandler& handler, int iRecord, QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(QStringLiteral("Cluster Graph"));
  // Must come first: the graph count, charts, APC texts and footnote below are all read from
  // m_cGraphs.
  m_cGraphs.Create(handler, iRecord);
  const int n = m_cGraphs.GetVisibleGraphs();

  auto* canvas = new QWidget;
  const knClusterGraphs::Place last = knClusterGraphs::ChartPlace(std::max(0, n - 1));
  const int columns = std::min(n, knClusterGraphs::kColumns);
  // Gaps lie only between columns, so two columns take two chart widths and one gap. The last
  // chart's top plus one chart height gives the canvas height.
  canvas->setFixedSize(columns * knClusterGraphs::kChartWidth + (columns - 1) * knClusterGraphs::kGap,
                       last.top + knClusterGraphs::kChartHeight);
  for (int k = 0; k < n; ++k) {
    const knClusterGraphs::Place p = knClusterGraphs::ChartPlace(k);
    auto* chart = new QLabel(canvas);
    chart->setObjectName(QStringLiteral("ClusterGraph%1").arg(k + 1));
    chart->setGeometry(p.left, p.top, p.width, p.height);
    chart->setPixmap(QPixmap::fromImage(knChartRenderer::Render(m_cGraphs.GetCharts()[static_cast<size_t>(k)])));
    // m_vCharts and m_vAPCs grow together, so index k means the same graph in both;
    // chkShowAPCs_CheckedChanged relies on this.
    m_vCharts.push_back(chart);
    auto* apc = new QLabel(QString::fromStdString(m_cGraphs.GetAPCTexts()[static_cast<size_t>(k)]), canvas);
    apc->setObjectName(QStringLiteral("lblAPCs%1").arg(k + 1));
    apc->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid black; padding: 2px; }"));
    // No layout manages this label, so it has to be sized to its text here; the centring later
    // reads that width and height.
    apc->adjustSize();
    // Without an explicit hide, a child widget would appear together with the window although the
    // check box starts unchecked.
    apc->hide();
    m_vAPCs.push_back(apc);
  }
  auto* scroll = new QScrollArea;
  scroll->setWidget(canvas);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_pShowAPCs = new QCheckBox(QStringLiteral("Show APCs"));
  m_pFootnote = new QLabel(QString::fromStdString(m_cGraphs.GetFootnote()));
  m_pFootnote->setWordWrap(true);
  connect(m_pShowAPCs, &QCheckBox::toggled, this, &knClusterGraphWindow::chkShowAPCs_CheckedChanged);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(scroll, 1);
  layout->addWidget(m_pShowAPCs);
  layout->addWidget(m_pFootnote);

  int w = knClusterGraphs::WindowWidth(n), h = knClusterGraphs::WindowHeight(n);
  // Limits the window to the usable screen area; the scroll area then gives access to charts that
  // do not fit. With no primary screen the computed size stands.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    w = std::min(w, area.width());
    h = std::min(h, area.height());
  }
  resize(w, h);
}

// Shows or hides the APC boxes, leaving out graphs with an empty text. Each box is centred on its
// chart in canvas coordinates: for a chart at left 400, 300 wide, a box 100 wide goes to 400 + 150
// - 50 = 500.
void knClusterGraphWindow::chkShowAPCs_CheckedChanged(bool bChecked) {
  for (size_t k = 0; k < m_vAPCs.size(); ++k) {
    QLabel* apc = m_vAPCs[k];
    const QRect chart = m_vCharts[k]->geometry();
    apc->setVisible(bChecked && !apc->text().isEmpty());
    if (bChecked)
      apc->move(chart.left() + chart.width() / 2 - apc->width() / 2, chart.top() + chart.height() / 2 - apc->height() / 2);
  }
}

// ---- line colours -------------------------------------------------------------------

knLineColorDialog::knLineColorDialog(const knChart& chart, int iMaxTrendknots,
                                     const std::vector<knOutputGraphManager::MultiView_Cohort_Storage>& list,
                                     QWidget* pParent)
    : QDialog(pParent), m_nEntries(list.size()) {
  setWindowTitle(QStringLiteral("Select Graph Line Colors"));
  m_vRows = knGraphDialogs::GetColorRows(chart, iMaxTrendknots, list);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("<b>Series Name</b>")), 0, 0, Qt::AlignRight);
  grid->addWidget(new QLabel(QStringLiteral("<b>Color</b>")), 0, 1);
  for (size_t r = 0; r < m_vRows.size(); ++r) {
    auto* name = new QLabel(QString::fromStdString(m_vRows[r].name));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QComboBox;
    box->setEditable(false);
    // Items are added in palette order, so a box's current index is also an index into the
    // palette, as the preselected value is.
    for (const auto& c : knOutputGraphManager::Palette()) {
      QPixmap swatch(14, 14);
      swatch.fill(QColor::fromRgba(c.argb));
      box->addItem(QIcon(swatch), QString::fromLatin1(c.name));
    }
    box->setCurrentIndex(m_vRows[r].preselected);
    // Grid row 0 holds the headings, so series row r goes to grid row r + 1.
    grid->addWidget(name, static_cast<int>(r) + 1, 0);
    grid->addWidget(box, static_cast<int>(r) + 1, 1);
    m_vColorBox.push_back(box);
  }
  auto* buttons = OkCancelHelp(this, [this] { OnOkClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
}

// Collects one palette index per row, in the order of m_vRows, and has GetColorIndexList turn them
// into the final list using the entry count saved by the constructor. Cancel does not come through
// here, so m_viColorIndex is then left as it was.
void knLineColorDialog::OnOkClick() {
  std::vector<int> choices;
  for (QComboBox* box : m_vColorBox) choices.push_back(box->currentIndex());
  m_viColorIndex = knGraphDialogs::GetColorIndexList(m_vRows, choices, m_nEntries);
}

// ---- point labels -------------------------------------------------------------------

knDataPointLabelsDialog::knDataPointLabelsDialog(knChart& chart, int iYDecimals,
                                                 std::vector<std::vector<std::string>>& labels, int iSeriesPerCohort,
                                                 QWidget* pParent)
    : QDialog(pParent), m_rChart(chart), m_iDecimals(iYDecimals), m_rLabels(labels),
      m_iSeriesPerCohort(iSeriesPerCohort) {
  setWindowTitle(QStringLiteral("Label Data Points"));
  auto* layout = new QVBoxLayout(this);
  auto* choiceRow = new QHBoxLayout;
  auto* choiceCaption = new QLabel(QStringLiteral("Select Data Series"));
  m_pSeries = new QComboBox;
  const std::vector<std::string> choices = knGraphDialogs::GetSeriesChoices(chart, iSeriesPerCohort);
  for (const std::string& c : choices) m_pSeries->addItem(QString::fromStdString(c));
  choiceRow->addWidget(choiceCaption);
  choiceRow->addWidget(m_pSeries, 1);
  layout->addLayout(choiceRow);
  // With "Observed" as the only choice there is nothing to select. The hidden box still holds
  // index 0, which OnOkClick reads.
  if (choices.size() == 1 && choices[0] == "Observed") {
    choiceCaption->hide();
    m_pSeries->hide();
  }
  auto* heads = new QGridLayout;
  heads->addWidget(new QLabel(QStringLiteral("<b>Data Point (X/Y)</b>")), 0, 0, Qt::AlignHCenter);
  heads->addWidget(new QLabel(QStringLiteral("<b>Label</b>")), 0, 1, Qt::AlignHCenter);
  layout->addLayout(heads);
  auto* rowsWidget = new QWidget;
  m_pRows = new QGridLayout(rowsWidget);
  auto* scroll = new QScrollArea;
  scroll->setWidget(rowsWidget);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);
  auto* buttons = OkCancelHelp(this, [this] { OnOkClick(); });
  layout->addWidget(buttons);
  // F1 emits the button box's own help signal, so it takes the same path as the Help button.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, buttons, &QDialogButtonBox::helpRequested);
  // Connected after the items are in, because adding the first one already moves the index from -1
  // to 0.
  connect(m_pSeries, &QComboBox::currentIndexChanged, this, &knDataPointLabelsDialog::CreateDataPointControls);
  m_pSeries->setCurrentIndex(0);
  // Called directly since setting index 0 again changes nothing and so emits no signal; without
  // this call the first series would show no rows.
  CreateDataPointControls(0);
  buttons->button(QDialogButtonBox::Cancel)->setFocus();
  resize(420, 460);
}

// Rebuilds the caption and label box rows for the chosen entry. Deleting a widget also takes it
// out of the grid, so row numbers start again at 0. An entry out of range, such as the -1 of an
// empty selection, leaves the list empty.
void knDataPointLabelsDialog::CreateDataPointControls(int iEntry) {
  for (QLabel* l : m_vCaptions) delete l;
  for (QLineEdit* e : m_vBoxes) delete e;
  m_vCaptions.clear();
  m_vBoxes.clear();
  if (iEntry < 0 || static_cast<size_t>(iEntry) >= m_rLabels.size()) return;
  // An entry spans m_iSeriesPerCohort consecutive series and the first of them supplies the
  // points: entry 2 with 3 per cohort reads series 6.
  const size_t s = static_cast<size_t>(iEntry) * static_cast<size_t>(m_iSeriesPerCohort);
  if (s >= m_rChart.series.size()) return;
  const std::vector<knChartPoint>& points = m_rChart.series[s].points;
  const std::vector<std::string>& labels = m_rLabels[static_cast<size_t>(iEntry)];
  // Stops at the shorter list: 5 labels against 4 points give 4 rows.
  for (size_t i = 0; i < labels.size() && i < points.size(); ++i) {
    auto* caption = new QLabel(QString::fromStdString(knGraphDialogs::GetPointCaption(points[i].x, points[i].y, m_iDecimals)));
    auto* box = new QLineEdit(QString::fromStdString(labels[i]));
    box->setObjectName(QString::number(i));
    box->setPlaceholderText(QString::fromLatin1(knGraphDialogs::kNoLabelSet));
    // A box left empty or with blanks only shows "<No Label Set>" again.
    connect(box, &QLineEdit::editingFinished, box, [box] {
      // The placeholder shows only while the text is empty, so a text of blanks has to be cleared.
      if (box->text().trimmed().isEmpty() && !box->text().isEmpty()) box->clear();
    });
    m_pRows->addWidget(caption, static_cast<int>(i), 0);
    m_pRows->addWidget(box, static_cast<int>(i), 1);
    m_vCaptions.push_back(caption);
    m_vBoxes.push_back(box);
  }
}

// Passes on the texts of the rows on display, where typed[i] belongs to point i, together with the
// selected entry they were built for.
void knDataPointLabelsDialog::OnOkClick() {
  std::vector<std::string> typed;
  for (QLineEdit* box : m_vBoxes) typed.push_back(box->text().toStdString());
  knGraphDialogs::ApplyLabels(m_rChart, m_pSeries->currentIndex(), m_iSeriesPerCohort, typed);
}
