#include "ui/knChartRenderer.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsItemGroup>
#include <QGraphicsLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPixmap>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QTextDocument>
#include <QTextOption>
#include <QValueAxis>
#include <algorithm>
#include <cmath>


namespace {

constexpr double kPad = 6.0;

QString Text(const std::string& s) {
  QString t = QString::fromStdString(s);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

QFont Font(const knChartFont& f) {
  QFont font(QString::fromStdString(f.name));
  font.setPointSizeF(f.size > 0 ? f.size : 8.0);
  font.setBold(f.bold);
  return font;
}

QColor Color(uint32_t argb) { return QColor::fromRgba(argb); }

// A star of n points (n 4, 6 or 10) or, for n 0, a cross, filled in colour.
QImage MarkerImage(int n, const QColor& color, double size) {
  const int px = std::max(6, static_cast<int>(std::lround(size * 2)));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const double c = px / 2.0;
  if (n == 0) {
    const double w = px / 4.0;
    QPainterPath path;
    path.addRect(QRectF(c - w / 2, 0, w, px));
    path.addRect(QRectF(0, c - w / 2, px, w));
    path.setFillRule(Qt::WindingFill);
    p.drawPath(path);
  } else {
    QPolygonF star;
    const double outer = c, inner = c * (n == 4 ? 0.35 : 0.45);
    for (int i = 0; i < 2 * n; ++i) {
      const double a = -M_PI / 2 + i * M_PI / n;
      const double r = i % 2 == 0 ? outer : inner;
      star << QPointF(c + r * std::cos(a), c + r * std::sin(a));
    }
    p.drawPolygon(star);
  }
  return image;
}

void SetMarker(QScatterSeries* s, const knChartSeries& d) {
  const QColor color = Color(d.markerColor);
  s->setMarkerSize(std::max(1.0, d.markerSize));
  s->setColor(color);
  s->setBorderColor(color);
  switch (d.marker) {
    case knMarker::Square: s->setMarkerShape(QScatterSeries::MarkerShapeRectangle); break;
    case knMarker::Diamond: s->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle); break;
    case knMarker::Triangle: s->setMarkerShape(QScatterSeries::MarkerShapeTriangle); break;
    case knMarker::Star5: s->setMarkerShape(QScatterSeries::MarkerShapeStar); break;
    case knMarker::Cross: s->setLightMarker(MarkerImage(0, color, d.markerSize)); break;
    case knMarker::Star4: s->setLightMarker(MarkerImage(4, color, d.markerSize)); break;
    case knMarker::Star6: s->setLightMarker(MarkerImage(6, color, d.markerSize)); break;
    case knMarker::Star10: s->setLightMarker(MarkerImage(10, color, d.markerSize)); break;
    default: s->setMarkerShape(QScatterSeries::MarkerShapeCircle); break;
  }
}

QAbstractAxis* MakeAxis(const knChartAxis& a, bool isX) {
  QAbstractAxis* axis = nullptr;
  const double lo = a.minimum, hi = a.maximum > a.minimum ? a.maximum : a.minimum + 1.0;
  if (isX && !a.customLabels.empty()) {
    auto* cat = new QCategoryAxis;
    cat->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    cat->setRange(lo, hi);
    double last = lo;
    for (const knChartAxisLabel& l : a.customLabels) {
      const double v = (l.from + l.to) / 2.0;
      if (v <= last || v > hi) continue;
      cat->append(QString::fromStdString(l.text), v);
      last = v;
    }
    axis = cat;
  } else if (a.log) {
    auto* log = new QLogValueAxis;
    log->setBase(10.0);
    // A hair wider, so that the labels at both ends are drawn.
    log->setRange((lo > 0 ? lo : 0.00001) * (1 - 1e-9), hi * (1 + 1e-9));
    log->setLabelFormat(knChartRenderer::LabelFormat(a.labelFormat));
    log->setMinorTickCount(a.minorTicks ? 8 : 0);
    axis = log;
  } else {
    auto* v = new QValueAxis;
    v->setRange(lo, hi);
    v->setLabelFormat(knChartRenderer::LabelFormat(a.labelFormat));
    if (a.interval > 0 && (hi - lo) / a.interval <= 50) {
      v->setTickType(QValueAxis::TicksDynamic);
      v->setTickAnchor(lo);
      v->setTickInterval(a.interval);
    }
    axis = v;
  }
  axis->setTitleText(Text(a.title));
  axis->setTitleFont(Font(a.titleFont));
  axis->setLabelsFont(Font(a.labelFont));
  axis->setLabelsAngle(a.labelAngle);
  QPen line(Qt::black);
  line.setWidthF(a.lineWidth);
  axis->setLinePen(line);
  axis->setGridLineVisible(a.majorGrid);
  QPen grid(Qt::gray);
  grid.setStyle(Qt::DotLine);
  grid.setWidthF(1.0);
  axis->setGridLinePen(grid);
  axis->setMinorGridLineVisible(false);
  return axis;
}

QGraphicsTextItem* AddText(QGraphicsScene& scene, const QString& text, const QFont& font, double width,
                           Qt::Alignment align) {
  auto* item = scene.addText(QString());
  item->setFont(font);
  item->setDefaultTextColor(Qt::black);
  item->document()->setDocumentMargin(2);
  QTextOption option = item->document()->defaultTextOption();
  option.setAlignment(align);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  item->document()->setDefaultTextOption(option);
  item->setPlainText(text);
  if (width > 0) item->setTextWidth(width);
  return item;
}

// The swatch of a legend entry, h high, at (x, y): a short line in the
// series' colour, or its marker.
void AddSwatch(QGraphicsItemGroup* group, const knChartSeries& s, double x, double y, double h) {
  QGraphicsScene* scene = group->scene();
  if (s.isLine) {
    QPen pen(Color(s.color));
    pen.setWidthF(std::clamp(s.lineWidth, 1.0, h / 3));
    group->addToGroup(scene->addLine(x, y + h / 2, x + 2 * h, y + h / 2, pen));
    return;
  }
  const QColor color = Color(s.markerColor);
  const double m = std::clamp(s.markerSize, 3.0, h * 0.8);
  const QRectF box(x + h - m / 2, y + (h - m) / 2, m, m);
  QGraphicsItem* item = nullptr;
  switch (s.marker) {
    case knMarker::Circle: item = scene->addEllipse(box, QPen(color), QBrush(color)); break;
    case knMarker::Triangle:
      item = scene->addPolygon(QPolygonF({QPointF(box.center().x(), box.top()), box.bottomRight(), box.bottomLeft()}),
                               QPen(color), QBrush(color));
      break;
    case knMarker::Diamond: {
      const QPointF c = box.center();
      item = scene->addPolygon(QPolygonF({QPointF(c.x(), box.top()), QPointF(box.right(), c.y()),
                                          QPointF(c.x(), box.bottom()), QPointF(box.left(), c.y())}),
                               QPen(color), QBrush(color));
      break;
    }
    case knMarker::Cross:
    case knMarker::Star4:
    case knMarker::Star5:
    case knMarker::Star6:
    case knMarker::Star10: {
      const int n = s.marker == knMarker::Cross ? 0 : s.marker == knMarker::Star4 ? 4
                                                  : s.marker == knMarker::Star5 ? 5
                                                  : s.marker == knMarker::Star6 ? 6 : 10;
      QGraphicsPixmapItem* pixmap = scene->addPixmap(QPixmap::fromImage(MarkerImage(n, color, m / 2)));
      pixmap->setPos(box.topLeft());
      item = pixmap;
      break;
    }
    default: item = scene->addRect(box, QPen(color), QBrush(color)); break;
  }
  group->addToGroup(item);
}

// The series legend above or below the plot (a wide table): its entries in
// centred rows wrapped to the width, each the series' swatch and its text.
// (Qt's own legend keeps one row and cuts the texts that do not fit.)
QGraphicsItemGroup* AddRowLegend(QGraphicsScene& scene, const std::vector<const knChartSeries*>& entries,
                                 const QFont& font, double width) {
  auto* group = new QGraphicsItemGroup;
  scene.addItem(group);
  const QFontMetricsF fm(font);
  const double h = fm.height(), swatch = 2 * h + std::max(4.0, h / 2), gap = h;
  struct Entry {
    const knChartSeries* series;
    QString text;
    double width;
  };
  std::vector<std::vector<Entry>> rows(1);
  double used = 0;
  for (const knChartSeries* s : entries) {
    QString text = Text(s->legendText).replace('\n', ' ');
    text = fm.elidedText(text, Qt::ElideRight, std::max(h, width - swatch));
    const double w = swatch + fm.horizontalAdvance(text);
    if (!rows.back().empty() && used + gap + w > width) {
      rows.emplace_back();
      used = 0;
    }
    used += (rows.back().empty() ? 0 : gap) + w;
    rows.back().push_back({s, text, w});
  }
  double y = 0;
  for (const std::vector<Entry>& row : rows) {
    double total = 0;
    for (const Entry& e : row) total += (total > 0 ? gap : 0) + e.width;
    double x = std::max(0.0, (width - total) / 2);
    for (const Entry& e : row) {
      AddSwatch(group, *e.series, x, y, h);
      QGraphicsSimpleTextItem* label = scene.addSimpleText(e.text, font);
      label->setBrush(Qt::black);
      label->setPos(x + swatch, y);
      group->addToGroup(label);
      x += e.width + gap;
    }
    y += h + 2;
  }
  return group;
}

// The text broken at blanks into lines no wider than width (a word wider
// than that is cut short on its own line).
QString Wrap(const QString& text, const QFontMetricsF& fm, double width) {
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    QString line;
    for (const QString& word : paragraph.split(' ')) {
      const QString longer = line.isEmpty() ? word : line + ' ' + word;
      if (line.isEmpty() || fm.horizontalAdvance(longer) <= width) {
        line = longer;
      } else {
        lines << fm.elidedText(line, Qt::ElideRight, width);
        line = word;
      }
    }
    lines << fm.elidedText(line, Qt::ElideRight, width);
  }
  return lines.join('\n');
}

// The series legend beside the plot (a column): one entry under the other,
// each the series' swatch and its text, wrapped to width.
QGraphicsItemGroup* AddColumnLegend(QGraphicsScene& scene, const std::vector<const knChartSeries*>& entries,
                                    const QFont& font, double width) {
  auto* group = new QGraphicsItemGroup;
  scene.addItem(group);
  const QFontMetricsF fm(font);
  const double h = fm.height(), swatch = 2 * h + std::max(4.0, h / 2);
  double y = 0;
  for (const knChartSeries* s : entries) {
    AddSwatch(group, *s, 0, y, h);
    QGraphicsSimpleTextItem* label = scene.addSimpleText(Wrap(Text(s->legendText), fm, width - swatch), font);
    label->setBrush(Qt::black);
    label->setPos(swatch, y);
    group->addToGroup(label);
    y += label->boundingRect().height() + 3;
  }
  return group;
}

// Qt Charts cuts axis labels ("19...") that are wider (X) or taller (Y)
// than the room between two ticks: the tick interval of such an axis grows
// by a whole multiple until they fit. A Y label gets the axis height shared
// by every tick, less Qt's padding above and below it. True when an
// interval changed.
bool SpaceAxisLabels(QChart* chart) {
  constexpr double kLabelPadding = 4.0;  // Qt Charts' padding on each side of a label
  bool changed = false;
  const QRectF plot = chart->plotArea();
  for (QAbstractAxis* a : chart->axes()) {
    auto* v = qobject_cast<QValueAxis*>(a);
    if (v == nullptr || v->tickType() != QValueAxis::TicksDynamic || !v->isVisible()) continue;
    const bool horizontal = a->orientation() == Qt::Horizontal;
    const double room = horizontal ? plot.width() : plot.height();
    const double interval = v->tickInterval(), span = v->max() - v->min();
    if (interval <= 0 || span <= 0 || room <= 0) continue;
    const QFontMetricsF fm(a->labelsFont());
    double need = fm.height() + 2;
    if (horizontal) {
      const QByteArray format = v->labelFormat().toLatin1();
      double widest = 0;
      for (double x = v->min(); x <= v->max() + interval / 2; x += interval)
        widest = std::max(widest, fm.horizontalAdvance(QString::asprintf(format.constData(), x)));
      need = widest + fm.averageCharWidth() * 2;
    }
    if (!horizontal) {
      // Qt's share of a Y label: the height over the number of ticks.
      need = fm.height() + 2 * kLabelPadding + 1;
      const auto fits = [&](double step) { return room / (std::floor(span / step + 1e-9) + 1) >= need; };
      if (fits(interval)) continue;
      double multiple = 2;
      while (!fits(interval * multiple) && interval * multiple < span) ++multiple;
      v->setTickInterval(interval * multiple);
      changed = true;
      continue;
    }
    const double each = room * interval / span;
    if (each >= need) continue;
    v->setTickInterval(interval * std::ceil(need / each));
    changed = true;
  }
  return changed;
}

// Lays the chart out (twice: Qt Charts settles its axes in a second pass),
// and again when its axis labels had to be spaced out.
void LayOut(QChart* chart) {
  for (int pass = 0; pass < 2; ++pass) {
    chart->layout()->activate();
    QCoreApplication::sendPostedEvents();
    chart->layout()->activate();
    if (!SpaceAxisLabels(chart)) break;
  }
}

// The lines of a text item from the top of the capitals down, without the
// item's document margin, in scene coordinates; empty for an item that is
// no text or only blanks.
QRectF InkBox(QGraphicsItem* item) {
  QString text;
  QRectF box;
  if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) {
    text = t->toPlainText();
    const double m = t->document()->documentMargin();
    const QFontMetricsF fm(t->font());
    if (t->sceneTransform().isRotating()) {
      box = t->sceneBoundingRect().adjusted(m, m, -m, -m);
    } else if (!text.contains('\n')) {
      // One line: its ink, from the baseline.
      const QRectF ink = fm.tightBoundingRect(text);
      box = t->mapRectToScene(ink.translated(m, m + fm.ascent()));
    } else
      box = t->sceneBoundingRect().adjusted(m, m + fm.ascent() - fm.capHeight(), -m, -m);
  } else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
    text = s->text();
    const QFontMetricsF fm(s->font());
    box = text.contains('\n') ? s->sceneBoundingRect().adjusted(0, fm.ascent() - fm.capHeight(), 0, 0)
                               : s->mapRectToScene(fm.tightBoundingRect(text).translated(0, fm.ascent()));
  }
  return text.trimmed().isEmpty() ? QRectF() : box;
}

// A legend's black frame on white, margin pixels around box (scene
// coordinates), under the legend's items.
void FrameLegend(QGraphicsScene& scene, const QRectF& box, double margin) {
  QGraphicsRectItem* frame =
      scene.addRect(box.adjusted(-margin, -margin, margin, margin), QPen(Qt::black), QBrush(Qt::white));
  frame->setZValue(1.5);
}

// With large labels the lowest label of the Y axis reaches down into the
// row of the X axis labels at the origin: it moves up clear of the first.
void SeparateOriginLabels(QChart* chart) {
  const QRectF plot = chart->mapRectToScene(chart->plotArea());
  QGraphicsItem* lowestY = nullptr;
  QRectF yBox, xBox;
  bool haveX = false;
  for (QGraphicsItem* item : chart->scene()->items()) {
    if (!item->isVisible() || !chart->isAncestorOf(item) || item->sceneTransform().isRotating()) continue;
    const QRectF box = InkBox(item);
    if (box.isEmpty()) continue;
    if (box.right() <= plot.left() + 1 && (lowestY == nullptr || box.center().y() > yBox.center().y())) {
      lowestY = item;
      yBox = box;
    } else if (box.top() >= plot.bottom() - 1 && (!haveX || box.left() < xBox.left())) {
      haveX = true;
      xBox = box;
    }
  }
  if (lowestY == nullptr || !haveX || !yBox.intersects(xBox)) return;
  lowestY->moveBy(0, -(yBox.bottom() - xBox.top() + 2));
}

}  // namespace

knChartRenderer::Scene::Scene() = default;
knChartRenderer::Scene::~Scene() = default;
knChartRenderer::Scene::Scene(Scene&&) noexcept = default;
knChartRenderer::Scene& knChartRenderer::Scene::operator=(Scene&&) noexcept = default;

QPointF knChartRenderer::Scene::MapToPosition(double x, double y, int iSeries) const {
  const QList<QAbstractSeries*> all = chart->series();
  for (QAbstractSeries* s : all)
    if (s->property("knIndex").toInt() == iSeries) return chart->mapToScene(chart->mapToPosition(QPointF(x, y), s));
  return chart->mapToScene(chart->mapToPosition(QPointF(x, y)));
}

std::vector<QRectF> knChartRenderer::Scene::TextBoxes() const {
  std::vector<QRectF> boxes;
  for (QGraphicsItem* item : scene->items()) {
    if (!item->isVisible()) continue;
    const QRectF box = InkBox(item);
    if (!box.isEmpty()) boxes.push_back(box);
  }
  return boxes;
}

knChartRenderer::Scene knChartRenderer::Build(const knChart& d) {
  Scene out;
  out.width = std::max(50, d.width);
  out.height = std::max(50, d.height);
  out.scene = std::make_unique<QGraphicsScene>(0, 0, out.width, out.height);
  QGraphicsScene& scene = *out.scene;
  const double W = out.width, H = out.height;
  // The margins grow with a large picture, as its fonts do.
  const double pad = std::max(kPad, std::max(W, H) / 150.0);

  // Title at the top, footnotes at the bottom, a series legend docked at
  // the top or bottom in rows beside them (with the AAPC legend under it),
  // else the AAPC legend in a column of its own at the right: the chart
  // takes the rest.
  double top = pad, bottom = H - pad;
  if (const knChartTitle* t = d.FindTitle("Title1"); t && t->visible && !t->text.empty()) {
    QGraphicsTextItem* item = AddText(scene, Text(t->text), Font(t->font), W - 2 * pad, Qt::AlignHCenter);
    item->setPos(pad, top);
    top += item->boundingRect().height();
  }
  if (const knChartTitle* t = d.FindTitle("Title3"); t && t->visible && !t->text.empty()) {
    QGraphicsTextItem* item = AddText(scene, Text(t->text), Font(t->font), W - 2 * pad, Qt::AlignLeft);
    bottom -= item->boundingRect().height();
    item->setPos(pad, bottom);
  }
  const knChartLegend* l1 = d.FindLegend("Legend1");
  const bool showLegend = l1 && l1->enabled;
  const int docking = showLegend ? l1->docking : -1;
  std::vector<const knChartSeries*> entries;
  if (showLegend)
    for (const knChartSeries& s : d.series)
      if (s.enabled && s.inLegend && !s.points.empty()) entries.push_back(&s);
  const knChartLegend* aapc = d.FindLegend("LegendAAPC");
  const bool showAAPC = aapc && aapc->enabled && !aapc->items.empty();
  QGraphicsTextItem* aapcItem = nullptr;
  double left = 0, right = W;
  if (showAAPC) {
    QString lines;
    for (const std::string& i : aapc->items) lines += (lines.isEmpty() ? "" : "\n") + Text(i);
    aapcItem = AddText(scene, lines, Font(aapc->font), -1, Qt::AlignLeft);
    aapcItem->setZValue(2);
  }
  const double aapcHeight = aapcItem ? aapcItem->boundingRect().height() : 0.0;
  bool aapcPlaced = false;
  QGraphicsItemGroup* column = nullptr;
  if (docking == 2 || docking == 3) {
    // The AAPC legend goes centred under the entries.
    QGraphicsItemGroup* group = AddRowLegend(scene, entries, Font(l1->font), W - 2 * pad);
    const double h = entries.empty() ? 0.0 : group->childrenBoundingRect().height() + 2;
    const double block = h + aapcHeight + (entries.empty() || aapcHeight == 0 ? 0 : 6);
    if (block > 0) {
      const double y = docking == 2 ? top + 2 : bottom - block - 4;
      group->setPos(pad, y);
      group->setZValue(2);
      if (!entries.empty()) FrameLegend(scene, group->mapRectToScene(group->childrenBoundingRect()), pad / 2);
      if (aapcItem) {
        aapcItem->setPos(std::max(0.0, (W - aapcItem->boundingRect().width()) / 2), y + h + (entries.empty() ? 0 : 6));
        FrameLegend(scene, aapcItem->sceneBoundingRect(), pad / 2);
        aapcPlaced = true;
      }
      if (docking == 2)
        top += block + 6;
      else
        bottom -= block + 6;
    }
  } else if (!entries.empty()) {
    // Right, left or at a place of the plot, the AAPC legend under it.
    column = AddColumnLegend(scene, entries, Font(l1->font), std::max(120.0, W * 0.3));
    column->setZValue(2);
    if (docking != 4) {
      double width = column->childrenBoundingRect().width();
      if (aapcItem) width = std::max(width, aapcItem->boundingRect().width());
      if (docking == 1)
        left = width + 2 * pad;
      else
        right = W - width - 2 * pad;
    }
  }

  QChart* chart = new QChart;
  out.chart = chart;
  scene.addItem(chart);
  chart->setBackgroundRoundness(0);
  chart->setBackgroundBrush(Qt::white);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setGeometry(QRectF(left, top, right - left, std::max(40.0, bottom - top)));
  QPen area(Qt::black);
  area.setWidthF(d.areaBorderWidth);
  chart->setPlotAreaBackgroundVisible(false);

  QAbstractAxis* ax = MakeAxis(d.axisX, true);
  QAbstractAxis* ay = MakeAxis(d.axisY, false);
  chart->addAxis(ax, Qt::AlignBottom);
  chart->addAxis(ay, Qt::AlignLeft);

  std::vector<std::pair<QXYSeries*, const knChartSeries*>> added;
  for (size_t i = 0; i < d.series.size(); ++i) {
    const knChartSeries& s = d.series[i];
    if (!s.enabled || s.points.empty()) continue;
    QXYSeries* xy = nullptr;
    if (s.isLine) {
      auto* line = new QLineSeries;
      QPen pen(Color(s.color));
      pen.setWidthF(std::max(0.5, s.lineWidth));
      line->setPen(pen);
      xy = line;
    } else {
      auto* sc = new QScatterSeries;
      SetMarker(sc, s);
      xy = sc;
    }
    xy->setProperty("knIndex", static_cast<int>(i));
    xy->setName(Text(s.legendText));
    for (const knChartPoint& p : s.points) xy->append(p.x, p.y);
    chart->addSeries(xy);
    xy->attachAxis(ax);
    xy->attachAxis(ay);
    if (!s.isLine)
      for (size_t p = 0; p < s.points.size(); ++p)
        if (s.points[p].hasMarkerColor)
          xy->setPointConfiguration(static_cast<int>(p), QXYSeries::PointConfiguration::Color,
                                    Color(s.points[p].markerColor));
    added.push_back({xy, &s});
  }

  chart->legend()->setVisible(false);  // drawn as scene items above
  LayOut(chart);
  if (column) {
    const QRectF plot = chart->mapRectToScene(chart->plotArea());
    const QRectF box = column->childrenBoundingRect();
    const double block = box.height() + (aapcItem ? aapcHeight + 8 : 0.0);
    double x = docking == 1 ? pad : right + pad;
    double y = plot.center().y() - block / 2;
    if (docking == 4) {
      // Over the plot.
      x = std::min(plot.left() + plot.width() * l1->x / 100.0, W - box.width() - pad);
      y = plot.top() + plot.height() * l1->y / 100.0;
    }
    y = std::max(top, std::min(y, bottom - block));
    column->setPos(x - box.left(), y - box.top());
    // Each legend in its frame, the AAPC legend under the series legend.
    FrameLegend(scene, QRectF(x, y, box.width(), box.height()), pad / 2);
    if (aapcItem) {
      aapcItem->setPos(x, y + box.height() + 8);
      FrameLegend(scene, aapcItem->sceneBoundingRect(), pad / 2);
      aapcPlaced = true;
    }
  }
  if (aapcItem && !aapcPlaced) {
    // A column of its own beside the chart (left for a legend place on the
    // left), above the footnotes.
    const QSizeF size = aapcItem->boundingRect().size();
    double x = 0;
    if (l1 && l1->docking == 1) {
      left = size.width() + 2 * pad;
      x = pad;
    } else {
      right = W - size.width() - 2 * pad;
      x = right + pad;
    }
    chart->setGeometry(QRectF(left, top, right - left, std::max(40.0, bottom - top)));
    LayOut(chart);
    const double plotTop = chart->mapToScene(chart->plotArea().topLeft()).y();
    const double y = std::max(top, std::min(plotTop, bottom - size.height()));
    aapcItem->setPos(x, y);
    FrameLegend(scene, aapcItem->sceneBoundingRect(), pad / 2);
  }

  SeparateOriginLabels(chart);
  // Point labels beside their points, moved down while they would cover
  // another text.
  std::vector<QRectF> taken;
  for (QGraphicsItem* item : scene.items())
    if (dynamic_cast<QGraphicsTextItem*>(item) || dynamic_cast<QGraphicsSimpleTextItem*>(item))
      taken.push_back(item->sceneBoundingRect());
  for (auto& [xy, s] : added) {
    for (const knChartPoint& p : s->points) {
      if (p.label.empty()) continue;
      const QPointF at = chart->mapToScene(chart->mapToPosition(QPointF(p.x, p.y), xy));
      QGraphicsSimpleTextItem* label = scene.addSimpleText(Text(p.label), Font(s->font));
      label->setBrush(Qt::black);
      label->setZValue(3);
      QRectF box(at + QPointF(4, -label->boundingRect().height() - 2), label->boundingRect().size());
      if (box.right() > right) box.moveRight(at.x() - 4);
      for (int tries = 0; tries < 40; ++tries) {
        const bool hit = std::any_of(taken.begin(), taken.end(), [&](const QRectF& r) { return r.intersects(box); });
        if (!hit) break;
        box.translate(0, box.height() / 2 + 1);
      }
      label->setPos(box.topLeft());
      taken.push_back(box);
    }
  }
  return out;
}

QImage knChartRenderer::Render(const Scene& s) {
  QImage image(s.width, s.height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  s.scene->render(&painter, QRectF(0, 0, s.width, s.height), QRectF(0, 0, s.width, s.height));
  painter.end();
  return image;
}

// The renderer's entry: the program's chart module exports it, tests and
// tools that link this folder find it in their own image.
extern "C" __attribute__((visibility("default"))) const knChartBackend* knChartBackendEntry() {
  static const knChartBackend backend{[](const knChart& chart) {
    return knChartRenderer::Render(knChartRenderer::Build(chart));
  }};
  return &backend;
}
