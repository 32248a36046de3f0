#pragma once
// knSessionFromDictionary: builds a session from a dictionary: the export
// dictionary of the Quarnel statistics package (column roles derived from
// the headings, or an INI dictionary's own positions) and the earlier
// dictionary record whose roles are already worked out. Dictionary problems
// become load errors of the session (knSession::AddLoadErrorText), not
// exceptions; the import stops at the first one and keeps what it had set.
//
// Ownership: Make returns a new session the caller owns; the other members
// change the session handed in and keep nothing. Thread safety: plain
// functions; one thread per session.

#include <cstdint>
#include <memory>

class KnString;
class XSExportDict;
class XSUserDict;
class knSession;

class knSessionFromDictionary {
 public:
  // The session of an export dictionary: ReadIniDictionary (positions from
  // the dictionary when bUseDictPositions, else from the headings; a
  // standard population ignored with bIgnoreStdPop); when that succeeded
  // NV_MAX_KNOTS := GetEstimatedMaxKNsFromData(); NV_OPT55 for a disparity
  // session; then the dictionary's session options (IniSessionOptions).
  static std::unique_ptr<knSession> Make(const XSExportDict& dict, bool bUseDictPositions, bool bIgnoreStdPop);
  // The session of an earlier dictionary record.
  static std::unique_ptr<knSession> Make(XSUserDict userDict);

  // Reads the dictionary's file layout, variables and column roles into s;
  // false after a load error.
  static bool ReadIniDictionary(knSession& s, const XSExportDict& dict, bool bUseDictPositions, bool bIgnoreStdPop);
  // Statistic code of a column heading (case and surrounding blanks
  // ignored); 42 for a table variable.
  static int32_t GetStatType(const KnString& heading);
  // Dependent variable, standard-error column and error model from the
  // statistic columns (1-based, 0 none). A negative rate, count or SE
  // position raises; no rate, count or disparity column raises a
  // notification.
  static void SetHeterFromDict(knSession& s, int16_t ratePos, int16_t countPos, int16_t sePos, int16_t popPos,
                               int16_t stdPopPos, int16_t delayPos, int16_t delayCountPos, int16_t delaySEPos,
                               int16_t disparityPos);
  static void CreateSessionFromUserDict(knSession& s, XSUserDict userDict);

 private:
  // Steps of ReadIniDictionary and CreateSessionFromUserDict, one per part of
  // the dictionary. A step returning false has added a load error, which
  // ends the import.
  struct DictionaryStats;  // statistics present among the headings
  struct DictionaryRoles;  // what assigning the column roles found
  struct StatPositions;    // columns of the statistic roles
  static bool CheckDictionarySessionType(knSession& s, const XSExportDict& dict);
  static bool ReadDictionaryFileLayout(knSession& s, const XSExportDict& dict);
  static bool CheckDictionaryExportSettings(knSession& s, const XSExportDict& dict);
  static void ReadDictionaryVariables(knSession& s, const XSExportDict& dict);
  static DictionaryStats FindDictionaryStats(knSession& s, const XSExportDict& dict, bool bIgnoreStdPop);
  static DictionaryRoles AssignDictionaryColumnRoles(knSession& s, const XSExportDict& dict,
                                                     const DictionaryStats& present, bool bIgnoreStdPop);
  static void AssignDictionaryTableColumn(knSession& s, int32_t column, const DictionaryStats& present,
                                          DictionaryRoles& roles);
  static void AssignDictionaryStatColumn(knSession& s, int32_t j, int32_t code, bool bIgnoreStdPop, StatPositions& pos,
                                         DictionaryRoles& roles);
  static DictionaryRoles ReadDictionaryPositions(knSession& s, const XSExportDict& dict,
                                                 const DictionaryStats& present);
  static bool ReadIndependentLabels(knSession& s, int32_t sessionType, const DictionaryStats& present, bool trend);
  static bool MarkUnusedIndependentLabel(knSession& s, KnString& label, bool trend);
  static void AddNonNumericIndependentError(knSession& s, const DictionaryStats& present);
  static void SetDependentTypeFromDictionary(knSession& s, const DictionaryStats& present, bool crude);
  static void ReadUserDictFileLayout(knSession& s, const XSUserDict& r);
  static void AssignUserDictRoles(knSession& s, const XSUserDict& r);
};
