/*
 * Keeps the program's settings in one INI file. The constructor builds the path, creates the file
 * when it is absent and then adds missing sections and keys. After that a getter goes through File
 * and ReadFile and, for numbers, a range check, while a setter goes through ChangeSection, which
 * reads the file, changes one section and writes the whole file back. The parsed file is not held
 * per object but shared by the process under a mutex, and is reused while the stamp of the file on
 * disk stays the same.
 */
#include "forms/knRegistry.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIniFile.h"
#include "core/KnIniSection.h"
#include "session/DataExportOptions.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knDisplayOptionRanges.h"

namespace {

const char kClass[] = "knRegistry";

const char kOutputSection[] = "Output Display Options";
const char kStringSection[] = "Output String Options";
const char kGraphSection[] = "Graph Display Options";
const char kFilterSection[] = "Filter Options";
const char kNagSection[] = "Nag Options";
const char kExportDataSection[] = "Export Data Options";
const char kExportExcelSection[] = "Export Excel Options";
const char kMRUSection[] = "MRU List";
const char kUserDataSection[] = "UserData";

const char kNumberMRUs[] = "Number MRUs";
const char kOldNumMRUs[] = "Num MRUs";
const char kDataDirectory[] = "Default Data Directory";
const char kNumThreads[] = "Number of Threads";
const char kAlphaKnot[] = "Alpha Level Trendknot Locations";
const char kAlphaAPC[] = "Alpha Level APC";
const char kAlphaAAPC[] = "Alpha Level AAPC";
const char kAlphaJumpCR[] = "Alpha Level Jump And CR";
const char kSeed[] = "Random Number Seed";
const char kTipIndex[] = "KN Tip Index";
const char kTimesRun[] = "Welcome To Trendknot Shown#";
const char kFSMDefault[] = "Final Selected Model Default";
const char kVersionToUpdate[] = "Version to Update";
const char kSiteAddress[] = "Web Site Address";

constexpr int32_t kNumFilterKeys = 5;  // "MADWD" is never written
const bool kFilterDefaults[kNumFilterKeys] = {true, false, true, true, false};
constexpr int32_t kNumNagKeys = 11;
constexpr int32_t kNumMRUKeys = 10;
constexpr int32_t kDefaultThreads = 9999;
constexpr int32_t kDefaultSeed = 7160;
constexpr int32_t kWelcomeCountOfOldFile = 4;

KnString gConfigFolder;
KnString gUserDataFolder;
// Every ReadFile call counts as a read, but as a parse only when the kept file could not be used,
// so reads minus parses is the number of reads answered from memory.
std::atomic<int64_t> gFileReads{0};
std::atomic<int64_t> gFileWrites{0};
std::atomic<int64_t> gFileParses{0};

// Tries three places in turn. The program's own variable is used as it stands, with nothing
// appended; the XDG variable counts only when it is an absolute path, so "/srv/cfg" gives
// "/srv/cfg/Trendknot"; last comes the home folder plus the relative part, with "/tmp" in place of
// a missing or empty HOME.
KnString EnvironmentFolder(const char* variable, const char* xdgVariable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] != '\0') return KnString(value);
  const char* xdg = std::getenv(xdgVariable);
  if (xdg != nullptr && xdg[0] == '/') return KnString(xdg) << "/Trendknot";
  const char* home = std::getenv("HOME");
  KnString folder(home != nullptr && home[0] != '\0' ? home : "/tmp");
  folder << homeRelative << "/Trendknot";
  return folder;
}

// The file as last parsed, kept while the file on disk is the same one: a
// read of an unchanged file takes a copy instead of parsing it again (the
// start-up alone reads the file some twenty times). The file is the same
// while its device, inode, size and change times are. A file read is kept
// only when its last change lies in an earlier tick of the clock that stamps
// files, so a later change, even of the same size in place, shows in its
// times; a file this process wrote is kept as written (each write makes a
// new file, renamed onto the old one), except on a file system that keeps
// whole seconds only.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
  // The change time is compared as well as the modification time, because a program can set the
  // latter back to an old value, while the system moves the former on with each change.
  timespec ctime{};
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.mtime, b.mtime) &&
         SameTime(a.ctime, b.ctime);
}

bool StampOf(const KnString& path, FileStamp& stamp) {
  struct stat info;
  if (::stat(path.GetCString(), &info) != 0) return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.mtime = info.st_mtim;
  stamp.ctime = info.st_ctim;
  return true;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A file system that keeps whole seconds only (FAT, some network file
// systems): its times have no nanoseconds.
bool CoarseTimes(const FileStamp& stamp) { return stamp.mtime.tv_nsec == 0 && stamp.ctime.tv_nsec == 0; }

// True when the file's times lie before the current tick of the coarse
// clock the file system stamps files with (two seconds back where it keeps
// whole seconds).
bool Settled(const FileStamp& stamp) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  // A whole-second stamp of 100 read at 101.5 is compared with 99.5 and is not settled, since
  // another change could still get the same stamp; from just after 102 it is. With fine times a
  // stamp equal to the current tick is refused for the same reason.
  if (CoarseTimes(stamp)) now.tv_sec -= 2;
  return Before(stamp.mtime, now) && Before(stamp.ctime, now);
}

struct ParsedFile {
  bool valid = false;
  KnString path;
  FileStamp stamp;
  KnIniFile file;
  // Holds every section and key (CheckAndUpdateRegistry found nothing to add).
  bool complete = false;
};

// Guards every field of gParsed. It is not recursive, so a function that takes it must not be
// called while it is held: IsParsed expects the caller to hold it, ParsedComplete takes it itself.
std::mutex gParsedMutex;
ParsedFile gParsed;

bool IsParsed(const KnString& path, const FileStamp& stamp) {
  return gParsed.valid && gParsed.path == path && SameStamp(gParsed.stamp, stamp);
}

KnIniFile ReadFile(const KnString& path) {
  ++gFileReads;
  FileStamp before;
  // The stamp is taken before parsing and again after it. Only when both agree is the result kept,
  // so a file replaced in the middle of the parse is still returned to this caller but never
  // stored under a stamp it does not belong to.
  const bool exists = StampOf(path, before);
  {
    std::lock_guard<std::mutex> lock(gParsedMutex);
    // The copy is made while the lock is held, so the caller can change its file freely without
    // touching the kept one.
    if (exists && IsParsed(path, before)) return gParsed.file;
  }
  ++gFileParses;
  KnIniFile file(path.GetCString());
  FileStamp after;
  if (exists && StampOf(path, after) && SameStamp(before, after) && Settled(after)) {
    std::lock_guard<std::mutex> lock(gParsedMutex);
    gParsed.valid = true;
    gParsed.path = path;
    gParsed.stamp = after;
    gParsed.file = file;
    // A freshly parsed file has not been checked for missing keys yet; CheckAndUpdateRegistry sets
    // the mark once it has found nothing to add.
    gParsed.complete = false;
  }
  return file;
}

// Whether the file on disk is the parsed one that holds every key; marks it
// so when complete is given.
bool ParsedComplete(const KnString& path, bool markComplete = false) {
  FileStamp stamp;
  if (!StampOf(path, stamp)) return false;
  std::lock_guard<std::mutex> lock(gParsedMutex);
  if (!IsParsed(path, stamp)) return false;
  if (markComplete) gParsed.complete = true;
  return gParsed.complete;
}

// Writes the file and keeps what was written as the parsed file (still
// complete when the file it was read from was).
void WriteFile(KnIniFile& file, const KnString& path) {
  // This must be asked before the write, because afterwards the file on disk has a new stamp and
  // no longer matches the kept one. It must also stay outside the lock below, which ParsedComplete
  // takes too.
  const bool complete = ParsedComplete(path);
  ++gFileWrites;
  file.Write();
  FileStamp stamp;
  std::lock_guard<std::mutex> lock(gParsedMutex);
  // If the new file cannot be stamped, or its times have whole seconds only, the kept copy is
  // dropped and the next read parses the file again.
  gParsed.valid = StampOf(path, stamp) && !CoarseTimes(stamp);
  if (!gParsed.valid) return;
  gParsed.path = path;
  gParsed.stamp = stamp;
  gParsed.file = file;
  gParsed.complete = complete;
}

KnString Number(int32_t value) {
  KnString text;
  text << value;
  return text;
}

// Shortest text that reads back as the same double, with a period.
KnString ShortNumber(double value) {
  // The shortest text of a double needs well under 64 characters, so the conversion cannot run out
  // of room and its error code is not looked at. The result is not terminated by a zero, hence the
  // string built from both ends.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return KnString(std::string(buffer, result.ptr).c_str());
}

// A whole number is written as one ("9", not "9.000000": precisions,
// switches and colours are whole numbers), any other in its shortest text.
KnString DoubleText(double value) {
  // Below 9.0e15 a whole double is exact and fits a long, so 9.0 becomes "9". A fraction such as
  // 0.5, a value that is not finite, and larger ones such as 1e16 go to ShortNumber. The test for
  // finite values comes first, as the cast to long is undefined for them.
  if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) >= 9.0e15) return ShortNumber(value);
  KnString text;
  text << static_cast<long>(value);
  return text;
}

KnString BoolText(bool value) {
  KnString text;
  text << value;
  return text;
}

// Accepts a null section, so callers can pass the result of GetSection straight on; the value then
// stays as a new KnString is made.
KnString Value(const KnIniSection* section, const char* key) {
  KnString value;
  if (section != nullptr) section->GetString(value, key);
  return value;
}

// The value read as a decimal number; 0 when it does not start with one.
double ToDouble(const KnString& text) { return std::strtod(text.GetCString(), nullptr); }

// Reads leading digits and ignores what follows: "12abc" gives 12, and text without a number gives
// 0. Values beyond 32 bits are clamped instead of wrapping, so 3000000000 becomes 2147483647.
int32_t ToInt(const KnString& text) {
  const long value = std::strtol(text.GetCString(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The switches of the filter and notice sections are read by searching for this word, so a missing
// key or any other text reads as off. BoolText has to write a text that this search finds.
bool ContainsTrue(const KnString& text) { return text.Find("true") >= 0; }

// The numbers of the settings file are range-checked where they are read.
// A value outside its range (a damaged or hand-edited file) reads as the
// key's default instead: a damaged settings file must not stop the
// program, and the value is not trusted deep inside (2147483647 recent
// files, a tip index that indexes past the tips). A missing section or key
// keeps the missing value of its getter.
//
// The display and graph option sections take the ranges of the output
// file's option records (knDisplayOptionRanges) and the defaults a new
// file is written with; the export options the ranges of kExportRanges;
// the keys of "MRU List" and "UserData" are declared in kKeys.
enum class KeyKind { kInteger, kNumber, kText };

// One row holds what both the reader and the updater need, so a key's default is written in one
// place. For text keys min, max and fallback are not used.
struct SettingKey {
  const char* section;
  const char* key;
  KeyKind kind;
  double min;
  double max;
  double fallback;  // the key's default: what is added, and what a number outside its range reads as
  bool added;       // added to a file that lacks it (a text key with the text CheckAndUpdateRegistry gives)
};

constexpr double kAlphaMin = 1e-300;  // an alpha level lies strictly between 0 and 1
// Near 1 this rounds to the largest double below 1, so an alpha of exactly 1 is out of range,
// while the lower bound does the same for 0.
constexpr double kAlphaMax = 1.0 - 1e-16;

// In the order they are added to a file.
const SettingKey kKeys[] = {
    // Added from the old key "Num MRUs" when missing.
    {kMRUSection, kNumberMRUs, KeyKind::kInteger, 0, kNumMRUKeys, 0, true},
    // 9999: not set; 0 is what a value that is no number reads as.
    {kUserDataSection, kNumThreads, KeyKind::kInteger, 0, kDefaultThreads, kDefaultThreads, true},
    {kUserDataSection, kDataDirectory, KeyKind::kText, 0, 0, 0, true},
    {kUserDataSection, kAlphaKnot, KeyKind::kNumber, kAlphaMin, kAlphaMax, 0.05, true},
    {kUserDataSection, kAlphaAPC, KeyKind::kNumber, kAlphaMin, kAlphaMax, 0.05, true},
    {kUserDataSection, kAlphaAAPC, KeyKind::kNumber, kAlphaMin, kAlphaMax, 0.05, true},
    {kUserDataSection, kAlphaJumpCR, KeyKind::kNumber, kAlphaMin, kAlphaMax, 0.05, true},
    {kUserDataSection, kSeed, KeyKind::kInteger, INT32_MIN, INT32_MAX, kDefaultSeed, true},
    // Any index gives a tip (modulo 3).
    {kUserDataSection, kTipIndex, KeyKind::kInteger, INT32_MIN, INT32_MAX, 0, true},
    // The counter is stored again plus one at every start; a new file
    // starts at 0.
    {kUserDataSection, kTimesRun, KeyKind::kInteger, 0, INT32_MAX - 1, kWelcomeCountOfOldFile, true},
    {kUserDataSection, kFSMDefault, KeyKind::kText, 0, 0, 0, true},
    {kUserDataSection, kVersionToUpdate, KeyKind::kInteger, 0, INT32_MAX, 0, false},
    {kUserDataSection, kSiteAddress, KeyKind::kText, 0, 0, 0, false},
};

// The export options by index of gvsExportOptionsName: switches, list
// entries, graph sizes in pixels (the export window's 1 to 10000); 99999 is
// not set, the default of every one.
struct ExportRange {
  int32_t index;
  int32_t min;
  int32_t max;
};
const ExportRange kExportRanges[] = {
    {DataExportOptions::EO_MODELS_IN_SAME_COLUMN, 0, 1},
    {DataExportOptions::EO_OUTPUT_BY_GROUP_HEADERS, 0, 1},
    {DataExportOptions::EO_REMOVE_BEST_MODEL_FLAGS, 0, 1},
    {DataExportOptions::EO_REMOVE_TRENDKNOT_FLAGS, 0, 1},
    {DataExportOptions::EO_MODELS, 0, 1},
    {DataExportOptions::EO_LINE_DELIMITER, 0, 1},
    {DataExportOptions::EO_MISSING_CHARACTER, 0, 2},
    {DataExportOptions::EO_FIELD_DELIMITER, 0, 2},
    {DataExportOptions::EO_BY_VARIABLE_FORMAT, 0, 2},
    {DataExportOptions::EO_EXPORT_TYPE, 0, 1},
    {DataExportOptions::EO_INCLUDE_TRENDKNOT_ESTIMATES, 0, 1},
    {DataExportOptions::EO_GRAPHS, 0, 2},
    {DataExportOptions::EO_USE_HIGH_RESOLUTION_GRAPHS, 0, 1},
    {DataExportOptions::EO_HIGH_RESOLUTION_GRAPH_WIDTH, 1, 10000},
    {DataExportOptions::EO_HIGH_RESOLUTION_GRAPH_HEIGHT, 1, 10000},
    {DataExportOptions::EO_EXPORT_HEADER_ROW, 0, 1},
};
// A new export option without a row here stops the build. The check compares only the counts, so a
// row entered twice in place of another is left to the assertion in ExportKey.
static_assert(std::size(kExportRanges) == DataExportOptions::EO_NUM_OPTIONS, "every export option has a range");

// Finds the row by the key's text alone, without the section, so a key name may stand only once in
// kKeys. An undeclared key stops a debug build; with assertions off the first row would be used.
const SettingKey& KeyOf(const char* key) {
  for (const SettingKey& entry : kKeys) {
    if (std::strcmp(entry.key, key) == 0) return entry;
  }
  assert(false && "every key is declared");
  return kKeys[0];
}

// Makes a table row for an export option so that CheckedInt can serve it too. The default lies
// outside every range on purpose: a stored 99999 fails the range check and comes back as 99999, so
// "not set" survives a read.
SettingKey ExportKey(int32_t i) {
  for (const ExportRange& range : kExportRanges) {
    if (range.index == i) {
      return {nullptr, DataExportOptions::gvsExportOptionsName[i].GetCString(), KeyKind::kInteger,
              static_cast<double>(range.min), static_cast<double>(range.max),
              static_cast<double>(knRegistry::kExportOptionMissing), true};
    }
  }
  assert(false && "every export option has a range");
  return {nullptr, "", KeyKind::kInteger, INT32_MIN, INT32_MAX, 0, true};
}

bool HasKey(const KnIniSection* section, const char* key) { return section != nullptr && section->FindKey(key) >= 0; }

// An integer key: the value read as an integer (0 when the text does not
// start with one), its default when it lies outside its range.
int32_t CheckedInt(const KnIniSection* section, const SettingKey& range) {
  assert(range.kind == KeyKind::kInteger);
  // A missing key gives 0, not the default, which is reserved for a value that is present but out
  // of range.
  if (!HasKey(section, range.key)) return 0;
  const KnString text = Value(section, range.key);
  // strtoll reports an overflow only through errno and does not clear it on success, so an old
  // ERANGE would otherwise make a good value read as the default. As an example, "12" for the
  // number of recent files lies above 10 and reads as 0.
  errno = 0;
  const long long value = std::strtoll(text.GetCString(), nullptr, 10);
  if (errno == ERANGE || value < range.min || value > range.max) return static_cast<int32_t>(range.fallback);
  return static_cast<int32_t>(value);
}

// Takes the key's name and looks its range up, unlike CheckedInt. An alpha level stored as "0",
// "1" or as text without a number reads as 0.05, while a missing key reads as 0.
double CheckedDouble(const KnIniSection* section, const char* key) {
  if (!HasKey(section, key)) return 0.0;
  const SettingKey& range = KeyOf(key);
  assert(range.kind == KeyKind::kNumber);
  const double value = ToDouble(Value(section, key));
  return value >= range.min && value <= range.max ? value : range.fallback;  // NaN fails both
}

// The index is used on three tables at once, names, ranges and defaults, so they must stay in the
// same order and the caller must have checked i. A missing key is read as 0 and then checked like
// a stored 0: it is returned where the range allows it, else the default is.
double CheckedOutputOption(const KnIniSection* section, int32_t i) {
  const double value = ToDouble(Value(section, OutputDisplayOptions::gvsOutputOptionsName[i].GetCString()));
  if (knDisplayOptionRanges::Error(knDisplayOptionRanges::OUTPUT_OPTIONS, i, value).GetIsEmpty()) return value;
  return OutputDisplayOptions::gviOutputOptionsDefaults[i];
}

double CheckedGraphOption(const KnIniSection* section, int32_t i) {
  const double value = ToDouble(Value(section, GraphDisplayOptions::gvsGraphDisplayOptionsName[i].GetCString()));
  if (knDisplayOptionRanges::Error(knDisplayOptionRanges::GRAPH_REGISTRY_OPTIONS, i, value).GetIsEmpty())
    return value;
  return GraphDisplayOptions::gviGraphDisplayOptionsDefaults[i];
}

// Has to run before an index reaches a name table, as the tables are indexed without a check. With
// a count of 11 the accepted indexes are 0 to 10; anything else raises a KnException that names
// the range.
void CheckIndex(int32_t i, int32_t count, const char* what) {
  if (i < 0 || i >= count) KnException::Generatef("%s %d is out of range 0 to %d.", kClass, what, i, count - 1);
}

// Sets changed only when it really adds something and never resets it, so one flag can collect the
// outcome of many calls. AddMissing follows the same rule.
KnIniSection* EnsureSection(KnIniFile& file, const char* name, bool& changed) {
  KnIniSection* section = file.GetSection(name);
  if (section == nullptr) {
    section = file.AddSection(name);
    changed = true;
  }
  return section;
}

// An existing key is left alone whatever its value, even one out of range; bad values are dealt
// with when they are read.
void AddMissing(KnIniSection* section, const char* key, const KnString& value, bool& changed) {
  if (section->FindKey(key) < 0) {
    section->SetString(key, value.GetCString());
    changed = true;
  }
}

// Some graph options have no name and so no place in the file. Each loop and accessor has to ask
// this first, or values would be stored under an empty key.
bool HasGraphKey(int32_t i) { return !GraphDisplayOptions::gvsGraphDisplayOptionsName[i].GetIsEmpty(); }

// The setters: read, change, write once. A missing section is left missing.
template <class F>
void ChangeSection(const KnString& path, const char* sectionName, F&& change) {
  // The change works on a private copy of the whole file, so other sections are written back as
  // they were read. The path comes from File, which has already recreated a missing file. The
  // write happens even when the section is missing and nothing was changed. Several values of one
  // section should be set inside one change, since each call costs a full write.
  KnIniFile file = ReadFile(path);
  KnIniSection* section = file.GetSection(sectionName);
  if (section != nullptr) change(*section);
  WriteFile(file, path);
}

}  // namespace

// Takes effect for objects made afterwards by the default constructor; existing ones keep the path
// they were built with. Passing empty folders brings the environment's choice back.
void knRegistry::SetFolders(const KnString& configFolder, const KnString& userDataFolder) {
  gConfigFolder = configFolder;
  gUserDataFolder = userDataFolder;
}

KnString knRegistry::GetConfigFolder() {
  if (!gConfigFolder.GetIsEmpty()) return gConfigFolder;
  return EnvironmentFolder(kConfigFolderVariable, "XDG_CONFIG_HOME", "/.config");
}

KnString knRegistry::GetUserDataFolder() {
  if (!gUserDataFolder.GetIsEmpty()) return gUserDataFolder;
  return EnvironmentFolder(kDataFolderVariable, "XDG_DATA_HOME", "/.local/share");
}

// Only the standard folder is created on demand; any other folder must exist already. The two are
// compared as text, so another spelling of the standard folder is not created. The last test
// covers all outcomes: a failed creation, a missing folder and a plain file of that name all give
// false.
bool knRegistry::PrepareDataFolder(const std::string& folder, const std::string& standard) {
  std::error_code error;
  if (folder.empty()) return false;
  if (folder == standard && !std::filesystem::exists(folder, error)) std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

int64_t knRegistry::GetFileReads() { return gFileReads.load(); }
int64_t knRegistry::GetFileWrites() { return gFileWrites.load(); }
int64_t knRegistry::GetFileParses() { return gFileParses.load(); }

knRegistry::knRegistry() : knRegistry(GetConfigFolder(), GetUserDataFolder()) {}

// The order of the two calls matters: the first makes sure there is a file and notes whether it is
// new, and the second fills in what is missing and uses that note.
knRegistry::knRegistry(const KnString& configFolder, const KnString& userDataFolder)
    : userDataFolder_(userDataFolder) {
  KnWithCallpath("knRegistry()", kClass, [&] {
    path_ = configFolder;
    path_ << "/" << kFileName;
    SetupRegistry();
    CheckAndUpdateRegistry();
  });
}

void knRegistry::Save(KnIniFile& file) { WriteFile(file, path_); }

// Each getter and setter takes the path from here, so a settings file deleted while the program
// runs is built again with its defaults before it is used. When the file exists this costs one
// look at the disk and no check of the keys.
const KnString& knRegistry::File() {
  std::error_code error;
  if (!std::filesystem::exists(path_.GetCString(), error)) {
    SetupRegistry();
    CheckAndUpdateRegistry();
  }
  return path_;
}

// Does nothing when the file exists, so it never overwrites settings. For a new file it writes the
// option sections in full but only one key each in the recent files and user data sections; the
// alpha levels, the seed and the other keys of kKeys are left to CheckAndUpdateRegistry.
void knRegistry::SetupRegistry() {
  KnWithCallpath("SetupRegistry()", kClass, [&] {
    std::error_code error;
    if (std::filesystem::exists(path_.GetCString(), error)) return;
    const std::filesystem::path folder = std::filesystem::path(path_.GetCString()).parent_path();
    std::filesystem::create_directories(folder, error);
    // A folder that is already there is no error, so this stops only when the settings could not
    // be stored at all.
    if (error) {
      KnException::Generatef("The settings folder %s could not be created: %s", kClass, folder.c_str(),
                             error.message().c_str());
    }
    KnIniFile file(path_.GetCString());
    KnIniSection* section = file.AddSection(kOutputSection);
    for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i) {
      section->SetString(OutputDisplayOptions::gvsOutputOptionsName[i].GetCString(),
                         Number(OutputDisplayOptions::gviOutputOptionsDefaults[i]).GetCString());
    }
    section = file.AddSection(kStringSection);
    for (int32_t i = 0; i < OutputDisplayOptions::OS_NUM_STRINGS; ++i) {
      section->SetString(OutputDisplayOptions::gvsOutputStringName[i].GetCString(), "");
    }
    section = file.AddSection(kGraphSection);
    for (int32_t i = 0; i < GraphDisplayOptions::GR_NUM_OPTIONS; ++i) {
      if (!HasGraphKey(i)) continue;
      section->SetString(GraphDisplayOptions::gvsGraphDisplayOptionsName[i].GetCString(),
                         Number(GraphDisplayOptions::gviGraphDisplayOptionsDefaults[i]).GetCString());
    }
    section = file.AddSection(kFilterSection);
    for (int32_t i = 0; i < kNumFilterKeys; ++i) {
      section->SetString(gvsFilterOptionsName[i].GetCString(), BoolText(kFilterDefaults[i]).GetCString());
    }
    section = file.AddSection(kNagSection);
    for (int32_t i = 0; i < kNumNagKeys; ++i) section->SetString(gvsNagOptionsName[i].GetCString(), "true");
    for (const char* name : {kExportDataSection, kExportExcelSection}) {
      section = file.AddSection(name);
      // Both export sections use the same key names, so a value is told apart only by its section.
      for (int32_t i = 0; i < DataExportOptions::EO_NUM_OPTIONS; ++i) {
        section->SetString(DataExportOptions::gvsExportOptionsName[i].GetCString(),
                           Number(kExportOptionMissing).GetCString());
      }
    }
    file.AddSection(kMRUSection)
        ->SetString(kNumberMRUs, Number(static_cast<int32_t>(KeyOf(kNumberMRUs).fallback)).GetCString());
    file.AddSection(kUserDataSection)->SetString(kDataDirectory, userDataFolder_.GetCString());
    Save(file);
    // Set only after the file was written. CheckAndUpdateRegistry then starts the run counter at
    // 0; for a file that was there before but lacks the counter it uses 4.
    bNewSettingsFile_ = true;
  });
}

// Brings an older or incomplete file up to date by adding what is missing, without touching
// existing values. All work is done on one copy with one changed flag, so at most one write
// follows however many keys were added.
void knRegistry::CheckAndUpdateRegistry() {
  KnWithCallpath("CheckAndUpdateRegistry()", kClass, [&] {
    // The file was found complete before and has not changed since.
    if (ParsedComplete(path_)) return;
    KnIniFile file = ReadFile(path_);
    bool changed = false;
    // Sections first, in the designed order, so a migrated file keeps it.
    for (const char* name : {kOutputSection, kStringSection, kGraphSection, kFilterSection, kNagSection,
                             kExportDataSection, kExportExcelSection, kMRUSection, kUserDataSection}) {
      EnsureSection(file, name, changed);
    }
    // The section pointers are fetched again after all sections exist, and they need no null test
    // here because the loop above has just added the missing ones.
    KnIniSection* section = file.GetSection(kOutputSection);
    for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i) {
      AddMissing(section, OutputDisplayOptions::gvsOutputOptionsName[i].GetCString(),
                 Number(OutputDisplayOptions::gviOutputOptionsDefaults[i]), changed);
    }
    section = file.GetSection(kStringSection);
    for (int32_t i = 0; i < OutputDisplayOptions::OS_NUM_STRINGS; ++i) {
      AddMissing(section, OutputDisplayOptions::gvsOutputStringName[i].GetCString(), KnString(), changed);
    }
    section = file.GetSection(kGraphSection);
    for (int32_t i = 0; i < GraphDisplayOptions::GR_NUM_OPTIONS; ++i) {
      if (!HasGraphKey(i)) continue;
      // Here a missing graph key gets the "missing" number, while SetupRegistry writes the real
      // default to a new file. The two differ, so they cannot share one loop.
      AddMissing(section, GraphDisplayOptions::gvsGraphDisplayOptionsName[i].GetCString(),
                 Number(static_cast<int32_t>(kOptionMissing)), changed);
    }
    section = file.GetSection(kFilterSection);
    for (int32_t i = 0; i < kNumFilterKeys; ++i) {
      AddMissing(section, gvsFilterOptionsName[i].GetCString(), BoolText(kFilterDefaults[i]), changed);
    }
    section = file.GetSection(kNagSection);
    for (int32_t i = 0; i < kNumNagKeys; ++i) {
      AddMissing(section, gvsNagOptionsName[i].GetCString(), KnString("true"), changed);
    }
    for (const char* name : {kExportDataSection, kExportExcelSection}) {
      section = file.GetSection(name);
      for (int32_t i = 0; i < DataExportOptions::EO_NUM_OPTIONS; ++i) {
        AddMissing(section, DataExportOptions::gvsExportOptionsName[i].GetCString(), Number(kExportOptionMissing),
                   changed);
      }
    }
    // The text a missing key of kKeys is added with.
    const auto addedText = [&](const SettingKey& key, const KnIniSection* in) {
      // The keys are compared by address, which works because kKeys holds the same constants. An
      // old count is copied after ToInt only and is not range-checked here: an old "7" is added as
      // 7, an old "25" as 25, which GetNumMRUs then reads as 0. Without the old key the count is
      // 0.
      if (key.key == kNumberMRUs) return Number(ToInt(Value(in, kOldNumMRUs)));
      if (key.key == kDataDirectory) return userDataFolder_;
      if (key.key == kFSMDefault) return KnString("False");
      if (key.key == kTimesRun && bNewSettingsFile_) return Number(0);
      return key.kind == KeyKind::kNumber ? ShortNumber(key.fallback) : Number(static_cast<int32_t>(key.fallback));
    };
    for (const SettingKey& key : kKeys) {
      KnIniSection* in = file.GetSection(key.section);
      // The test is made before addedText is called, so the text is worked out only for keys that
      // are really added; rows with added false stay absent until a setter stores them.
      if (key.added && in->FindKey(key.key) < 0) AddMissing(in, key.key, addedText(key, in), changed);
    }
    // Only a pass that added nothing marks the file as complete. After a save the mark stays off,
    // because WriteFile carries over the state of the file that was read; the next check then goes
    // through the keys once more, adds nothing and sets it. Later checks return at the top while
    // the file is unchanged.
    if (changed)
      Save(file);
    else
      ParsedComplete(path_, true);
  });
}

// ---- output display options ----

double knRegistry::GetSingleOutputDisplayOption(int32_t i) {
  return KnWithCallpath("GetSingleOutputDisplayOption(int)", kClass, [&] {
    CheckIndex(i, OutputDisplayOptions::OO_NUM_OPTIONS, "Output display option");
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(kOutputSection);
    if (section == nullptr) return kOptionMissing;
    return CheckedOutputOption(section, i);
  });
}

// The fraction is cut off, not rounded: a stored 2.9 gives 2. The index check and the range check
// come from the double getter.
int32_t knRegistry::GetSingleOutputDisplayOptionInt(int32_t i) {
  return static_cast<int32_t>(GetSingleOutputDisplayOption(i));
}

bool knRegistry::GetSingleOutputDisplayOptionBool(int32_t i) { return GetSingleOutputDisplayOption(i) != 0.0; }

void knRegistry::GetOutputDisplayOptions(OutputDisplayOptions& options) {
  KnWithCallpath("GetOutputDisplayOptions(OutputDisplayOptions)", kClass, [&] {
    // The file is read once for all options; calling the single getter in a loop would read it
    // once per option. The vector gets its full size first, so every index is filled even when the
    // section is missing.
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(kOutputSection);
    options.options = KnVector<double>(OutputDisplayOptions::OO_NUM_OPTIONS, 0, 0.0);
    for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i) {
      options.options[i] = section == nullptr ? kOptionMissing : CheckedOutputOption(section, i);
    }
  });
}

void knRegistry::SetSingleOutputDisplayOption(int32_t i, double value) {
  KnWithCallpath("SetSingleOutputDisplayOption(int, double)", kClass, [&] {
    CheckIndex(i, OutputDisplayOptions::OO_NUM_OPTIONS, "Output display option");
    ChangeSection(File(), kOutputSection, [&](KnIniSection& section) {
      section.SetString(OutputDisplayOptions::gvsOutputOptionsName[i].GetCString(), DoubleText(value).GetCString());
    });
  });
}

void knRegistry::SetOutputDisplayOptions(const OutputDisplayOptions& options) {
  KnWithCallpath("SetOutputDisplayOptions(OutputDisplayOptions)", kClass, [&] {
    ChangeSection(File(), kOutputSection, [&](KnIniSection& section) {
      const int32_t count = static_cast<int32_t>(options.options.GetNumElements());
      // A vector shorter than the option list changes only the keys it covers and leaves the
      // others as stored; extra elements are ignored.
      for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS && i < count; ++i) {
        section.SetString(OutputDisplayOptions::gvsOutputOptionsName[i].GetCString(),
                          DoubleText(options.options[i]).GetCString());
      }
    });
  });
}

bool knRegistry::GetOutputDisplayOptionString(int32_t i, KnString& text) {
  return KnWithCallpath("GetOutputDisplayOptionString(int, KnString)", kClass, [&] {
    CheckIndex(i, OutputDisplayOptions::OS_NUM_STRINGS, "Output string option");
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(kStringSection);
    // With the section missing, false is returned and the caller's text is left untouched, so the
    // caller must look at the result before using it.
    if (section == nullptr) return false;
    section->GetString(text, OutputDisplayOptions::gvsOutputStringName[i].GetCString());
    return true;
  });
}

void knRegistry::SetOutputDisplayOptionString(int32_t i, const KnString& text) {
  KnWithCallpath("SetOutputDisplayOptionString(int, KnString)", kClass, [&] {
    CheckIndex(i, OutputDisplayOptions::OS_NUM_STRINGS, "Output string option");
    ChangeSection(File(), kStringSection, [&](KnIniSection& section) {
      section.SetString(OutputDisplayOptions::gvsOutputStringName[i].GetCString(), text.GetCString());
    });
  });
}

// ---- graph display options ----

double knRegistry::GetSingleGraphDisplayOption(int32_t i) {
  return KnWithCallpath("GetSingleGraphDisplayOption(int)", kClass, [&] {
    CheckIndex(i, GraphDisplayOptions::GR_NUM_OPTIONS, "Graph display option");
    // An option without a name is answered before the file is read. The setter below ignores such
    // an index silently, so code that sets and then reads it gets the missing value back.
    if (!HasGraphKey(i)) return kOptionMissing;
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(kGraphSection);
    if (section == nullptr) return kOptionMissing;
    return CheckedGraphOption(section, i);
  });
}

int32_t knRegistry::GetSingleGraphDisplayOptionInt(int32_t i) {
  return static_cast<int32_t>(GetSingleGraphDisplayOption(i));
}

bool knRegistry::GetSingleGraphDisplayOptionBool(int32_t i) { return GetSingleGraphDisplayOption(i) != 0.0; }

// Fills registryOptions to its full length, with the missing value at each index that has no name.
// SetGraphDisplayOptions skips the same indexes, so a read followed by a write does not add keys
// for them.
void knRegistry::GetGraphDisplayOptions(GraphDisplayOptions& options) {
  KnWithCallpath("GetGraphDisplayOptions(GraphDisplayOptions)", kClass, [&] {
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(kGraphSection);
    options.registryOptions = KnVector<double>(GraphDisplayOptions::GR_NUM_OPTIONS, 0, 0.0);
    for (int32_t i = 0; i < GraphDisplayOptions::GR_NUM_OPTIONS; ++i) {
      options.registryOptions[i] =
          section == nullptr || !HasGraphKey(i) ? kOptionMissing : CheckedGraphOption(section, i);
    }
  });
}

void knRegistry::SetSingleGraphDisplayOption(int32_t i, double value) {
  KnWithCallpath("SetSingleGraphDisplayOption(int, double)", kClass, [&] {
    CheckIndex(i, GraphDisplayOptions::GR_NUM_OPTIONS, "Graph display option");
    if (!HasGraphKey(i)) return;
    ChangeSection(File(), kGraphSection, [&](KnIniSection& section) {
      section.SetString(GraphDisplayOptions::gvsGraphDisplayOptionsName[i].GetCString(),
                        DoubleText(value).GetCString());
    });
  });
}

void knRegistry::SetGraphDisplayOptions(const GraphDisplayOptions& options) {
  KnWithCallpath("SetGraphDisplayOptions(GraphDisplayOptions)", kClass, [&] {
    ChangeSection(File(), kGraphSection, [&](KnIniSection& section) {
      const int32_t count = static_cast<int32_t>(options.registryOptions.GetNumElements());
      for (int32_t i = 0; i < GraphDisplayOptions::GR_NUM_OPTIONS && i < count; ++i) {
        if (!HasGraphKey(i)) continue;
        section.SetString(GraphDisplayOptions::gvsGraphDisplayOptionsName[i].GetCString(),
                          DoubleText(options.registryOptions[i]).GetCString());
      }
    });
  });
}

// ---- export options ----

int32_t knRegistry::GetSingleExportOption(int32_t i, const char* sectionName) {
  return KnWithCallpath("GetSingleExportOption(int, KnString)", kClass, [&] {
    CheckIndex(i, DataExportOptions::EO_NUM_OPTIONS, "Export option");
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(sectionName);
    if (section == nullptr) return kExportOptionMissing;
    // Three cases differ here: a missing section gives "not set", a missing key gives 0, and a
    // value outside the option's range gives "not set". For the models option, which allows 0 and
    // 1, a stored "1" gives 1 and a stored "3" gives 99999.
    return CheckedInt(section, ExportKey(i));
  });
}

void knRegistry::SetSingleExportOption(int32_t i, int32_t value, const char* sectionName) {
  KnWithCallpath("SetSingleExportOption(int, int, KnString)", kClass, [&] {
    CheckIndex(i, DataExportOptions::EO_NUM_OPTIONS, "Export option");
    ChangeSection(File(), sectionName, [&](KnIniSection& section) {
      // The value is stored as given and tested only on reading, so one outside the option's range
      // reads back as "not set".
      section.SetString(DataExportOptions::gvsExportOptionsName[i].GetCString(), Number(value).GetCString());
    });
  });
}

// ---- filters and notices ----

bool knRegistry::GetFilterOption(int32_t i) {
  return KnWithCallpath("GetFilterOption(int)", kClass, [&] {
    CheckIndex(i, 6, "Filter option");
    KnIniFile file = ReadFile(File());
    // The index may be one past the keys written by default; such a key is normally absent, and a
    // missing key simply reads as false.
    return ContainsTrue(Value(file.GetSection(kFilterSection), gvsFilterOptionsName[i].GetCString()));
  });
}

void knRegistry::SetFilterOption(int32_t i, bool value) {
  KnWithCallpath("SetFilterOption(int, bool)", kClass, [&] {
    CheckIndex(i, 6, "Filter option");
    ChangeSection(File(), kFilterSection, [&](KnIniSection& section) {
      section.SetString(gvsFilterOptionsName[i].GetCString(), BoolText(value).GetCString());
    });
  });
}

// A notice whose key or section is missing reads as off, which is why the constructor adds missing
// keys with "true".
bool knRegistry::GetNagOption(int32_t i) {
  return KnWithCallpath("GetNagOption(int)", kClass, [&] {
    CheckIndex(i, kNumNagKeys, "Notice switch");
    KnIniFile file = ReadFile(File());
    return ContainsTrue(Value(file.GetSection(kNagSection), gvsNagOptionsName[i].GetCString()));
  });
}

void knRegistry::SetNagOption(int32_t i, bool value) {
  KnWithCallpath("SetNagOption(int, bool)", kClass, [&] {
    CheckIndex(i, kNumNagKeys, "Notice switch");
    ChangeSection(File(), kNagSection, [&](KnIniSection& section) {
      section.SetString(gvsNagOptionsName[i].GetCString(), BoolText(value).GetCString());
    });
  });
}

// ---- recent files ----

int32_t knRegistry::GetNumMRUs() {
  return KnWithCallpath("GetNumMRUs()", kClass, [&] {
    KnIniFile file = ReadFile(File());
    return CheckedInt(file.GetSection(kMRUSection), KeyOf(kNumberMRUs));
  });
}

// Stores n unchecked, but the getter accepts 0 to 10 only: after storing 11 the count would read
// as 0 and the list would seem empty. Callers must keep n within that range.
void knRegistry::SetNumMRUs(int32_t n) {
  KnWithCallpath("SetNumMRUs(int)", kClass, [&] {
    ChangeSection(File(), kMRUSection, [&](KnIniSection& section) {
      section.SetString(kNumberMRUs, Number(n).GetCString());
    });
  });
}

// Reads one slot without looking at the stored count, so the caller decides with GetNumMRUs how
// many of the ten slots are in use.
void knRegistry::GetMRUFile(int32_t i, KnString& text) {
  KnWithCallpath("GetMRUFile(int, KnString)", kClass, [&] {
    CheckIndex(i, kNumMRUKeys, "Recent file");
    KnIniFile file = ReadFile(File());
    text = Value(file.GetSection(kMRUSection), gvsMRUFileName[i].GetCString());
  });
}

// Changes one slot and nothing else; the count has to be set separately with SetNumMRUs, and each
// call writes the file.
void knRegistry::SetMRUFile(int32_t i, const KnString& path) {
  KnWithCallpath("SetMRUFile(int, KnString)", kClass, [&] {
    CheckIndex(i, kNumMRUKeys, "Recent file");
    ChangeSection(File(), kMRUSection, [&](KnIniSection& section) {
      section.SetString(gvsMRUFileName[i].GetCString(), path.GetCString());
    });
  });
}

// ---- user data ----

namespace {

// Works only for keys declared as integers in kKeys, because the range and the default come from
// there. The path must come from File, as a missing file is not created here.
int32_t GetUserDataInt(const KnString& path, const char* key) {
  KnIniFile file = ReadFile(path);
  return CheckedInt(file.GetSection(kUserDataSection), KeyOf(key));
}

void SetUserDataValue(const KnString& path, const char* key, const KnString& value) {
  ChangeSection(path, kUserDataSection, [&](KnIniSection& section) { section.SetString(key, value.GetCString()); });
}

}  // namespace

// May return 9999 for "not set" or 0 for text that is no number, so the result cannot be used as a
// thread count as it stands; knPreferencesModel maps both to the largest entry.
int32_t knRegistry::GetNumThreads() {
  return KnWithCallpath("GetNumThreads()", kClass, [&] { return GetUserDataInt(File(), kNumThreads); });
}

void knRegistry::SetNumThreads(int32_t n) {
  KnWithCallpath("SetNumThreads(int)", kClass, [&] { SetUserDataValue(File(), kNumThreads, Number(n)); });
}

int32_t knRegistry::GetTipIndex() {
  return KnWithCallpath("GetTipIndex()", kClass, [&] { return GetUserDataInt(File(), kTipIndex); });
}

void knRegistry::SetTipIndex(int32_t n) {
  KnWithCallpath("SetTipIndex(int)", kClass, [&] { SetUserDataValue(File(), kTipIndex, Number(n)); });
}

// The highest accepted value is one below the largest 32-bit integer, so a caller can add one and
// store the sum without overflow. A negative or larger stored value reads as 4.
int32_t knRegistry::GetTimesRun() {
  return KnWithCallpath("GetTimesRun()", kClass, [&] { return GetUserDataInt(File(), kTimesRun); });
}

void knRegistry::SetTimesRun(int32_t n) {
  KnWithCallpath("SetTimesRun(int)", kClass, [&] { SetUserDataValue(File(), kTimesRun, Number(n)); });
}

// This key is not added by CheckAndUpdateRegistry, so until a setter has stored it the result is
// 0, the same as for a value out of range.
int32_t knRegistry::GetVersionToUpdate() {
  return KnWithCallpath("GetVersionToUpdate()", kClass, [&] { return GetUserDataInt(File(), kVersionToUpdate); });
}

void knRegistry::SetVersionToUpdate(int32_t n) {
  KnWithCallpath("SetVersionToUpdate(int)", kClass,
                 [&] { SetUserDataValue(File(), kVersionToUpdate, Number(n)); });
}

// Gives the folder as it stands in the file, without cleaning it or testing that it exists;
// knPreferencesModel does both.
void knRegistry::GetUserDataPath(KnString& text) {
  KnWithCallpath("GetUserDataPath()", kClass, [&] {
    KnIniFile file = ReadFile(File());
    text = Value(file.GetSection(kUserDataSection), kDataDirectory);
  });
}

void knRegistry::SetUserDataPath(const KnString& path) {
  KnWithCallpath("SetUserDataPath(KnString)", kClass,
                 [&] { SetUserDataValue(File(), kDataDirectory, path); });
}

void knRegistry::GetUserDataSessionPref(double& knotAlpha, double& apcAlpha, double& aapcAlpha,
                                        double& jumpCrAlpha, int32_t& seed) {
  KnWithCallpath("GetUserDataSessionPref(double, double, double, double, int)", kClass, [&] {
    // All five results are set first, so they are defined when the section is missing. In that
    // case, or when a key is missing, the caller gets 0, which is no valid alpha level; a damaged
    // value gives 0.05, or 7160 for the seed.
    knotAlpha = apcAlpha = aapcAlpha = jumpCrAlpha = 0.0;
    seed = 0;
    KnIniFile file = ReadFile(File());
    const KnIniSection* section = file.GetSection(kUserDataSection);
    if (section == nullptr) return;
    knotAlpha = CheckedDouble(section, kAlphaKnot);
    apcAlpha = CheckedDouble(section, kAlphaAPC);
    aapcAlpha = CheckedDouble(section, kAlphaAAPC);
    jumpCrAlpha = CheckedDouble(section, kAlphaJumpCR);
    seed = CheckedInt(section, KeyOf(kSeed));
  });
}

void knRegistry::SetUserDataSessionPref(double knotAlpha, double apcAlpha, double aapcAlpha, double jumpCrAlpha,
                                        int32_t seed) {
  KnWithCallpath("SetUserDataSessionPref(double, double, double, double, int)", kClass, [&] {
    // All five values go into one change and so into one write; with separate setters the file
    // would be written five times and could be left with a mix of old and new values if one of
    // them failed.
    ChangeSection(File(), kUserDataSection, [&](KnIniSection& section) {
      // ShortNumber keeps the alpha level exact: 0.05 is stored as "0.05" and reads back as the
      // same double.
      section.SetString(kAlphaKnot, ShortNumber(knotAlpha).GetCString());
      section.SetString(kAlphaAPC, ShortNumber(apcAlpha).GetCString());
      section.SetString(kAlphaAAPC, ShortNumber(aapcAlpha).GetCString());
      section.SetString(kAlphaJumpCR, ShortNumber(jumpCrAlpha).GetCString());
      section.SetString(kSeed, Number(seed).GetCString());
    });
  });
}

KnString knRegistry::GetSiteAddress() {
  return KnWithCallpath("GetSiteAddress()", kClass, [&] {
    KnIniFile file = ReadFile(File());
    KnString value;
    const KnIniSection* section = file.GetSection(kUserDataSection);
    // The default is given for a missing key here and once more below for a key with an empty
    // value or a missing section. All slashes at the end are then removed, from the default as
    // well, so a caller that appends a path has to supply the slash.
    if (section != nullptr) section->GetString(value, kSiteAddress, kDefaultSiteAddress);
    if (value.GetIsEmpty()) value = kDefaultSiteAddress;
    std::string text = value.GetCString();
    while (!text.empty() && text.back() == '/') text.pop_back();
    return KnString(text.c_str());
  });
}

void knRegistry::SetSiteAddress(const KnString& address) {
  KnWithCallpath("SetSiteAddress(KnString)", kClass, [&] { SetUserDataValue(File(), kSiteAddress, address); });
}

// Unlike the filter and notice switches this one must be the whole word, in any case: "True" and
// "TRUE" are on, while "true " with a blank, a missing key or any other text is off.
bool knRegistry::GetFSMDefault() {
  return KnWithCallpath("GetFSMDefault()", kClass, [&] {
    KnIniFile file = ReadFile(File());
    KnString value = Value(file.GetSection(kUserDataSection), kFSMDefault);
    value.ToLowercase();
    return value == KnString("true");
  });
}

void knRegistry::SetFSMDefault(bool value) {
  KnWithCallpath("SetFSMDefault(bool)", kClass, [&] {
    // Written with a capital, as CheckAndUpdateRegistry does for a missing key; the getter turns
    // the text to lower case before it compares.
    SetUserDataValue(File(), kFSMDefault, KnString(value ? "True" : "False"));
  });
}
