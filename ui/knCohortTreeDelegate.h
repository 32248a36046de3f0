#pragma once
// knCohortTreeDelegate: draws the nodes of the output window's cohort tree:
// the check box in the 16-pixel zone at the node's left edge, the trimmed
// text 2 pixels after it, and the node's status icon (its decoration: the
// excluded, could-not-analyse or fails-MADWD icon, or the final-selected
// star) 4 pixels after the text. A click or Space in the check-box zone
// toggles the check (the window's check rules then decide); the tool tip of
// a node shows only while the mouse rests on its status icon, and after an
// arrow key or Page Up/Page Down beside the newly current node's icon.
//
// Thread safety: user-interface thread.

#include <QStyledItemDelegate>

class QAbstractItemView;

class knCohortTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kCheckBoxWidth = 16;
  static constexpr int kIconSize = 16;

  // Watches the view's keys for the tips of the current node.
  explicit knCohortTreeDelegate(QAbstractItemView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Where a node's parts are drawn within its row rectangle.
  static QRect CheckBoxRect(const QRect& row);
  static QRect IconRect(const QStyleOptionViewItem& option, const QModelIndex& index);
  static bool HasCheckBox(const QModelIndex& index);
  // Shows the tip of the view's current node beside its icon for 5 s;
  // returns it ("" when the node has no icon or no tip).
  static QString ShowCurrentNodeTip(QAbstractItemView* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
