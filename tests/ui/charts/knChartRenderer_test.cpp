/*
 * Draws charts off screen and checks the pixels, text boxes and saved files that come out. A
 * fixture opens a session with known rates, GenerateGraph turns it into a knChart, Build lays that
 * chart out as a Qt graphics scene, and Render paints the scene to an image. MapToPosition links
 * data to pixels, so a test can ask which colour stands at a given year and rate. Tests without
 * the fixture fill a knChart by hand and start at Build. Display options act while the chart is
 * generated, so the tests set them before that step.
 */
#include "ui/knChartRenderer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QChart>
#include <QImageReader>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <QPixmap>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/knGraphFiles.h"
#include "display/knOutputGraphManager.h"
#include "session/GraphDisplayOptions.h"
#include "support/knGraphFixture.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

using GDO = GraphDisplayOptions;
const int kNoSlots[6] = {-1, -1, -1, -1, -1, -1};
const std::string kNoNames[6];

// One trendknot at 2000 over 1990..2010: observed y = fitted +- 0.4, fitted
// 10 + (x - 1990) up to 2000, then 20 - 0.5 (x - 2000).
double Fitted(double x) { return x <= 2000 ? 10 + (x - 1990) : 20 - 0.5 * (x - 2000); }
// The parity of the year sets the sign, so the points zigzag round the line: 1991 gives 11 - 0.4 =
// 10.6 and 2004 gives 18 + 0.4 = 18.4.
double Observed(double x) { return Fitted(x) + (static_cast<int>(x) % 2 == 0 ? 0.4 : -0.4); }

// Holds one cohort, "Sample", whose rates come from Observed and Fitted, so a test can work out
// where a point or a line must appear without reading it back from the chart.
class knChartRendererTest : public tktest::GraphOutputTest {
 protected:
  void SetUp() override {
    tktest::GraphOutputTest::SetUp();
    std::vector<std::vector<double>> rows;
    for (int x = 1990; x <= 2010; ++x) rows.push_back({double(x), Observed(x), Fitted(x), 0.1});
    knSession s = Session(2);
    s.SetBool(knSession::NV_LOG_MODEL, true);
    // This model splits at 2000, so its two segments share that year. Together with the observed
    // points they give the three series that the tests index and count.
    knTable one = tktest::GraphModel(rows, {2000}, {{1990, 2000, 6.9, 5, 8}, {2000, 2010, -2.7, -4, -1}});
    one.AddAAPC(1990, 2010, 2.1, 1.5, 2.7, true, 3.0, 0.001);
    Open(s, {tktest::GraphRecord({tktest::GraphModel(rows, {}, {{1990, 2010, 0.5, 0.1, 0.9}}), one}, 1, "Sample")});
    GDO& o = handler_->GetGraphDisplayOptions();
    o.SetRegInt(GDO::GR_LINE_WIDTH, 3);
    o.SetRegInt(GDO::GR_SYMBOL, 2);  // circles
    o.SetRegInt(GDO::GR_SYMBOL_SIZE, 8);
    o.SetRegBool(GDO::GR_TRENDKNOT_LABELS, true);
    o.SetRegBool(GDO::GR_SHOW_AAPC_LEGEND, true);
    // Without ranges the AAPC legend text ends right after the value and its star, which the first
    // test counts on.
    o.SetRegBool(GDO::GR_SHOW_AAPC_RANGES, false);
    // With the palette the segments come out blue and dark green and the points dark red, the
    // three colours the pixel checks look for.
    o.SetRegInt(GDO::GR_COLOR, GDO::COLOR_PALETTE);
  }

  // Follows a fixed order: the manager gets the chart and the handler, then creates the base
  // graph, then fills in the data. The manager holds a pointer to the local chart, so it must not
  // outlive this call; the finished chart is returned by value.
  knChart Draw(int w = 1024, int h = 768) {
    knChart chart;
    chart.width = w;
    chart.height = h;
    knOutputGraphManager m;
    m.SetGraph(&chart);
    m.SetCalcHandler(handler_.get());
    m.CreateBaseGraph();
    m.GenerateGraph(false, 0, 1, 0, -1, 1, kNoSlots, kNoNames, "Sample", true);
    return chart;
  }

  // Some pixel within tol of p matches.
  static bool Near(const QImage& img, QPointF p, int tol, bool (*match)(QColor)) {
    // Scans a square of 2 * tol + 1 pixels a side, 25 pixels for a tol of 2, which absorbs
    // rounding and smoothed edges.
    for (int dy = -tol; dy <= tol; ++dy)
      for (int dx = -tol; dx <= tol; ++dx) {
        const int x = static_cast<int>(std::lround(p.x())) + dx, y = static_cast<int>(std::lround(p.y())) + dy;
        // The bounds are tested before the colour, because a point near the edge would otherwise
        // ask for a pixel outside the image.
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && match(img.pixelColor(x, y))) return true;
      }
    return false;
  }
};

// Visible texts of the scene that Qt cut short ("19...").
std::vector<std::string> CutTexts(const knChartRenderer::Scene& scene) {
  std::vector<std::string> cut;
  // Checks both Qt text classes, and both ways to write an ellipsis: three dots or the single
  // character U+2026. Other items leave the text empty and so never match.
  for (QGraphicsItem* item : scene.scene->items()) {
    if (!item->isVisible()) continue;
    QString text;
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
    if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = t->text();
    if (text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026))) cut.push_back(text.toStdString());
  }
  return cut;
}

// Limits instead of exact values let blended edge pixels pass. White fails because its red is 255.
bool IsBlue(QColor c) { return c.blue() > 180 && c.red() < 90 && c.green() < 90; }
// Dark green is 0xFF006400, so its green is 100 and the limit of 70 leaves room for blending.
bool IsDarkGreen(QColor c) { return c.green() > 70 && c.red() < 60 && c.blue() < 60; }
// A dark red such as 0xFF8B0000 has a red of 139, above the limit of 100.
bool IsDarkRed(QColor c) { return c.red() > 100 && c.green() < 50 && c.blue() < 50; }

// The fitted segments are drawn at their predicted values and the observed
// markers at their points.
TEST_F(knChartRendererTest, DrawsTheFitAndThePointsWhereTheyBelong) {
  const knChart chart = Draw();
  // Series 0 holds the observed points, 1 the segment up to 2000 and 2 the one after it. The
  // series numbers given to MapToPosition below rely on this order.
  ASSERT_EQ(chart.series[1].color, 0xFF0000FFu);  // Blue
  ASSERT_EQ(chart.FindLegend("LegendAAPC")->items.size(), 1u);
  const std::string aapc = chart.FindLegend("LegendAAPC")->items[0];
  // The match has to start 8 characters before the end: six for " = 2.1", one more digit and the
  // star. A range after the value would move it and fail the check.
  EXPECT_EQ(aapc.find(" = 2.1"), aapc.size() - 8) << aapc;
  EXPECT_EQ(aapc.back(), '*');
  ASSERT_EQ(chart.series[2].color, 0xFF006400u);  // DarkGreen
  const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
  const QImage img = knChartRenderer::Render(scene);
  // Scene positions serve as pixel positions below, which needs the image to have exactly the
  // chart's size.
  ASSERT_EQ(img.size(), QSize(1024, 768));
  if (const char* dir = std::getenv("TK_SCREENSHOT_DIR")) img.save(QString(dir) + "/renderer_one_knot.png");
  // Half years lie between two yearly markers, so the line is not covered there. At 1992.5 the
  // fitted value is 12.5.
  for (double x : {1992.5, 1996.5}) {
    const QPointF p = scene.MapToPosition(x, Fitted(x), 1);
    EXPECT_TRUE(Near(img, p, 2, IsBlue)) << x << " at " << p.x() << "," << p.y();
  }
  // On the falling segment the value is 20 - 0.5 * 5.5 = 17.25.
  const QPointF p = scene.MapToPosition(2005.5, Fitted(2005.5), 2);
  EXPECT_TRUE(Near(img, p, 2, IsDarkGreen)) << p.x() << "," << p.y();
  // Far from the line there is no line colour.
  const QPointF off = scene.MapToPosition(1996.5, Fitted(1996.5) + 5, 1);
  // The probe sits at 16.5 + 5 = 21.5. This check keeps the ones above meaningful: an image that
  // was blue everywhere would pass them but fail here.
  EXPECT_FALSE(Near(img, off, 2, IsBlue));
  // The years cover both segments, with one marker above the line (2004) and two below it (1991
  // and 2009).
  for (double x : {1991.0, 2004.0, 2009.0}) {
    const QPointF m = scene.MapToPosition(x, Observed(x), 0);
    EXPECT_TRUE(Near(img, m, 2, IsDarkRed)) << x;
  }
}

// No text covers another: titles, footnotes, legends, axis labels, the
// trendknot label and the AAPC legend.
TEST_F(knChartRendererTest, NoTextOverlapsAnother) {
  // All three sizes are 4:3, and 640 by 480 leaves the texts the least room.
  for (QSize size : {QSize(1024, 768), QSize(2000, 1500), QSize(640, 480)}) {
    const knChartRenderer::Scene scene = knChartRenderer::Build(Draw(size.width(), size.height()));
    EXPECT_EQ(CutTexts(scene), std::vector<std::string>()) << size.width();
    const std::vector<QRectF> boxes = scene.TextBoxes();
    // Without a minimum count, an empty list would pass the pair check below.
    ASSERT_GE(boxes.size(), 8u);
    // Starting j after i compares each pair once and never a box with itself. Boxes that merely
    // touch do not count as intersecting.
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(boxes[i].intersects(boxes[j]))
            << size.width() << ": " << boxes[i].x() << "," << boxes[i].y() << " " << boxes[i].width() << "x"
            << boxes[i].height() << " and " << boxes[j].x() << "," << boxes[j].y() << " " << boxes[j].width() << "x"
            << boxes[j].height();
  }
}

// A high-resolution export (fonts scaled to the size): no text overlaps
// another, the axes' first labels included, and every text keeps a margin
// from the image's edges.
TEST_F(knChartRendererTest, HighResolutionTextsKeepApartAndInside) {
  for (QSize size : {QSize(3000, 2000), QSize(2100, 1500)}) {
    SCOPED_TRACE(size.width());
    // The copy is made from a finished 1024 by 768 chart, so the test covers the scaling of fonts
    // and not a chart generated at the large size.
    const knChart chart = knOutputGraphManager::ResizedCopy(Draw(1024, 768), size.width(), size.height(),
                                                            handler_->GetGraphDisplayOptions());
    const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
    const std::vector<QRectF> boxes = scene.TextBoxes();
    ASSERT_GE(boxes.size(), 8u);
    // The margin grows with the picture: 15 pixels at a width of 3000 and 10.5 at 2100.
    const double margin = size.width() / 200.0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_GE(boxes[i].left(), margin) << boxes[i].x() << "," << boxes[i].y();
      EXPECT_LE(boxes[i].right(), size.width() - margin) << boxes[i].x() << "," << boxes[i].y();
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(boxes[i].intersects(boxes[j]))
            << boxes[i].x() << "," << boxes[i].y() << " " << boxes[i].width() << "x" << boxes[i].height() << " and "
            << boxes[j].x() << "," << boxes[j].y() << " " << boxes[j].width() << "x" << boxes[j].height();
    }
    knChartRenderer::Render(scene).save(tktest::ScreenshotPath("chart_high_" + std::to_string(size.width())));
  }
}

// The series legend and the AAPC legend each stand in a black frame, the
// AAPC legend's under the series legend's, both inside the picture; for
// every docking place.
TEST_F(knChartRendererTest, LegendsAreFramedAndTheAAPCLegendStandsUnderTheSeriesLegend) {
  for (int docking : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(docking);
    knChart chart = Draw(1024, 768);
    // The docking is changed on the finished chart, so it is Build alone that has to place the
    // legends anew.
    chart.Legend("Legend1").docking = docking;
    const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
    std::vector<QRectF> frames;
    // Both legends are expected outside the QChart item, so rectangles inside it are skipped. The
    // black pen and white fill tell the frames from other rectangles.
    for (QGraphicsItem* item : scene.scene->items())
      if (auto* r = dynamic_cast<QGraphicsRectItem*>(item); r != nullptr && !scene.chart->isAncestorOf(item) &&
                                                            r->pen().color() == Qt::black &&
                                                            r->brush().color() == Qt::white)
        frames.push_back(r->sceneBoundingRect());
    // Both entries are read below, so a wrong count has to stop the test here.
    ASSERT_EQ(frames.size(), 2u);
    // The scene lists its items by stacking order, not by position. Sorting by the top edge makes
    // index 0 the upper frame.
    std::sort(frames.begin(), frames.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    EXPECT_GT(frames[1].top(), frames[0].bottom());
    for (const QRectF& f : frames) EXPECT_TRUE(QRectF(0, 0, 1024, 768).contains(f)) << f.x() << "," << f.y();
    if (docking == 2) tktest::SaveScreenshot(QPixmap::fromImage(knChartRenderer::Render(scene)), "chart_legend_top");
  }
}

// A series legend docked at the top or bottom of a small graph keeps every
// entry whole, in as many rows as it needs, with the AAPC legend under it;
// nothing overlaps.
TEST_F(knChartRendererTest, TopAndBottomLegendsWrapTheirEntries) {
  GDO& o = handler_->GetGraphDisplayOptions();
  // Ranges lengthen the segment entries, so that the three entries do not fit in one row of a
  // chart 480 pixels wide.
  o.SetRegBool(GDO::GR_SHOW_APC_RANGES, true);
  for (int location : {GDO::LEGEND_TOP, GDO::LEGEND_BOTTOM}) {
    // The location takes effect while the chart is generated, so it has to be set before Draw.
    o.SetRegInt(GDO::GR_LEGEND_LOCATION, location);
    const knChart chart = Draw(480, 360);
    const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
    std::vector<QGraphicsSimpleTextItem*> entries;
    // Legend entries are recognised as simple text items with a parent item. The count check below
    // would notice if anything else were picked up.
    for (QGraphicsItem* item : scene.scene->items())
      if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && t->parentItem()) entries.push_back(t);
    std::vector<std::string> shown;
    // A series is expected in the legend when it is enabled, marked for it and has points. Here
    // that is the observed series and the two segments.
    for (const knChartSeries& s : chart.series)
      if (s.enabled && s.inLegend && !s.points.empty()) shown.push_back(s.legendText);
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(entries.size(), shown.size()) << location;
    std::vector<double> rows;
    for (const std::string& text : shown) {
      // The whole text is compared, so an entry that was shortened or broken over lines is not
      // found.
      const auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](QGraphicsSimpleTextItem* t) { return t->text().toStdString() == text; });
      ASSERT_NE(it, entries.end()) << text;
      rows.push_back((*it)->sceneBoundingRect().top());
    }
    std::sort(rows.begin(), rows.end());
    // After sorting, a difference between the first and last top edge means at least two rows.
    EXPECT_GT(rows.back(), rows.front()) << "one row at " << location;  // wrapped
    // Qt's own legend must stay hidden, or the entries would be shown a second time.
    EXPECT_FALSE(scene.chart->legend()->isVisible());
    // Entries beside the plot, the AAPC legend under them.
    const QRectF plot = scene.chart->mapRectToScene(scene.chart->plotArea());
    // This value remains if no AAPC text is found, and the comparison with the rows then fails.
    double aapcTop = -1;
    for (QGraphicsItem* item : scene.scene->items())
      if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && t->toPlainText().contains("AAPC ="))
        aapcTop = t->sceneBoundingRect().top();
    EXPECT_GT(aapcTop, rows.back()) << location;
    // Above the plot the AAPC legend is the lowest part, so its top edge being above the plot
    // places the rows there too. Below the plot the first row is the highest part and is tested
    // instead.
    if (location == GDO::LEGEND_TOP) {
      EXPECT_LT(aapcTop, plot.top());
    } else {
      EXPECT_GT(rows.front(), plot.bottom());
    }
    // Axis labels too small to fit between their ticks are spaced out, not cut.
    EXPECT_EQ(CutTexts(scene), std::vector<std::string>()) << location;
    const std::vector<QRectF> boxes = scene.TextBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << location;
    if (const char* dir = std::getenv("TK_SCREENSHOT_DIR"))
      knChartRenderer::Render(scene).save(QString(dir) + "/renderer_legend_" + QString::number(location) + ".png");
  }
}

// A long legend text beside the plot is wrapped, not cut, and stays inside
// the picture; a legend at a place of the plot sits there.
TEST(knChartRendererLegends, ColumnLegendsWrapLongTextsAndKeepTheirPlace) {
  // The chart is filled by hand, so the layout is tested without a session or display options.
  knChart chart;
  chart.width = 640;
  chart.height = 480;
  knChartSeries obs;
  obs.isLine = false;
  obs.marker = knMarker::Star6;
  obs.legendText = "Female \\ South Region of the Country - 1 Trendknot (final selected model)";
  knChartSeries line;
  line.legendText = "1990.0-2022.0 APC = 1.01*";
  for (int x = 1990; x <= 2022; ++x) {
    // The remainder keeps the values between 10 and 12, inside the axis range of 9 to 13: 1990
    // gives 11 and 1992 gives 10.
    obs.points.push_back({double(x), 10.0 + x % 3, "", false, 0});
    line.points.push_back({double(x), 11.0, "", false, 0});
  }
  chart.series = {obs, line};
  chart.axisX.minimum = 1989;
  chart.axisX.maximum = 2023;
  chart.axisY.minimum = 9;
  chart.axisY.maximum = 13;
  knChartLegend& legend = chart.Legend("Legend1");
  // As the checks below show, 0 places the legend right of the plot, 1 left of it and 4 inside it.
  for (int docking : {0, 1, 4}) {
    legend.docking = docking;
    legend.x = 50;
    // For docking 4 this is a percentage of the plot's height: 10 puts the text a tenth of the
    // height below the plot's top edge.
    legend.y = 10;
    const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
    if (const char* dir = std::getenv("TK_SCREENSHOT_DIR"))
      knChartRenderer::Render(scene).save(QString(dir) + "/renderer_column_legend_" + QString::number(docking) +
                                          ".png");
    EXPECT_EQ(CutTexts(scene), std::vector<std::string>()) << docking;
    QGraphicsSimpleTextItem* entry = nullptr;
    for (QGraphicsItem* item : scene.scene->items())
      if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && t->text().startsWith("Female"))
        entry = t;
    ASSERT_NE(entry, nullptr) << docking;
    EXPECT_TRUE(entry->text().contains('\n')) << docking;
    // Turning each line break back into a blank must restore the text, so wrapping may only
    // replace blanks and must not drop or split anything.
    EXPECT_EQ(QString(entry->text()).replace('\n', ' ').toStdString(), obs.legendText);
    const QRectF box = entry->sceneBoundingRect();
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), 640);
    const QRectF plot = scene.chart->mapRectToScene(scene.chart->plotArea());
    if (docking == 0) {
      EXPECT_GT(box.left(), plot.right());
    } else if (docking == 1) {
      EXPECT_LT(box.right(), plot.left());
    } else {
      EXPECT_TRUE(plot.contains(box.topLeft()));
      EXPECT_NEAR(box.top(), plot.top() + plot.height() * 0.1, 2);
    }
    const std::vector<QRectF> boxes = scene.TextBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << docking;
  }
}

// Rates below 1 on a logarithmic axis: every point is drawn inside the plot
// (the axis used to start at 1 or above).
TEST_F(knChartRendererTest, LogAxisShowsRatesBelowOne) {
  std::vector<std::vector<double>> rows;
  for (int x = 1990; x <= 2010; ++x) {
    // The fitted rates run from 0.02 in 1990 to about 0.148 in 2010. The observed ones lie 5
    // percent above in odd years and below in even years, so the smallest is 0.019.
    const double y = 0.02 * std::exp(0.1 * (x - 1990));
    rows.push_back({double(x), y * (x % 2 ? 1.05 : 0.95), y, 0.01});
  }
  Open(Session(0), {tktest::GraphRecord({tktest::GraphModel(rows, {}, {{1990, 2010, 10.5, 9, 12}})}, 0, "Low")});
  GDO& o = handler_->GetGraphDisplayOptions();
  o.SetBool(GDO::GO_LOG_Y_AXIS, true);
  o.SetInt(GDO::GO_Y_PRECISION, 3);
  o.SetRegInt(GDO::GR_SYMBOL, 2);
  o.SetRegInt(GDO::GR_SYMBOL_SIZE, 8);
  knChart chart;
  chart.width = 800;
  chart.height = 600;
  // These are the steps of Draw, written out because the cohort name and some other arguments
  // differ.
  knOutputGraphManager m;
  m.SetGraph(&chart);
  m.SetCalcHandler(handler_.get());
  m.CreateBaseGraph();
  m.GenerateGraph(false, 0, 1, 0, -1, 0, kNoSlots, kNoNames, "Low", false);
  ASSERT_TRUE(chart.axisY.log);
  // The axis starts at the power of ten below the smallest rate, 0.019.
  EXPECT_DOUBLE_EQ(chart.axisY.minimum, 0.01);
  const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
  const QImage img = knChartRenderer::Render(scene);
  if (const char* dir = std::getenv("TK_SCREENSHOT_DIR")) img.save(QString(dir) + "/renderer_log_axis.png");
  const QRectF plot = scene.chart->mapRectToScene(scene.chart->plotArea());
  for (const auto& r : rows) {
    const QPointF p = scene.MapToPosition(r[0], r[1], 0);
    // The plot is widened by one pixel on each side, so rounding at its border does not fail the
    // check.
    EXPECT_TRUE(plot.adjusted(-1, -1, 1, 1).contains(p)) << r[0];
    EXPECT_TRUE(Near(img, p, 2, IsDarkRed)) << r[0];
  }
}

// Adds nothing to the fixture; it gives the file tests a suite name of their own.
class knChartRendererFiles : public knChartRendererTest {};

// Each type has its magic bytes and the chart's pixel size; another ending
// is refused with the message and writes nothing.
TEST_F(knChartRendererFiles, WritesEachImageTypeAndRefusesOthers) {
  const knChart chart = Draw(800, 600);
  const struct {
    const char* name;
    // Left empty for TIFF, which can start with either of two byte orders and is tested
    // separately.
    std::string magic;
  } types[] = {{"g.bmp", "BM"}, {"g.jpg", "\xFF\xD8\xFF"}, {"g.png", "\x89PNG"}, {"g.tiff", ""}};
  for (const auto& t : types) {
    tktest::knScriptedPrompter prompter;
    const std::string path = PathOf(t.name);
    ASSERT_TRUE(knChartRenderer::SaveGraph(path, chart, prompter)) << t.name;
    const std::string bytes = tktest::ReadFileBytes(path);
    if (!t.magic.empty()) {
      EXPECT_EQ(bytes.substr(0, t.magic.size()), t.magic) << t.name;
    } else {
      const std::string m = bytes.substr(0, 4);
      // The length is given explicitly because the signature contains a zero byte, where a plain C
      // string would end.
      EXPECT_TRUE(m == std::string("II*\0", 4) || m == std::string("MM\0*", 4)) << t.name;
    }
    // The size is read back from the written file, not taken from the chart.
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.size(), QSize(800, 600)) << t.name;
  }
  tktest::knScriptedPrompter prompter;
  // The refusal is shown as a message, so its answer has to be queued before SaveGraph is called.
  prompter.AnswerMessage(knAnswer::Ok);
  const std::string gif = PathOf("g.gif");
  EXPECT_FALSE(knChartRenderer::SaveGraph(gif, chart, prompter));
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "Invalid graph file type: " + gif + "!");
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Error");
  EXPECT_FALSE(std::filesystem::exists(gif));

  // A per-cohort name keeps its ".tiff" ending and is written as TIFF.
  const std::string cohort = knGraphFiles::GetCohortGraphFileName(PathOf("run.Graph.tiff"), "Male / 50+");
  // The expected ending has 13 characters. The blanks and the slash in "Male / 50+" have become a
  // single dot.
  EXPECT_EQ(cohort.substr(cohort.size() - 13), "Male.50+.tiff");
  tktest::knScriptedPrompter quiet;
  ASSERT_TRUE(knChartRenderer::SaveGraph(cohort, chart, quiet));
  EXPECT_EQ(tktest::ReadFileBytes(cohort).substr(0, 2), "II");
}

TEST(knChartRendererFormats, LabelFormats) {
  // A letter F with a digit becomes a printf format with that many decimals, and an empty format
  // falls back to %g.
  EXPECT_EQ(knChartRenderer::LabelFormat("F0").toStdString(), "%.0f");
  EXPECT_EQ(knChartRenderer::LabelFormat("F3").toStdString(), "%.3f");
  EXPECT_EQ(knChartRenderer::LabelFormat("").toStdString(), "%g");
}

// Every marker shape draws something at its point.
TEST(knChartRendererMarkers, EveryMarkerIsDrawn) {
  // Walks the enum by number, so a new shape is covered only if its value lies between Square and
  // Star10.
  for (int m = static_cast<int>(knMarker::Square); m <= static_cast<int>(knMarker::Star10); ++m) {
    knChart c;
    c.width = 300;
    c.height = 300;
    c.axisX.minimum = 0;
    c.axisX.maximum = 10;
    c.axisY.minimum = 0;
    c.axisY.maximum = 10;
    knChartSeries s;
    s.isLine = false;
    s.marker = static_cast<knMarker>(m);
    s.markerSize = 12;
    s.color = s.markerColor = 0xFF8B0000;
    s.points.push_back({5, 5, "", false, 0});
    c.series.push_back(s);
    const knChartRenderer::Scene scene = knChartRenderer::Build(c);
    const QImage img = knChartRenderer::Render(scene);
    // The point is in the middle of both axes, far from the image's edges, so the pixels around it
    // can be read without a bounds test. Each shape has to show its colour within 2 pixels of this
    // centre.
    const QPointF p = scene.MapToPosition(5, 5, 0);
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy)
      for (int dx = -2; dx <= 2 && !found; ++dx) found = IsDarkRed(img.pixelColor(int(p.x()) + dx, int(p.y()) + dy));
    EXPECT_TRUE(found) << "marker " << m;
  }
}

}  // namespace
