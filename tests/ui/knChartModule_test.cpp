// The widgets draw charts through the chart module of the build tree, as the
// program does: this test links no scene code of its own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>
#include <utility>

#include "core/KnDebugSink.h"
#include "display/knChart.h"
#include "ui/knChartRenderer.h"

namespace {

TEST(knChartModule, TheFirstGraphOpensTheModuleAndDrawsTheChart) {
  std::string log;
  // The capture holds a reference to log, so it has to be cleared before log goes out of scope.
  KnDebugSinkSetCapture([&](const std::string& text) { log += text; });
  knChart chart;
  chart.width = 420;
  chart.height = 300;
  chart.Title("Title1").text = "Rates";
  // Fixed limits keep all three points inside the axes, whatever automatic scaling would choose.
  chart.axisX.autoMin = chart.axisX.autoMax = chart.axisY.autoMin = chart.axisY.autoMax = false;
  chart.axisX.minimum = 1985;
  chart.axisX.maximum = 2015;
  chart.axisY.minimum = 0;
  chart.axisY.maximum = 4;
  knChartSeries line;
  line.color = 0xFFFF0000;
  line.lineWidth = 3.0;
  for (const auto& [x, y] : {std::pair{1990.0, 1.0}, {2000.0, 3.0}, {2010.0, 2.0}}) {
    knChartPoint point;
    point.x = x;
    point.y = y;
    line.points.push_back(point);
  }
  chart.series.push_back(line);
  const QImage image = knChartRenderer::Render(chart);
  // The second render shows that the module is opened once, as log must still hold a single line,
  // and that the same chart gives the same pixels.
  const QImage again = knChartRenderer::Render(chart);
  KnDebugSinkSetCapture({});

  EXPECT_EQ(log, "Chart module opened: " TK_BUILD_MODULE_DIR "/trendknot-charts.so\n");  // once
  ASSERT_EQ(image.width(), 420);
  ASSERT_EQ(image.height(), 300);
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Counts nearly pure red only: an edge pixel blended halfway with white, about (255, 128,
      // 128), fails the green and blue limits.
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
    }
  EXPECT_GT(red, 100) << "the fitted line is drawn";
  EXPECT_EQ(image, again);
}

}  // namespace
