#pragma once
// knChartRenderer: turns a chart description (display/knChart.h) into a Qt
// Charts scene and renders it off screen. The plot is a QChart with
// QScatterSeries (observed points), QLineSeries (fitted segments), and
// QValueAxis / QLogValueAxis / QCategoryAxis (custom X labels); the title,
// the footnotes, the AAPC legend, a series legend docked at the top or
// bottom (entries in rows wrapped to the width) and the per-point labels are
// scene items around and over it. Markers that Qt Charts lacks (the cross and the 4-,
// 6- and 10-point stars) are light-marker images. Label formats "F<n>" are
// "%.<n>f".
// A render needs a QApplication (the offscreen platform is enough).
// Thread safety: the GUI thread only.
//
// The scene (Build, Render of a scene, Scene) is in ui/charts, the only code
// on the Qt Charts library; the rest of the program renders charts through
// Render(chart), which uses that code when it is linked in and otherwise the
// program's chart module (trendknot-charts.so), opened on the first graph so
// that no start pays for Qt Charts. A module that cannot be opened gives an
// image that says so.

#include <QImage>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/knChart.h"

class QChart;
class QGraphicsScene;
class knPrompter;

class knChartRenderer {
 public:
  // One rendering: the scene (owning the chart) laid out at the chart's
  // width and height.
  struct Scene {
    Scene();
    ~Scene();
    Scene(Scene&&) noexcept;
    Scene& operator=(Scene&&) noexcept;
    std::unique_ptr<QGraphicsScene> scene;
    QChart* chart = nullptr;  // owned by the scene
    int width = 0;
    int height = 0;
    // Scene position of a value of the given series.
    QPointF MapToPosition(double x, double y, int iSeries) const;
    // Visible non-empty text items of the scene, in scene coordinates.
    std::vector<QRectF> TextBoxes() const;
  };

  static Scene Build(const knChart& chart);
  // The chart at its width and height on white.
  static QImage Render(const knChart& chart);
  static QImage Render(const Scene& scene);

  // Qt's printf form of a label format: "F<n>" -> "%.<n>f", "#,##0.00#" ->
  // "%.3g" style; empty -> "%g".
  static QString LabelFormat(const std::string& format) {
    if (format.size() >= 2 && (format[0] == 'F' || format[0] == 'f')) {
      const int n = std::atoi(format.c_str() + 1);
      return QStringLiteral("%.%1f").arg(std::clamp(n, 0, 15));
    }
    if (format == "#,##0.00#") return QStringLiteral("%.3f");
    return QStringLiteral("%g");
  }

  // Writes the chart as an image file, the format by the name's ending
  // (bmp, jpg, png, tiff). Another ending shows "Invalid graph file type:
  // <name>!" (caption "Error") and writes nothing; a file that cannot be
  // written shows the system's reason ("No space left on device") and
  // leaves the older file as it was. True when the file was written.
  static bool SaveGraph(const std::string& fileName, const knChart& chart, knPrompter& prompter);
  // The same without questions: the error text, empty on success.
  static std::string WriteImage(const std::string& fileName, const QImage& image);
};

// What the scene code (ui/charts) gives through its entry point
// knChartBackendEntry: the chart rendered at its size.
struct knChartBackend {
  QImage (*render)(const knChart& chart);
};
