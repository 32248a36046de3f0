#pragma once
// The graph windows of the output window as widgets over the rules of
// display/knClusterGraphs.h and display/knGraphDialogs.h:
//   knClusterGraphWindow  "Cluster Graph": one graph per cluster of a
//                         cohort, four to a row (scrolled when the rows do
//                         not fit the screen), "Show APCs" and the footnote;
//   knLineColorDialog     "Select Graph Line Colors": one colour choice per
//                         run of entries of one cohort of the multiple-model
//                         view; GetColorIndexList gives one palette index
//                         per entry (-1 keeps its colour);
//   knDataPointLabelsDialog "Label Data Points": a label per observed point,
//                         written into the chart's points on OK.
// Help in both dialogs (and F1 in the labels dialog) opens the Graph tab's
// help topic (forms/knHelp.h, through the program's prompter).
// Graphs are drawn with knChartRenderer.

#include <QDialog>
#include <string>
#include <vector>

#include "display/knClusterGraphs.h"
#include "display/knGraphDialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QGridLayout;
class knCalcHandler;

class knClusterGraphWindow : public QDialog {
  Q_OBJECT
 public:
  knClusterGraphWindow(knCalcHandler& handler, int iRecord, QWidget* pParent = nullptr);

  int GetVisibleGraphs() const { return m_cGraphs.GetVisibleGraphs(); }
  const std::vector<QLabel*>& GetChartLabels() const { return m_vCharts; }
  const std::vector<QLabel*>& GetAPCLabels() const { return m_vAPCs; }
  QCheckBox* GetShowAPCs() const { return m_pShowAPCs; }
  QLabel* GetFootnote() const { return m_pFootnote; }

 private:
  void chkShowAPCs_CheckedChanged(bool bChecked);

  knClusterGraphs m_cGraphs;
  std::vector<QLabel*> m_vCharts;
  std::vector<QLabel*> m_vAPCs;
  QCheckBox* m_pShowAPCs = nullptr;
  QLabel* m_pFootnote = nullptr;
};

class knLineColorDialog : public QDialog {
  Q_OBJECT
 public:
  knLineColorDialog(const knChart& chart, int iMaxTrendknots,
                    const std::vector<knOutputGraphManager::MultiView_Cohort_Storage>& list,
                    QWidget* pParent = nullptr);
  const std::vector<QComboBox*>& GetColorBoxes() const { return m_vColorBox; }
  // After OK: one palette index per entry of the list.
  std::vector<int> GetColorIndexList() const { return m_viColorIndex; }
  void OnOkClick();

 private:
  std::vector<knGraphDialogs::ColorRow> m_vRows;
  std::vector<QComboBox*> m_vColorBox;
  std::vector<int> m_viColorIndex;
  size_t m_nEntries = 0;
};

class knDataPointLabelsDialog : public QDialog {
  Q_OBJECT
 public:
  // labels: one list per displayed cohort, borrowed; OK writes the chart.
  knDataPointLabelsDialog(knChart& chart, int iYDecimals, std::vector<std::vector<std::string>>& labels,
                          int iSeriesPerCohort, QWidget* pParent = nullptr);
  QComboBox* GetSeriesChoice() const { return m_pSeries; }
  const std::vector<QLineEdit*>& GetLabelBoxes() const { return m_vBoxes; }
  void OnOkClick();

 private:
  void CreateDataPointControls(int iEntry);

  knChart& m_rChart;
  int m_iDecimals;
  std::vector<std::vector<std::string>>& m_rLabels;
  int m_iSeriesPerCohort;
  QComboBox* m_pSeries = nullptr;
  QGridLayout* m_pRows = nullptr;
  std::vector<QLabel*> m_vCaptions;
  std::vector<QLineEdit*> m_vBoxes;
};
