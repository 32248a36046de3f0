#include "report/knReportPdfFile.h"

#include <QPdfWriter>
#include <QSaveFile>
#include <QString>

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

const char* const kClass = "knReportPdfFile";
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
                          // QSaveFile writes beside the target and renames on commit;
                          // leaving without a commit removes the temporary file.
                          QSaveFile file(QString::fromStdString(path));
                          if (!file.open(QIODevice::WriteOnly)) Fail(path, file.errorString());
                          int pages = 0;
                          try {
                            QPdfWriter writer(&file);
                            writer.setCreator(QStringLiteral("Trendknot"));
                            knReportLayout::ApplyPageSetup(definition, writer);
                            pages = knReportLayout::Render(definition, sources, parameters, writer, options);
                          } catch (KnException& e) {
                            // The temporary file goes with `file`; say so.
                            const std::string message = std::string(e.GetErrorMessage()) + kNoFile;
                            e.SetErrorMessageText(message.c_str());
                            throw;
                          }
                          if (file.error() != QFileDevice::NoError) Fail(path, file.errorString());
                          if (!file.commit()) Fail(path, file.errorString());
                          return pages;
                        });
}
