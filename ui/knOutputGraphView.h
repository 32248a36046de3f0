#pragma once
// knOutputGraphView: the output window's Graph tab. It draws the checked
// models of the cohort tree with a knOutputGraphManager into its chart and
// shows the chart rendered by knChartRenderer at the widget's size; a resize
// renders again (the chart description is kept, nothing is re-read). Its
// context menu copies the graph to the clipboard and exports it ("Export
// Graph...", "Export High Resolution Graph...") through the prompter.
//
// Ownership: borrows the handler (which outlives the window) and the
// prompter; owns the chart, the graph manager and the graph model
// (frmOutputGraph: which models a graph draws).
// Thread safety: user-interface thread.

#include <QImage>
#include <QWidget>

#include <string>

#include "display/knChart.h"
#include "display/knOutputGraphManager.h"
#include "forms/frmOutputGraph.h"

class knCalcHandler;
class knCohortTree;
class knPrompter;

class knOutputGraphView : public QWidget {
  Q_OBJECT

 public:
  explicit knOutputGraphView(knCalcHandler& handler, QWidget* parent = nullptr);

  void SetPrompter(knPrompter* prompter) { prompter_ = prompter; }
  // Draws the checked models of the tree (nothing when none is checked);
  // in multiple-model view every checked model in one graph.
  void Refresh(const knCohortTree& tree, bool multipleView = false);
  const knChart& GetChart() const { return chart_; }
  bool HasGraph() const { return drawn_; }
  // The chart as it is shown (rendered at the widget's size when needed).
  const QImage& GetImage();
  // "Copy Graph to Clipboard": the shown chart as a PNG picture; from the
  // keyboard (showMessage) also "Graph copied to clipboard.".
  void CopyGraphToClipboard(bool showMessage);
  // "Save Graph As..." and the image written by its ending.
  bool ExportGraph();
  // "Export High Resolution Graph...": "Graph Size" asks for the pixel size,
  // then ExportGraphAtSize.
  bool ExportHighResolutionGraph();
  // "Save Graph As..." and the shown chart written at width x height, its
  // fonts and widths scaled as the graph manager does for large images.
  bool ExportGraphAtSize(int width, int height);
  // "Add Data Point Label...": the labels of the observed points of every
  // drawn cohort, written into the shown chart on OK.
  void AddDataPointLabels();
  // "Line Colors" of the multiple-model view: the colour dialog, then the
  // graph drawn again in the chosen colours.
  void ChooseLineColors();

  QSize sizeHint() const override { return {800, 600}; }

 signals:
  // A graph was drawn into the chart (its axes are the ones shown).
  void ChartDrawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  knCalcHandler& handler_;
  knPrompter* prompter_ = nullptr;
  knChart chart_;
  frmOutputGraph model_;
  knOutputGraphManager manager_;
  QImage image_;
  bool drawn_ = false;
  bool multipleView_ = false;
  const knCohortTree* tree_ = nullptr;
};
