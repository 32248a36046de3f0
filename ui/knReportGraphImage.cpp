/*
 * Renders a chart to an image and encodes it as PNG in memory, with no temporary file.
 */
#include "ui/knReportGraphImage.h"

#include <QBuffer>
#include <QImage>

#include "core/KnException.h"
#include "ui/knChartRenderer.h"

namespace knReportGraphImage {

ReportFeeds::Bytes Png(const knChart& chart) {
  const QImage image = knChartRenderer::Render(chart);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed encoding raises an exception, so the caller does not receive empty bytes.
  if (!image.save(&buffer, "PNG"))
    KnException::Generate("The graph could not be drawn as a PNG picture.", "knReportGraphImage");
  return ReportFeeds::Bytes(bytes.begin(), bytes.end());
}

}  // namespace knReportGraphImage
