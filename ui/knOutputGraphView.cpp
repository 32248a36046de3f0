/*
 * Keeps a chart description, renders it to an image when needed, and paints, copies or exports the
 * result. Refresh fills the chart through the graph manager; painting only adapts its size and
 * lets GetImage render. The image is a cache, and a null image means it must be rendered again, so
 * code that alters the chart at an unchanged size has to reset it and call update(). The drawn_
 * flag says whether the chart holds a graph, and copying, exporting and both editing dialogs
 * depend on it.
 */
#include "ui/knOutputGraphView.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "display/knCohortRecordLayout.h"
#include "forms/knCohortTree.h"
#include "forms/frmOutputGraph.h"
#include "platform/knPrompter.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/GraphDisplayOptions.h"
#include "ui/knChartRenderer.h"
#include "ui/knExportDialog.h"
#include "ui/knGraphWindows.h"

knOutputGraphView::knOutputGraphView(knCalcHandler& handler, QWidget* parent)
    : QWidget(parent), handler_(handler), model_(handler) {
  setObjectName("knGraph");
  setMinimumSize(320, 240);
  // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  manager_.SetGraph(&chart_);
  manager_.SetCalcHandler(&handler_);
}

void knOutputGraphView::Refresh(const knCohortTree& tree, bool multipleView) {
  std::vector<const knCohortTreeRecord*> checked;
  for (const knCohortTreeRecord& r : tree.Records())
    if (r.gbChecked) checked.push_back(&r);
  // Cleared before the test for checked models, so unchecking the last one leaves a white page and
  // turns the graph commands off. In that case ChartDrawn is not emitted.
  drawn_ = false;
  image_ = QImage();
  tree_ = &tree;
  update();
  if (checked.empty()) return;

  const knSession& session = *handler_.GetSession();
  const knCohortRecordLayout layout(session);
  // Multiple-model view: one entry per checked model, in record order.
  multipleView_ = multipleView;
  manager_.ClearMultiViewCohorts();
  if (multipleView) {
    for (const knCohortTreeRecord* r : checked) {
      // A negative block counts as block 0 here and in the call below: -1 becomes 0, while 2 stays
      // 2.
      const int record = layout.GetRecordIndex(r->giCohortIndex, std::max(0, r->giBlock));
      const std::string item = QString::fromStdString(r->gsText).trimmed().toStdString();
      // The label comes from the cohort's block 0 record, whichever block the entry draws; the
      // block's own name travels in item.
      const knCalcData& data = handler_.GetCalcData(layout.GetRecordIndex(r->giCohortIndex, 0));
      const std::string label = layout.HasSubModelByVariable() ? data.GetCohortLabelAllButLastByVar()
                                                                   : data.GetCohortLabelFull();
      manager_.AddMultiViewCohort(record, r->giTrendknotIndex, label, label, item, r->gsNameWithoutTrendknot,
                                  r->giCohortIndex, std::max(0, r->giBlock));
    }
  }
  const frmOutputGraph::Set set = model_.SetOf(tree, checked);
  // Assigning in place drops the old series but keeps the object's address, which the manager was
  // given in the constructor.
  chart_ = knChart{};
  chart_.width = std::max(50, width());
  chart_.height = std::max(50, height());
  manager_.CreateBaseGraph();
  manager_.GenerateGraph(multipleView, set.cohort, tree.GetCohortCount(), set.comparison, set.relationship,
                         set.trendknots, set.knots, set.names, set.fullName, false);
  drawn_ = true;
  emit ChartDrawn();
}

namespace {

// The X step widened to whole multiples until its labels fit side by side
// in the plot (a small tab would otherwise cut every year label short).
void FitXLabels(knChart& chart) {
  knChartAxis& x = chart.axisX;
  // Leaves alone log axes and axes with their own labels. The tests on interval and range also
  // keep the division below from dividing by zero.
  if (x.log || !x.customLabels.empty() || x.interval <= 0 || x.maximum <= x.minimum) return;
  const QFontMetrics metrics(QFont(QString::fromStdString(x.labelFont.name), static_cast<int>(x.labelFont.size)));
  const QString format = knChartRenderer::LabelFormat(x.labelFormat);
  // The wider of the two end labels stands for all labels, plus 12 pixels as a gap.
  const int label = std::max(metrics.horizontalAdvance(QString::asprintf(qPrintable(format), x.minimum)),
                             metrics.horizontalAdvance(QString::asprintf(qPrintable(format), x.maximum))) +
                    12;
  const double plot = 0.6 * chart.width;
  const double ticks = (x.maximum - x.minimum) / x.interval;
  // Example: chart width 400 gives a plot of 240; 1975 to 2020 by 1 is 45 ticks, and labels of 28
  // + 12 = 40 pixels need 1800. 1800 / 240 = 7.5 rounds up to 8, so the interval becomes 8. Whole
  // multiples keep ticks on values of the original step.
  const double step = std::ceil(ticks * label / plot);
  if (step > 1) x.interval *= step;
}

}  // namespace

const QImage& knOutputGraphView::GetImage() {
  if (drawn_ && (image_.isNull() || image_.width() != chart_.width || image_.height() != chart_.height)) {
    // The widened interval goes into a copy. In chart_ it would remain after the widget grows, and
    // would reach the exports as well.
    knChart shown = chart_;
    FitXLabels(shown);
    image_ = knChartRenderer::Render(shown);
  }
  return image_;
}

void knOutputGraphView::paintEvent(QPaintEvent*) {
  // The chart follows the widget's size; the description stays. Rendering
  // delivers posted events (the chart's layout), which may paint other
  // widgets: it runs before this widget's painter begins.
  if (drawn_) {
    chart_.width = std::max(50, width());
    chart_.height = std::max(50, height());
    GetImage();
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (drawn_) painter.drawImage(0, 0, image_);
}

// The flag only governs the confirmation; the picture is copied either way.
void knOutputGraphView::CopyGraphToClipboard(bool showMessage) {
  if (!drawn_ || prompter_ == nullptr) return;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  GetImage().save(&buffer, "PNG");
  // The size is passed explicitly because PNG data contains zero bytes, at which a plain C string
  // would end.
  prompter_->SetClipboardImage(std::string(png.constData(), static_cast<size_t>(png.size())));
  if (showMessage) prompter_->Message("Graph copied to clipboard.", "Copy Graph", knButtons::Ok, knIcon::Information);
}

namespace {

std::optional<std::string> AskGraphFile(knPrompter& prompter) {
  knFileQuestion question;
  question.caption = "Save Graph As...";
  question.filter = "Bitmap Image (*.bmp);;JPEG Image (*.jpg);;Png Image (*.png);;Tiff Image (*.tiff)";
  return prompter.SaveFile(question);
}

}  // namespace

// Writes chart_ at its present on-screen size. False also stands for a cancelled file question,
// not just for a failed save.
bool knOutputGraphView::ExportGraph() {
  if (!drawn_ || prompter_ == nullptr) return false;
  const std::optional<std::string> chosen = AskGraphFile(*prompter_);
  if (!chosen) return false;
  return knChartRenderer::SaveGraph(*chosen, chart_, *prompter_);
}

// Asks for the size first and the file second; cancelling either one ends with false and nothing
// written.
bool knOutputGraphView::ExportHighResolutionGraph() {
  if (!drawn_ || prompter_ == nullptr) return false;
  knGraphSizeDialog size(*prompter_, this);
  if (size.exec() != QDialog::Accepted) return false;
  return ExportGraphAtSize(size.GetModel().giGraphWidth, size.GetModel().giGraphHeight);
}

bool knOutputGraphView::ExportGraphAtSize(int width, int height) {
  if (!drawn_ || prompter_ == nullptr) return false;
  const std::optional<std::string> chosen = AskGraphFile(*prompter_);
  if (!chosen) return false;
  // Resizing a copy leaves the shown chart as it is. The parameters hide QWidget's width() and
  // height() in this method.
  const knChart copy = knOutputGraphManager::ResizedCopy(chart_, width, height, handler_.GetGraphDisplayOptions());
  return knChartRenderer::SaveGraph(*chosen, copy, *prompter_);
}

void knOutputGraphView::AddDataPointLabels() {
  if (!drawn_ || chart_.series.empty()) {
    if (prompter_ != nullptr)
      prompter_->Message("There are no data points displayed", "Cannot Label Data Points", knButtons::Ok,
                         knIcon::Information);
    return;
  }
  std::vector<std::vector<std::string>> labels = model_.ObservedPointLabels(chart_);
  const int perCohort = model_.SeriesPerCohort();
  const int decimals = handler_.GetGraphDisplayOptions().GetInt(GraphDisplayOptions::GO_Y_PRECISION);
  // A negative precision setting is replaced by 2 decimals; 0 is kept as 0.
  knDataPointLabelsDialog dialog(chart_, decimals < 0 ? 2 : decimals, labels, perCohort, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The size has not changed, so without this reset GetImage would return the picture without the
  // labels. The next Refresh starts from an empty chart.
  image_ = QImage();
  update();
}

void knOutputGraphView::ChooseLineColors() {
  if (!drawn_ || !multipleView_ || tree_ == nullptr) return;
  const int maxKnots = model_.GetMaxKnots();
  knLineColorDialog dialog(chart_, maxKnots, manager_.GetMultiViewCohortList(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Uses the same maxKnots as the dialog, so both sides lay out the colour index list alike.
  manager_.SetCustomGraphColors(dialog.GetColorIndexList(), maxKnots);
  image_ = QImage();
  update();
}

void knOutputGraphView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction("Copy Graph to Clipboard");
  copy->setEnabled(drawn_ && prompter_ != nullptr);
  QAction* exportGraph = menu.addAction("Export Graph...");
  exportGraph->setEnabled(drawn_ && prompter_ != nullptr);
  QAction* exportHigh = menu.addAction("Export High Resolution Graph...");
  exportHigh->setEnabled(drawn_ && prompter_ != nullptr);
  // Stays enabled without a graph, because AddDataPointLabels then tells the user why nothing can
  // be labelled.
  QAction* pointLabels = menu.addAction("Add Data Point Label...");
  QAction* colors = nullptr;
  if (multipleView_) colors = menu.addAction("Line Colors");
  QAction* chosen = menu.exec(event->globalPos());
  // This test must stay ahead of the comparisons: outside the multiple-model view colors is null,
  // and a dismissed menu would match it.
  if (chosen == nullptr) return;
  if (chosen == copy) CopyGraphToClipboard(false);
  else if (chosen == exportGraph) ExportGraph();
  else if (chosen == exportHigh) ExportHighResolutionGraph();
  else if (chosen == pointLabels) AddDataPointLabels();
  else if (chosen == colors) ChooseLineColors();
}
