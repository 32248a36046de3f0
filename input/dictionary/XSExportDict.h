#pragma once
// XSExportDict: a dictionary file read whole in the constructor: the
// export dictionary that the Quarnel statistics package writes beside an
// exported data file (export mode), or a hand-written INI dictionary (INI
// mode). Either way it names the data file and its layout (delimiter,
// missing-value text, quoting, thousands separators, flags, header line),
// the session kind that produced it and the columns (XSVariable), each with
// an optional value-label format. INI mode also gives column roles and the
// typed session options (IniSessionDict).
//
// Export dictionary sections: [System] (required: "Output filename",
// "Matrix filename", "Database name", "Title1".."), [Session Options]
// ("Type"), [Export Options] (required), the variable section of the session
// kind ("Var1Name".. up to the first empty name) and one "[Format=<name>]"
// (or "[Format=\"<name>\"]") section per formatted column, read with data
// type 'I'. Values are compared exactly, letter case included.
//
// The data file is made absolute, a relative name against the dictionary's
// folder; when it does not exist, a file of the same name beside the
// dictionary is taken instead (a path stored on another machine). A missing-character value other than "period", "NA", "space" or
// empty is kept as written, so the session built from the dictionary refuses
// it by name instead of reading the data with a wrong marker.
//
// Errors: KnExceptions (source "XSExportDict"); the constructor does not
// complete, so there is never a half-read dictionary. Each step adds its
// call-path entry (e.g. "ReadSessionOptionsSection()" inside "Setup()" inside
// "XSExportDict(const char*)").
// Ownership: owns everything it holds; it is not copied.
// Thread safety: a read dictionary may be queried from several threads.

#include <cstdint>

#include "core/KnFileName.h"
#include "core/KnIniSection.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "input/dictionary/IniSessionDict.h"
#include "input/dictionary/XSVariable.h"

class KnIniFile;

class XSExportDict {
 public:
  // Variable format of the export.
  enum VarFormat : int32_t { NUMERIC = 0, QUOTED_LABELS = 1, LABELS = 2, NO_VAR_FORMAT = 3 };
  // Session kinds of the exporting package.
  enum SessionType : int32_t {
    RATE = 0,
    SURVIVAL_LIFE_PAGE = 1,
    SURVIVAL_VARIABLES = 2,
    CASE_LISTING = 3,
    FREQUENCY = 4,
    MPSIR_OE_PAGE = 5,
    SURVIVAL_VARIANT = 6,
    PREVALENCE = 7,
    SURVIVAL_SUMMARY_PAGE = 8,
    SURVIVAL_Z_STATISTICS_PAGE = 9,
    UNKNOWN_SESSION = 10,
    DISPARITY = 11
  };

  // Reads the file: INI mode when iniDictionary is set, else export mode.
  // A null or empty name raises "Empty string pointer passed to constructor.".
  XSExportDict(const char* fileName, bool iniDictionary);
  XSExportDict(const XSExportDict&) = delete;
  XSExportDict& operator=(const XSExportDict&) = delete;
  ~XSExportDict();

  // Layout of the data file.
  bool FieldsWithDelimiterInQuotes() const { return bFieldsWithDelimiterInQuotes_; }
  bool FlagsIncluded() const { return bFlagsIncluded_; }
  bool IsGZipped() const { return bGZipped_; }
  bool RemoveThousandsSeparators() const { return bRemoveThousandsSeparators_; }
  bool IsUnixFileFormat() const { return bUnixFileFormat_; }
  bool VarNamesIncluded() const { return bVarNamesIncluded_; }
  char GetFieldDelimiter() const { return cFieldDelimiter_; }
  KnString GetMissingString() const { return sMissingString_; }
  int32_t GetSessionType() const { return iSessionType_; }
  int32_t GetVarFormat() const { return iVarFormat_; }

  // Full paths.
  KnString GetDictionaryFileName() const;
  KnString GetDataFileName() const;
  // Replaces the data file, made absolute.
  void SetDataFileName(const KnString& fileName);
  KnString GetMatrixFileName() const;
  KnString GetDatabaseName() const { return sDatabaseName_; }
  const KnVector<KnString>& GetTitles() const { return vTitles_; }
  // A copy of the [Session Options] section (empty when the file has none).
  const KnIniSection& GetSessionOptionsSection() const { return sessionOptions_; }

  // Variables, 1-based. An index outside the list raises "Index %d out of
  // range; vector is from %d to %d" (index - 1, 0, count - 1).
  int32_t GetNumVariables() const { return static_cast<int32_t>(vVariables_.GetNumElements()); }
  XSVariable& GetVariable(int32_t i);
  const XSVariable& GetVariable(int32_t i) const;
  // The first variable of that name; none raises "Unable to find Variable %s
  // in Dictionary file.".
  const XSVariable& GetVariable(const KnString& name) const;
  // 1-based position of the first variable of that name, -1 when none.
  int32_t GetVariablePosition(const KnString& name) const;
  // Copies variable i (1-based) out and removes it.
  void RemoveVariable(XSVariable& variable, int32_t i);

  // Calculated and table variables under the session kind (see
  // XSVariable::IsCalculatedVariable); k is 1-based.
  int32_t GetNumCalculatedVariables() const;
  int32_t GetNumTableVariables() const;
  const XSVariable& GetCalculatedVariable(const KnString& name) const;
  const XSVariable& GetCalculatedVariable(int32_t k) const;
  const XSVariable& GetTableVariable(const KnString& name) const;
  XSVariable& GetTableVariable(const KnString& name);
  const XSVariable& GetTableVariable(int32_t k) const;
  XSVariable& GetTableVariable(int32_t k);

  // The variable section of the session kind; "The Variable Section could
  // not be found." when the kind has none or the file lacks it.
  KnIniSection* GetVariableSection(KnIniFile& iniFile) const;

  // INI mode: 1-based variable numbers of the roles, -1 when none; the
  // by-variable columns in file order; the typed session options.
  const KnVector<int32_t>& GetByVarPositions() const { return vByVarPositions_; }
  int16_t GetDependentPosition() const { return iDependentPosition_; }
  int16_t GetIndependentPosition() const { return iIndependentPosition_; }
  int32_t GetCountPosition() const { return iCountPosition_; }
  int16_t GetPopulationPosition() const { return iPopulationPosition_; }
  int16_t GetStdPopulationPosition() const { return iStdPopulationPosition_; }
  const IniSessionDict& GetIniSessionOptions() const { return iniSessionOptions_; }
  // True when the file was read as an INI dictionary.
  bool IsIniDictionary() const { return bIniDictionary_; }

 private:
  void Setup(const char* fileName);
  void ReadSystemSection(KnIniFile& iniFile);
  void ReadSessionOptionsSection(KnIniFile& iniFile);
  void ReadExportOptionsSection(KnIniFile& iniFile);
  void ReadVariables(KnIniFile& iniFile);
  void IniSetup(const char* fileName);
  void IniReadDatafileOptionsSection(KnIniFile& iniFile);
  void IniReadVariables(KnIniFile& iniFile);
  void SetDataFileFromDictionary(const KnString& path);
  void CheckIndex(int32_t i) const;

  bool bFieldsWithDelimiterInQuotes_ = false;
  bool bFlagsIncluded_ = false;
  bool bGZipped_ = false;
  bool bRemoveThousandsSeparators_ = false;
  bool bUnixFileFormat_ = false;
  bool bVarNamesIncluded_ = false;
  char cFieldDelimiter_ = ' ';
  KnString sMissingString_;
  int32_t iSessionType_ = UNKNOWN_SESSION;
  int32_t iVarFormat_ = NO_VAR_FORMAT;
  KnFileName dictionaryFile_;
  KnFileName dataFile_;
  KnFileName matrixFile_;
  KnIniSection sessionOptions_;
  KnString sDatabaseName_;
  KnVector<XSVariable> vVariables_;
  KnVector<KnString> vTitles_;
  KnVector<int32_t> vByVarPositions_;  // INI mode: 1-based by-variable columns
  int16_t iDependentPosition_ = -1;
  int16_t iIndependentPosition_ = -1;
  int32_t iCountPosition_ = -1;
  int16_t iPopulationPosition_ = -1;
  int16_t iStdPopulationPosition_ = -1;
  IniSessionDict iniSessionOptions_;
  bool bIniDictionary_ = false;
};
