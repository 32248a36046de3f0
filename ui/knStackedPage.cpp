/*
 * Measures and places a tab's blocks from top to bottom. Relayout works in two passes: the first
 * measures each block, with a negative height for one that shows nothing, and the second sets
 * geometry from the tops that the stacking gives. Band labels take their positions from the grid's
 * columns, so column widths, hidden columns and grid sizes must be final before Relayout runs.
 * After the first Relayout, the event filter repeats it when the watched viewport is resized.
 */
#include "ui/knStackedPage.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

#include "display/knGridLayout.h"

namespace {

// isHidden tells of the widget's own state, so a block on a tab not now on screen still counts as
// shown. A label holding only blanks counts as hidden.
bool Shown(const QWidget* w) {
  if (w == nullptr || w->isHidden()) return false;
  if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().trimmed().isEmpty();
  return true;
}

// The width of a label's longest line.
int NaturalWidth(const QLabel& label) {
  const QFontMetrics fm(label.font());
  int widest = 0;
  for (const QString& line : label.text().split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  const QMargins m = label.contentsMargins();
  // The margins count on both sides: a longest line of 100 pixels in a label without margins gives
  // 104.
  return widest + m.left() + m.right() + 2 * label.margin() + 4;
}

}  // namespace

knStackedPage::knStackedPage(QWidget* parent) : QWidget(parent) {}

void knStackedPage::AddBlock(QWidget* widget) {
  widget->setParent(this);
  Block b;
  b.widgets.push_back(widget);
  b.overlaps.push_back(0);
  blocks_.push_back(std::move(b));
}

// With no block yet, or a band as the last one, the widget starts a block of its own and iOverlap
// is dropped.
void knStackedPage::AddBeside(QWidget* widget, int iOverlap) {
  if (blocks_.empty() || blocks_.back().grid != nullptr) {
    AddBlock(widget);
    return;
  }
  widget->setParent(this);
  blocks_.back().widgets.push_back(widget);
  blocks_.back().overlaps.push_back(iOverlap);
}

// Only the labels become children here; the band just reads the grid's columns, so the grid needs
// its own AddBlock.
void knStackedPage::AddGroupBand(const std::vector<QLabel*>& labels, QTableWidget* grid,
                                 const std::vector<std::vector<int>>& groups) {
  Block b;
  for (QLabel* l : labels) l->setParent(this);
  b.labels = labels;
  b.grid = grid;
  b.groups = groups;
  blocks_.push_back(std::move(b));
}

int knStackedPage::AvailableWidth() const {
  int width = parentWidget() != nullptr ? parentWidget()->width() : 0;
  // Footnotes may be as wide as the widest grid shown.
  for (const Block& b : blocks_)
    for (QWidget* w : b.widgets)
      if (Shown(w) && qobject_cast<QTableWidget*>(w) != nullptr) width = std::max(width, w->width() + 2 * kMargin);
  // With a parent 500 wide and a grid of 700, width becomes 712 and 700 is left for footnotes; the
  // result never falls below 200.
  return std::max(200, width - 2 * kMargin);
}

int knStackedPage::WidgetWidth(QWidget* widget, int available) const {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int natural = NaturalWidth(*label);
    return label->wordWrap() ? std::min(natural, available) : natural;
  }
  return widget->width();
}

int knStackedPage::WidgetHeight(QWidget* widget, int width) const {
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->wordWrap() ? label->heightForWidth(width) : label->sizeHint().height();
  return widget->height();
}

// Returns the tallest label's height, or -1 if no label is placed; place false only measures.
// Columns at x 100 and 140, 40 and 60 wide, give one span from 100, 100 wide.
int knStackedPage::LayOutBand(const Block& b, int top, bool place) const {
  // Spans of the groups that show a column, in the grid's coordinates.
  std::vector<std::pair<int, int>> spans;
  for (const std::vector<int>& group : b.groups) {
    int left = -1, width = 0;
    for (int c : group) {
      if (c >= b.grid->columnCount() || b.grid->isColumnHidden(c)) continue;
      const int x = b.grid->columnViewportPosition(c);
      left = left < 0 ? x : std::min(left, x);
      width += b.grid->columnWidth(c);
    }
    if (left >= 0 && width > 0) spans.emplace_back(left, width);
  }
  const int origin = kMargin + b.grid->frameWidth();
  int height = -1;
  size_t next = 0;
  for (QLabel* label : b.labels) {
    if (!Shown(label) || next >= spans.size()) {
      if (place && label != nullptr && next >= spans.size()) label->setGeometry(0, 0, 0, 0);
      continue;
    }
    const auto [left, width] = spans[next++];
    const int h = label->heightForWidth(width);
    height = std::max(height, h);
    if (place) label->setGeometry(origin + left, top, width, h);
  }
  return height;
}

void knStackedPage::Relayout() {
  // Resizing the page can change the viewport, whose resize event leads back here through the
  // filter.
  if (laying_) return;
  laying_ = true;
  // The scroll area's viewport: a change of its width wraps the footnotes
  // anew.
  if (watchedViewport_ == nullptr && parentWidget() != nullptr) {
    watchedViewport_ = parentWidget();
    watchedViewport_->installEventFilter(this);
  }
  const int available = AvailableWidth();
  // Heights of the blocks, hidden ones < 0.
  std::vector<int> heights;
  for (const Block& b : blocks_) {
    if (b.grid != nullptr) {
      heights.push_back(LayOutBand(b, 0, false));
      continue;
    }
    int h = -1;
    for (QWidget* w : b.widgets)
      if (Shown(w)) h = std::max(h, WidgetHeight(w, WidgetWidth(w, available)));
    heights.push_back(h);
  }
  // A little air under a grid and above a title (a label followed by a grid
  // or a group band).
  auto isGrid = [&](size_t i) {
    return blocks_[i].grid == nullptr && qobject_cast<QTableWidget*>(blocks_[i].widgets.front()) != nullptr;
  };
  // Titles are the labels that keep to one line; footnotes wrap.
  auto isTitle = [&](size_t i) {
    const auto* label = blocks_[i].grid == nullptr ? qobject_cast<QLabel*>(blocks_[i].widgets.front()) : nullptr;
    return label != nullptr && !label->wordWrap();
  };
  bool first = true;
  for (size_t i = 0, last = 0; i < blocks_.size(); ++i) {
    if (heights[i] < 0) continue;
    // The gap goes into the height of the last shown block, which pushes the next one down: a grid
    // of 100 counts as 110 before a title and 103 before a footnote.
    if (!first && isTitle(i) && !isTitle(last)) heights[last] += kTitleGap;
    else if (!first && isGrid(last) && !isGrid(i)) heights[last] += kGap;
    first = false;
    last = i;
  }
  const std::vector<int> tops = knGridLayout::Stack(heights, kMargin);
  int right = 0, bottom = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    if (b.grid != nullptr) {
      if (tops[i] >= 0) LayOutBand(b, tops[i], true);
      for (QLabel* l : b.labels)
        if (Shown(l)) right = std::max(right, l->geometry().right());
      continue;
    }
    int x = kMargin;
    for (size_t j = 0; j < b.widgets.size(); ++j) {
      QWidget* w = b.widgets[j];
      if (!Shown(w) || tops[i] < 0) continue;
      // Only shown widgets move x, so the next one slides into a hidden one's place. After a grid
      // ending at 306, an overlap of 1 starts the next at 305.
      x -= b.overlaps[j];
      const int width = WidgetWidth(w, available);
      const int height = WidgetHeight(w, width);
      w->setGeometry(x, tops[i], width, height);
      x += width;
      right = std::max(right, x);
      bottom = std::max(bottom, tops[i] + height);
    }
  }
  resize(std::max(right + kMargin, 1), std::max(bottom + kMargin, 1));
  laying_ = false;
}

bool knStackedPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == watchedViewport_) Relayout();
  return QWidget::eventFilter(watched, event);
}
