/*
 * Lays out a tree node as check box, text and icon from left to right, and handles its clicks,
 * keys and tips. Painting and tips share the geometry helpers, while sizeHint and editorEvent work
 * out matching widths of their own, so a change of spacing has to be made in all of them. The tip
 * belongs to the icon, not the row: helpEvent shows it under the pointer, and the event filter on
 * the view shows it after a keyboard move.
 */
#include "ui/knCohortTreeDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

namespace {

// Measuring and drawing both use this trimmed text; if they differed, the icon would not sit right
// behind the words.
QString NodeText(const QModelIndex& index) { return index.data(Qt::DisplayRole).toString().trimmed(); }

int TextLeft(const QRect& row, const QModelIndex& index) {
  return row.left() + (knCohortTreeDelegate::HasCheckBox(index) ? knCohortTreeDelegate::kCheckBoxWidth + 2 : 0);
}

}  // namespace

bool knCohortTreeDelegate::HasCheckBox(const QModelIndex& index) {
  // Both tests are needed: some items, such as those of QTreeWidget, carry the checkable flag by
  // default, and only a stored check state shows that a box is meant.
  return (index.flags() & Qt::ItemIsUserCheckable) != 0 && index.data(Qt::CheckStateRole).isValid();
}

QRect knCohortTreeDelegate::CheckBoxRect(const QRect& row) {
  // QRect::center rounds down in a row of even height (top 0, height 20 gives 9), which the added
  // 1 makes up for.
  return QRect(row.left(), row.center().y() - kCheckBoxWidth / 2 + 1, kCheckBoxWidth, kCheckBoxWidth);
}

QRect knCohortTreeDelegate::IconRect(const QStyleOptionViewItem& option, const QModelIndex& index) {
  // The empty rectangle means "no icon"; callers test it with isValid before painting or showing a
  // tip.
  if (index.data(Qt::DecorationRole).value<QIcon>().isNull()) return QRect();
  const int left = TextLeft(option.rect, index) + option.fontMetrics.horizontalAdvance(NodeText(index)) + 4;
  return QRect(left, option.rect.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
}

void knCohortTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The row's background and selection, without the default text and icon.
  opt.text.clear();
  opt.icon = QIcon();
  // Without these features the style neither draws its own check box and icon nor reserves room
  // for them.
  opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  opt.features &= ~QStyleOptionViewItem::HasDecoration;
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  if (HasCheckBox(index)) {
    QStyleOptionButton box;
    box.rect = CheckBoxRect(option.rect);
    box.state = QStyle::State_Enabled;
    box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
  }
  const QString text = NodeText(index);
  const int left = TextLeft(option.rect, index);
  // The view paints its other rows with the same painter, so the pen is put back afterwards.
  painter->save();
  painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                        : option.palette.text().color());
  painter->drawText(QRect(left, option.rect.top(), option.rect.right() - left, option.rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
  const QRect icon = IconRect(option, index);
  if (icon.isValid()) index.data(Qt::DecorationRole).value<QIcon>().paint(painter, icon);
}

QSize knCohortTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int text = option.fontMetrics.horizontalAdvance(NodeText(index));
  // Follows the drawing order, with 4 pixels after the text and 4 after the icon. A text 50 pixels
  // wide needs 54 alone, and 60 plus both fixed widths with a check box and an icon.
  int width = (HasCheckBox(index) ? kCheckBoxWidth + 2 : 0) + text + 4;
  if (!index.data(Qt::DecorationRole).value<QIcon>().isNull()) width += kIconSize + 4;
  return QSize(width, std::max(option.fontMetrics.height() + 4, kIconSize + 2));
}

// True means the event is used up here; false leaves it to the view's normal handling, such as
// selecting the row.
bool knCohortTreeDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  if (!HasCheckBox(index)) return false;
  bool toggle = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Measured from the node's own left edge. Only x is compared, so a click above or below the
      // drawn box, but within its column, counts as well.
      const int x = mouse->position().toPoint().x() - option.rect.left();
      if (mouse->button() != Qt::LeftButton || x < 0 || x > kCheckBoxWidth) return false;
      // Press and double click are swallowed and only the release toggles. A double click contains
      // two releases, so it toggles twice and ends at the state it began with.
      toggle = event->type() == QEvent::MouseButtonRelease;
      if (!toggle) return true;
      break;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) return false;
      toggle = true;
      break;
    }
    default: return false;
  }
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // A partly checked node counts as not checked and becomes checked. If the model refuses the
  // change, the event is reported as unhandled.
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// The view becomes the parent and so owns the delegate; the filter is needed because the tip must
// follow keys that editorEvent does not act on.
knCohortTreeDelegate::knCohortTreeDelegate(QAbstractItemView* view) : QStyledItemDelegate(view) {
  if (view != nullptr) view->installEventFilter(this);
}

bool knCohortTreeDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        // The view is also the timer's context object, so the call is dropped if the view is
        // destroyed before it runs.
        if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
          // Once the view has moved to the new node.
          QTimer::singleShot(0, view, [view] { ShowCurrentNodeTip(view); });
        }
        break;
      default: break;
    }
  }
  // Not the editor filter of the base class: the view is no editor.
  return false;
}

// Returns the text shown, or an empty string when there is no current node, icon or tip. The old
// tip is hidden first, so that it does not linger beside a node without one.
QString knCohortTreeDelegate::ShowCurrentNodeTip(QAbstractItemView* view) {
  const QModelIndex index = view->currentIndex();
  QToolTip::hideText();
  if (!index.isValid()) return {};
  QStyleOptionViewItem option;
  option.initFrom(view->viewport());
  option.rect = view->visualRect(index);
  const QRect icon = IconRect(option, index);
  const QString tip = index.data(Qt::ToolTipRole).toString();
  if (!icon.isValid() || tip.isEmpty()) return {};
  // The position is global, but the icon's rectangle is in viewport coordinates. The tip goes
  // after 5000 milliseconds, or earlier when the pointer moves outside that rectangle.
  QToolTip::showText(view->viewport()->mapToGlobal(icon.topRight() + QPoint(2, 0)), tip, view->viewport(), icon,
                     5000);
  return tip;
}

bool knCohortTreeDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QRect icon = IconRect(option, index);
  const QString tip = index.data(Qt::ToolTipRole).toString();
  // Away from the icon the event still counts as handled, which keeps the base class from showing
  // the tip for the whole row.
  if (!icon.isValid() || tip.isEmpty() || !icon.contains(event->pos())) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  QToolTip::showText(view->viewport()->mapToGlobal(icon.topRight() + QPoint(2, 0)), tip, view->viewport(), icon,
                     5000);
  return true;
}
