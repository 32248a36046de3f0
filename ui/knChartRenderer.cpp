#include "ui/knChartRenderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>

#include <cstring>
#include <mutex>

#include "core/KnIO_FileTools.h"
#include "display/knGraphFiles.h"
#include "platform/knPrompter.h"
#include "platform/qt/knModules.h"

// Defined when the scene code is linked in (tests, tools); the program has
// none and opens its chart module.
extern "C" const knChartBackend* knChartBackendEntry() __attribute__((weak));

namespace {

constexpr const char* kModuleFile = "trendknot-charts.so";

struct Backend {
  const knChartBackend* backend = nullptr;
  std::string error;
};

const Backend& GetBackend() {
  static Backend found;
  static std::once_flag once;
  std::call_once(once, [] {
    if (knChartBackendEntry != nullptr) {
      found.backend = knChartBackendEntry();
      return;
    }
    void* entry = knOpenModule(knModuleCandidates(kModuleFile), "knChartBackendEntry", "Chart", found.error);
    if (entry != nullptr) found.backend = reinterpret_cast<const knChartBackend* (*)()>(entry)();
  });
  return found;
}

// The chart's place, white, with the reason it could not be drawn.
QImage ErrorImage(const knChart& chart, const std::string& error) {
  QImage image(std::max(chart.width, 1), std::max(chart.height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.drawText(image.rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(error));
  return image;
}

}  // namespace

QImage knChartRenderer::Render(const knChart& chart) {
  const Backend& b = GetBackend();
  return b.backend != nullptr ? b.backend->render(chart) : ErrorImage(chart, b.error);
}

std::string knChartRenderer::WriteImage(const std::string& fileName, const QImage& image) {
  using knGraphFiles::ImageType;
  QByteArray format;
  switch (knGraphFiles::GetImageType(fileName)) {
    case ImageType::Bmp: format = "bmp"; break;
    case ImageType::Jpg: format = "jpeg"; break;
    case ImageType::Png: format = "png"; break;
    case ImageType::Tiff: format = "tiff"; break;
    case ImageType::Invalid: return knGraphFiles::InvalidTypeMessage(fileName);
  }
  // The image is encoded in memory and saved whole by the core save
  // routine: a full device leaves the old file, not a cut image, and the
  // message names the system's reason.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (format == "jpeg") writer.setQuality(95);
  const QImage out = format == "jpeg" || format == "bmp" ? image.convertToFormat(QImage::Format_RGB32) : image;
  if (!writer.write(out))
    return "The graph file " + fileName + " could not be written: " + writer.errorString().toStdString();
  const int error = KnIO_SaveFile(fileName.c_str(), bytes.constData(), static_cast<size_t>(bytes.size()), false);
  if (error != 0) return "The graph file " + fileName + " could not be written: " + std::strerror(error);
  return std::string();
}

bool knChartRenderer::SaveGraph(const std::string& fileName, const knChart& chart, knPrompter& prompter) {
  if (knGraphFiles::GetImageType(fileName) == knGraphFiles::ImageType::Invalid) {
    prompter.Message(knGraphFiles::InvalidTypeMessage(fileName), "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
  const std::string error = WriteImage(fileName, Render(chart));
  if (!error.empty()) {
    prompter.Message(error, "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
  return true;
}
