#pragma once
// The program's folders on the desktop: Settings.ini's folder under the XDG
// config location and the user data folder under the XDG data location
// (QStandardPaths), each "Trendknot". $TRENDKNOT_CONFIG_DIR and
// $TRENDKNOT_DATA_DIR, when set, name the folders instead (tests).
// The program hands both to knRegistry::SetFolders at start-up.

#include <string>

std::string knConfigFolder();
std::string knUserDataFolder();
