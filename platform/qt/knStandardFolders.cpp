/*
 * Resolves the two per-user folders on each call: a non-empty environment variable is returned
 * exactly as given, otherwise the path is built from Qt's generic location, and nothing is created
 * on disk.
 */
#include "platform/qt/knStandardFolders.h"

#include <QStandardPaths>
#include <QString>

#include <cstdlib>

namespace {

std::string Folder(const char* variable, QStandardPaths::StandardLocation location) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] != '\0') return value;
  return (QStandardPaths::writableLocation(location) + QStringLiteral("/Trendknot")).toStdString();
}

}  // namespace

std::string knConfigFolder() { return Folder("TRENDKNOT_CONFIG_DIR", QStandardPaths::GenericConfigLocation); }

std::string knUserDataFolder() { return Folder("TRENDKNOT_DATA_DIR", QStandardPaths::GenericDataLocation); }
