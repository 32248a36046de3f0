#pragma once
// knStackedPage: a result tab's page. Its blocks (title labels, grids,
// footnotes) stand one under the other in the tab's fixed order, each shown
// block directly under the previous one (knGridLayout::Stack): a hidden or
// empty block takes no room. A block may stand beside the previous one (the
// cluster grids side by side), and a band of group labels stands above a
// grid, each label over the columns of one of the grid's column groups.
// Labels that do not wrap are titles: a little more room above them.
// Relayout places everything and sizes the page to what it shows; the page
// lays itself out again when its scroll area's viewport changes width.
//
// Ownership: the widgets added are the page's children.
// Thread safety: user-interface thread.

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

class knStackedPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 6;
  static constexpr int kGap = 3;        // between a grid and its footnote
  static constexpr int kTitleGap = 10;  // above a title that follows another block

  explicit knStackedPage(QWidget* parent = nullptr);

  // A block under the previous one.
  void AddBlock(QWidget* widget);
  // A block beside the previous one, overlapping it by iOverlap pixels.
  void AddBeside(QWidget* widget, int iOverlap = 0);
  // Labels over the column groups of grid (each group a list of columns):
  // the n-th shown label stands over the n-th group that has a visible
  // column, as wide as that group's visible columns.
  void AddGroupBand(const std::vector<QLabel*>& labels, QTableWidget* grid,
                    const std::vector<std::vector<int>>& groups);

  void Relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Block {
    std::vector<QWidget*> widgets;  // side by side
    std::vector<int> overlaps;
    // A group band.
    std::vector<QLabel*> labels;
    QTableWidget* grid = nullptr;
    std::vector<std::vector<int>> groups;
  };
  int AvailableWidth() const;
  int WidgetHeight(QWidget* widget, int width) const;
  int WidgetWidth(QWidget* widget, int available) const;
  int LayOutBand(const Block& block, int top, bool place) const;

  std::vector<Block> blocks_;
  QWidget* watchedViewport_ = nullptr;
  bool laying_ = false;
};
