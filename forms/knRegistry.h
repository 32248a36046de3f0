#pragma once
// knRegistry: the user's preferences in one INI file, "Settings.ini": the
// default display, graph and export options, the cohort-tree filters, the
// notice switches, the recent files, the default data folder, the thread
// count, the default session settings, the tip index, the times-run counter
// and the update to skip.
//
// The program makes one object at start-up and hands it on through the
// shell context (knShellContext::Settings). Every getter reads the file (a
// copy of the last parse while the file is unchanged); every setter reads
// it, changes its keys and writes the whole file back (once, also for the
// bulk setters of the option lists), so what another instance of the
// program wrote to other keys is kept. Creating the object makes sure the
// file exists and holds every section and key, adding what an older file
// lacks; a file deleted later is made again at the next getter or setter.
//
// Where the file lives: the folder given to SetFolders (the program passes
// the XDG config location from QStandardPaths); before that, or in tests,
// $TRENDKNOT_CONFIG_DIR, else $XDG_CONFIG_HOME/Trendknot, else
// $HOME/.config/Trendknot. The default data folder written into a new file is
// the user data folder: the folder given to SetFolders, else
// $TRENDKNOT_DATA_DIR, else $XDG_DATA_HOME/Trendknot, else
// $HOME/.local/share/Trendknot.
//
// The site address of the update check, help and samples is the optional
// key "Web Site Address" of "UserData".
//
// Every key of "MRU List" and "UserData" is declared once, with its type,
// range and default, in the key table of knRegistry.cpp; the option lists
// of the other sections take their names, defaults and ranges from the
// option records (knDisplayOptionRanges for the display and graph options)
// and from the export range table there. A number read outside its range (a
// damaged or hand-edited file) gives the key's default instead. A missing
// section or key keeps its missing value.
//
// The graph options 19 to 22 have no settings key: they are not stored,
// read as 9999 (not set) and their setters store nothing.
//
// Errors: file errors of KnIniFile pass on as KnExceptions with the call
// path of the operation (class "knRegistry").
// Thread safety: user-interface thread only; SetFolders before any use.

#include <cstdint>
#include <string>

#include "core/KnString.h"
#include "session/knNameTables.h"

class KnIniFile;
class OutputDisplayOptions;
class GraphDisplayOptions;

class knRegistry {
 public:
  static constexpr const char* kFileName = "Settings.ini";
  // Environment variables that redirect the two folders.
  static constexpr const char* kConfigFolderVariable = "TRENDKNOT_CONFIG_DIR";
  static constexpr const char* kDataFolderVariable = "TRENDKNOT_DATA_DIR";
  // Values returned for a missing section.
  static constexpr double kOptionMissing = 9999.0;
  static constexpr int32_t kExportOptionMissing = 99999;

  // The folders of every later object; an empty text keeps the environment's.
  static void SetFolders(const KnString& configFolder, const KnString& userDataFolder);
  static KnString GetConfigFolder();
  static KnString GetUserDataFolder();
  // True when folder is a folder. The standard data folder (the one a new
  // file names) is made first when it is missing: it is stored at the first
  // start, before anything was written into it.
  static bool PrepareDataFolder(const std::string& folder, const std::string& standard);
  // Counts of whole-file reads and writes since the start, for the checks
  // that bulk operations touch the file once.
  static int64_t GetFileReads();
  static int64_t GetFileWrites();
  // How many of the reads parsed the file: a read of the file as it was
  // last parsed or written by this process takes a copy of that.
  static int64_t GetFileParses();

  // The file in GetConfigFolder(), created or completed.
  knRegistry();
  // The file in configFolder; userDataFolder is the default data folder of a
  // new file.
  knRegistry(const KnString& configFolder, const KnString& userDataFolder);
  knRegistry(const knRegistry&) = delete;
  knRegistry& operator=(const knRegistry&) = delete;
  ~knRegistry() = default;

  const char* GetPath() const { return path_.GetCString(); }
  // True when this object had to create the file.
  bool IsNewSettingsFile() const { return bNewSettingsFile_; }

  // Output display options 0..50.
  double GetSingleOutputDisplayOption(int32_t i);
  int32_t GetSingleOutputDisplayOptionInt(int32_t i);
  bool GetSingleOutputDisplayOptionBool(int32_t i);
  void GetOutputDisplayOptions(OutputDisplayOptions& options);
  void SetSingleOutputDisplayOption(int32_t i, double value);
  void SetOutputDisplayOptions(const OutputDisplayOptions& options);
  // String options 0..3; the getter is true when the section exists.
  bool GetOutputDisplayOptionString(int32_t i, KnString& text);
  void SetOutputDisplayOptionString(int32_t i, const KnString& text);

  // Graph settings options 0..22 (the registry options of GraphDisplayOptions).
  double GetSingleGraphDisplayOption(int32_t i);
  int32_t GetSingleGraphDisplayOptionInt(int32_t i);
  bool GetSingleGraphDisplayOptionBool(int32_t i);
  void GetGraphDisplayOptions(GraphDisplayOptions& options);
  void SetSingleGraphDisplayOption(int32_t i, double value);
  void SetGraphDisplayOptions(const GraphDisplayOptions& options);

  // Export options 0..15 of the section "Export Data Options" or "Export
  // Excel Options".
  int32_t GetSingleExportOption(int32_t i, const char* sectionName);
  void SetSingleExportOption(int32_t i, int32_t value, const char* sectionName);

  // True when the value contains "true" (exact case).
  bool GetFilterOption(int32_t i);
  void SetFilterOption(int32_t i, bool value);
  bool GetNagOption(int32_t i);
  void SetNagOption(int32_t i, bool value);

  int32_t GetNumMRUs();
  void SetNumMRUs(int32_t n);
  // Recent file i (0..9), key "MRU File " + (i + 1); the path as given.
  void GetMRUFile(int32_t i, KnString& text);
  void SetMRUFile(int32_t i, const KnString& path);

  int32_t GetNumThreads();
  void SetNumThreads(int32_t n);
  int32_t GetTipIndex();
  void SetTipIndex(int32_t n);
  // The welcome counter "Welcome To Trendknot Shown#".
  int32_t GetTimesRun();
  void SetTimesRun(int32_t n);
  int32_t GetVersionToUpdate();
  void SetVersionToUpdate(int32_t n);

  void GetUserDataPath(KnString& text);
  void SetUserDataPath(const KnString& path);
  // The default session settings: four alpha levels and the seed.
  void GetUserDataSessionPref(double& knotAlpha, double& apcAlpha, double& aapcAlpha, double& jumpCrAlpha,
                              int32_t& seed);
  void SetUserDataSessionPref(double knotAlpha, double apcAlpha, double aapcAlpha, double jumpCrAlpha,
                              int32_t seed);
  // The web site of the update check, help and samples: "Web Site Address"
  // of "UserData", not written by default; kDefaultSiteAddress when missing.
  // Trailing "/" removed. No site is built in: until one is set, the program
  // checks for no update, downloads nothing and opens no web page.
  static constexpr const char* kDefaultSiteAddress = "";
  KnString GetSiteAddress();
  void SetSiteAddress(const KnString& address);

  // "Final Selected Model Default", read without regard to letter case.
  bool GetFSMDefault();
  void SetFSMDefault(bool value);

 private:
  void SetupRegistry();
  void CheckAndUpdateRegistry();
  void Save(KnIniFile& file);
  // The path, after making the file again when it was deleted since.
  const KnString& File();

  KnString path_;
  KnString userDataFolder_;
  bool bNewSettingsFile_ = false;
};
