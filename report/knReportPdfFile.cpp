/*
 * Draws a report as a PDF in memory and passes the bytes to the file save routine only once the
 * document is complete, so a failed drawing never reaches the target path. Page setup comes first,
 * then rendering, the completeness check and the write; the page count from rendering is the
 * result.
 */
#include "report/knReportPdfFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QPdfWriter>
#include <QString>

#include <cstring>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_FileTools.h"

namespace {

const char* const kClass = "knReportPdfFile";
// Starts with a newline so that it stands on its own line after whatever reason precedes it.
const char* const kNoFile = "\nNo file was written under that name.";

[[noreturn]] void Fail(const std::string& path, const QString& reason) {
  const std::string message = "The report could not be saved as " + path + ": " + reason.toStdString() + kNoFile;
  KnException::Generate(message.c_str(), kClass);
}

}  // namespace

int knReportPdfFile::Save(const ReportDefinitions::TopDefinition& definition,
                          const ReportFeeds::ReportDataSources& sources, const knReportLayout::Parameters& parameters,
                          const std::string& path, const knReportLayout::Options& options) {
  return KnWithCallpath("Save(const TopDefinition&, const ReportDataSources&, const Parameters&, const string&, "
                        "const Options&)",
                        kClass, [&] {
                          // The pages are drawn into memory, checked whole, then
                          // saved by the core save routine (beside the target, every
                          // write checked, renamed over the name).
                          QByteArray bytes;
                          int pages = 0;
                          {
                            // The writer points to the buffer and the buffer to the byte array, so
                            // each must be declared after the one it uses. The inner scope
                            // destroys both before the bytes are examined.
                            QBuffer buffer(&bytes);
                            if (!buffer.open(QIODevice::WriteOnly)) Fail(path, buffer.errorString());
                            try {
                              QPdfWriter writer(&buffer);
                              writer.setCreator(QStringLiteral("Trendknot"));
                              knReportLayout::ApplyPageSetup(definition, writer);
                              pages = knReportLayout::Render(definition, sources, parameters, writer, options);
                            } catch (KnException& e) {
                              // Layout errors keep their own text and gain the no-file note; the
                              // bare throw passes on the same exception object.
                              const std::string message = std::string(e.GetErrorMessage()) + kNoFile;
                              e.SetErrorMessageText(message.c_str());
                              throw;
                            }
                          }
                          // A finished PDF ends with its end-of-file marker.
                          if (!bytes.right(32).contains("%%EOF"))
                            Fail(path, QStringLiteral("the PDF document is incomplete"));
                          // The result is an errno-style code, with 0 for success, which strerror
                          // turns into text.
                          const int error =
                              KnIO_SaveFile(path.c_str(), bytes.constData(), static_cast<size_t>(bytes.size()), false);
                          if (error != 0) Fail(path, QString::fromLocal8Bit(std::strerror(error)));
                          return pages;
                        });
}
