/*
 * Turns a dictionary file into the data file's path and text layout, the session kind and a list
 * of columns with their optional formats. The constructor picks one of two reading paths, and both
 * parse the file into a local KnIniFile and copy what they keep into members. The order of the
 * steps matters: the dictionary's own path is set first because relative data file names and error
 * messages use it, and the session kind is set before the columns because it decides which section
 * lists them. Small helpers turn words into flags, delimiters and missing-value texts. After
 * construction, the lookups work on the column list and split it into calculated and table columns
 * by the session kind.
 */
#include "input/dictionary/XSExportDict.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_FileTools.h"
#include "core/KnIniFile.h"

namespace {

constexpr const char* kSource = "XSExportDict";

// Returns the key's text by value. Callers test it for emptiness, so a missing key and a key with
// an empty value are treated alike.
KnString Value(const KnIniSection& section, const char* key) {
  KnString value;
  section.GetString(value, key);
  return value;
}

// A dictionary flag: "true" in any letter case; "false" or an absent key is
// false. Another word is refused: taking it for false could, for example,
// read a data file with flag columns as if it had none.
bool BoolValue(const KnIniSection& section, const char* key) {
  // Two copies are kept: the lowercased one is compared, so "TRUE" and "True" both pass, while the
  // one as written goes into the error message.
  const KnString written = Value(section, key);
  KnString value(written);
  value.ToLowercase();
  if (value == "true") return true;
  if (value == "false" || value.GetIsEmpty()) return false;
  KnException::Generatef("\"%s\" is not a supported value for \"%s\".", kSource, written.GetCString(), key);
}

// Field delimiter words; false for any other value.
bool DelimiterFromWord(const KnString& word, char& delimiter) {
  // The caller's delimiter is written only when a word matches. An empty word matches nothing, so
  // the caller cannot go on without a delimiter key.
  if (word == "tab") {
    delimiter = '\t';
  } else if (word == "space") {
    delimiter = ' ';
  } else if (word == "comma") {
    delimiter = ',';
  } else if (word == "semi-colon") {
    delimiter = ';';
  } else {
    return false;
  }
  return true;
}

// "period" and "NA" name their texts; "space" and an absent value give one
// space. Another word is kept as written so that the session refuses it.
KnString MissingFromWord(const KnString& word) {
  // The comparison is exact: "NA" is recognised here, while "na" falls through to the last line
  // and is handed back unchanged.
  if (word == "period") return KnString(".");
  if (word == "NA") return KnString("NA");
  if (word == "space" || word.GetIsEmpty()) return KnString(" ");
  return word;
}

// The format section of a variable: "Format=<name>", or else the name in
// double quotes; null when there is neither.
KnIniSection* FindFormatSection(KnIniFile& iniFile, const KnString& name) {
  // For a column named Age this looks for the section "Format=Age" first and "Format="Age""
  // second, so the unquoted form wins when a file has both.
  KnString sectionName("Format=");
  sectionName << name;
  KnIniSection* section = iniFile.GetSection(sectionName.GetCString());
  if (section == nullptr) {
    KnString quoted("Format=\"");
    quoted << name << "\"";
    section = iniFile.GetSection(quoted.GetCString());
  }
  return section;
}

// A column without a format section is normal, not an error: it becomes a variable with a null
// format.
XSVariable ReadVariable(KnIniFile& iniFile, const KnString& name) {
  KnIniSection* formatSection = FindFormatSection(iniFile, name);
  if (formatSection == nullptr) return XSVariable(name.GetCString(), nullptr);
  KnFormat format;
  format.SetDataType('I');
  try {
    format.Read(formatSection, 'I');
  } catch (KnException& e) {
    // A bad format line: say where it is, since the line itself is not named.
    const KnString message(e.GetErrorMessage());
    // The old text was copied into a KnString first because it is an argument of the very call
    // that replaces it. The exception is caught by reference and rethrown with a bare throw, so
    // the same object travels on with the longer message.
    e.SetErrorMessage("%s (section \"%s\" of %s)", message.GetCString(), formatSection->GetName(), iniFile.GetName());
    throw;
  }
  return XSVariable(name.GetCString(), &format);
}

// The keys of the data file's text layout, in the order both dictionary
// forms read them: file format, field delimiter (an unknown word raises),
// missing character and quoting of fields that hold the delimiter.
void ReadDelimitedLayout(const KnIniSection& section, bool& bUnixFileFormat, char& cFieldDelimiter,
                         KnString& sMissingString, bool& bFieldsWithDelimiterInQuotes) {
  // Only the exact word "UNIX" sets the flag. Any other word, and a missing key, gives false
  // without an error.
  bUnixFileFormat = (Value(section, "File format") == "UNIX");
  const KnString delimiter = Value(section, "Field delimiter");
  if (!DelimiterFromWord(delimiter, cFieldDelimiter)) {
    KnException::Generatef("\"%s\" is not a supported Field delimiter.", kSource, delimiter.GetCString());
  }
  sMissingString = MissingFromWord(Value(section, "Missing character"));
  bFieldsWithDelimiterInQuotes = BoolValue(section, "Fields with delimiter in quotes");
}

// Builds the names of numbered keys: ("Var", 3, "Type") gives "Var3Type", and ("Title", 1, "")
// gives "Title1".
KnString NumberedKey(const char* prefix, int32_t i, const char* suffix) {
  KnString key(prefix);
  key << i << suffix;
  return key;
}

}  // namespace

XSExportDict::XSExportDict(const char* fileName, bool iniDictionary) {
  KnWithCallpath("XSExportDict(const char*)", kSource, [&] {
    // The null test has to come before the dereference; the two together refuse both a null
    // pointer and an empty string.
    if (fileName == nullptr || *fileName == '\0') {
      KnException::Generate("Empty string pointer passed to constructor.", kSource);
    }
    // Has to precede both setups: SetDataFileFromDictionary takes the folder from this path, and
    // the messages about missing sections print it.
    dictionaryFile_.SetFullPath(fileName);
    iniSessionOptions_.Init();
    bIniDictionary_ = iniDictionary;
    if (iniDictionary) {
      IniSetup(fileName);
    } else {
      Setup(fileName);
    }
  });
}

XSExportDict::~XSExportDict() = default;

// The path is taken from a local copy, so the member is not touched. It is returned as a KnString
// of its own because the copy ends with the call.
KnString XSExportDict::GetDictionaryFileName() const {
  KnFileName copy(dictionaryFile_);
  return KnString(copy.GetFullPath());
}

KnString XSExportDict::GetDataFileName() const {
  KnFileName copy(dataFile_);
  return KnString(copy.GetFullPath());
}

// Unlike a name read from the dictionary, this one is not tied to the dictionary's folder, and no
// check is made that the file exists.
void XSExportDict::SetDataFileName(const KnString& fileName) {
  KnWithCallpath("SetDataFileName()", kSource, [&] { dataFile_.SetFullPath(fileName.GetCString()); });
}

KnString XSExportDict::GetMatrixFileName() const {
  KnFileName copy(matrixFile_);
  return KnString(copy.GetFullPath());
}

// Resolves the data file name in two steps: first the path as the dictionary means it, then, if no
// file is there, the bare file name in the dictionary's folder. It needs dictionaryFile_ to be set
// already.
void XSExportDict::SetDataFileFromDictionary(const KnString& path) {
  // A relative name is relative to the dictionary's folder, not to the
  // current one (where a file of that name would be taken silently).
  const char* text = path.GetCString();
  // The empty test comes first, so text[0] is read only when there is a character. "data.txt" and
  // "sub/data.txt" count as relative; "/data.txt" and anything with a colon in second place, such
  // as "C:\data.txt", do not.
  const bool relative = !path.GetIsEmpty() && !KnFileName::IsSeparator(text[0]) &&
                        !(path.GetLength() >= 2 && text[1] == ':');
  if (relative) {
    KnFileName beside(dictionaryFile_);
    KnString full(beside.GetLocation());
    // The name is appended with nothing in between, so this relies on GetLocation ending with a
    // separator.
    full << path;
    dataFile_.SetFullPath(full.GetCString());
  } else {
    dataFile_.SetFullPath(text);
  }
  // An empty name has no file to look for, so the fallback is skipped for it as well as for a file
  // that exists.
  if (path.GetIsEmpty() || KnIO_FileExists(dataFile_.GetFullPath())) return;
  // A path written on another machine: try the same name beside the dictionary.
  KnFileName beside(dictionaryFile_);
  // For a dictionary /work/run.dic that names /old/a.txt, the candidate is /work/a.txt. If that
  // file is missing too, the path from the first step stays and no error is raised here.
  KnString candidate(beside.GetLocation());
  candidate << dataFile_.GetCompleteFileName();
  if (KnIO_FileExists(candidate.GetCString())) dataFile_.SetFullPath(candidate.GetCString());
}

void XSExportDict::CheckIndex(int32_t i) const {
  // 1-based index; the message reports the 0-based position.
  if (i < 1 || i > GetNumVariables()) {
    // With 3 variables, index 4 gives "Index 3 out of range; vector is from 0 to 2". With an empty
    // list the upper bound reads -1. The source is "KnVector" here, not kSource.
    KnException::Generatef("Index %d out of range; vector is from %d to %d", "KnVector", static_cast<int>(i - 1), 0,
                           static_cast<int>(GetNumVariables() - 1));
  }
}

XSVariable& XSExportDict::GetVariable(int32_t i) {
  // The lambda spells out its reference return type. Without it the type would be deduced as a
  // plain XSVariable, and the caller would no longer get the list's own element.
  return KnWithCallpath("GetVariable(int)", kSource, [&]() -> XSVariable& {
    CheckIndex(i);
    return vVariables_.GetElement(static_cast<uint32_t>(i - 1));
  });
}

const XSVariable& XSExportDict::GetVariable(int32_t i) const {
  return KnWithCallpath("GetVariable(int) const", kSource, [&]() -> const XSVariable& {
    CheckIndex(i);
    return vVariables_.GetElement(static_cast<uint32_t>(i - 1));
  });
}

const XSVariable& XSExportDict::GetVariable(const KnString& name) const {
  // The search runs outside KnWithCallpath, which is entered only to raise the error. Of several
  // variables with the same name, the first one in file order is returned.
  for (const XSVariable& variable : vVariables_) {
    if (name == variable.GetName()) return variable;
  }
  return KnWithCallpath("GetVariable(KnString)", kSource, [&]() -> const XSVariable& {
    // The lambda has no return statement, so it depends on Generatef throwing. The other lookups
    // that end in Generatef depend on it too.
    KnException::Generatef("Unable to find Variable %s in Dictionary file.", kSource, name.GetCString());
  });
}

int32_t XSExportDict::GetVariablePosition(const KnString& name) const {
  int32_t position = 1;
  for (const XSVariable& variable : vVariables_) {
    if (name == variable.GetName()) return position;
    ++position;
  }
  return -1;
}

void XSExportDict::RemoveVariable(XSVariable& variable, int32_t i) {
  KnWithCallpath("RemoveVariable()", kSource, [&] {
    CheckIndex(i);
    // The element is copied out before it is removed. Variables after it move down by one, so an
    // index taken before the call may no longer fit: after removing 2 of 4, the former number 3 is
    // number 2.
    variable = vVariables_.GetElement(static_cast<uint32_t>(i - 1));
    vVariables_.RemoveElement(static_cast<uint32_t>(i - 1));
  });
}

int32_t XSExportDict::GetNumCalculatedVariables() const {
  return KnWithCallpath("GetNumCalculatedVariables()", kSource, [&]() -> int32_t {
    int32_t count = 0;
    for (const XSVariable& variable : vVariables_) {
      // Whether a variable counts as calculated depends on the session kind as well as on the
      // variable, so the answer is meaningful only once iSessionType_ has been set.
      if (variable.IsCalculatedVariable(iSessionType_)) ++count;
    }
    return count;
  });
}

int32_t XSExportDict::GetNumTableVariables() const {
  return KnWithCallpath("GetNumTableVariables()", kSource, [&]() -> int32_t {
    // Table variables are whatever is not calculated, so the two counts always add up to the
    // number of variables.
    return GetNumVariables() - GetNumCalculatedVariables();
  });
}

const XSVariable& XSExportDict::GetCalculatedVariable(const KnString& name) const {
  return KnWithCallpath("GetCalculatedVariable(KnString)", kSource, [&]() -> const XSVariable& {
    for (const XSVariable& variable : vVariables_) {
      if (variable.IsCalculatedVariable(iSessionType_) && name == variable.GetName()) return variable;
    }
    KnException::Generatef("Calculated variable %s not found.", kSource, name.GetCString());
  });
}

const XSVariable& XSExportDict::GetCalculatedVariable(int32_t k) const {
  return KnWithCallpath("GetCalculatedVariable(int)", kSource, [&]() -> const XSVariable& {
    int32_t seen = 0;
    for (const XSVariable& variable : vVariables_) {
      // The counter rises only for calculated variables, because && skips ++seen for the others.
      // In the list table, calculated, calculated, k = 2 gives the third variable, and k = 3
      // raises "Attempt to get Calculated variable 3 of 2 Calculated variables." A k of 0 or less
      // never matches, since seen is at least 1 when compared.
      if (variable.IsCalculatedVariable(iSessionType_) && ++seen == k) return variable;
    }
    KnException::Generatef("Attempt to get Calculated variable %d of %d Calculated variables.", kSource,
                           static_cast<int>(k), static_cast<int>(seen));
  });
}

const XSVariable& XSExportDict::GetTableVariable(const KnString& name) const {
  return KnWithCallpath("GetTableVariable(KnString)", kSource, [&]() -> const XSVariable& {
    for (const XSVariable& variable : vVariables_) {
      // Both conditions must hold, so a calculated variable of that name is passed over and does
      // not end the search.
      if (!variable.IsCalculatedVariable(iSessionType_) && name == variable.GetName()) return variable;
    }
    KnException::Generatef("Table variable %s not found.", kSource, name.GetCString());
  });
}

const XSVariable& XSExportDict::GetTableVariable(int32_t k) const {
  return KnWithCallpath("GetTableVariable(int)", kSource, [&]() -> const XSVariable& {
    int32_t seen = 0;
    for (const XSVariable& variable : vVariables_) {
      // The mirror image of GetCalculatedVariable(int): k counts only the variables that are not
      // calculated, so it can differ from the variable's position in the whole list.
      if (!variable.IsCalculatedVariable(iSessionType_) && ++seen == k) return variable;
    }
    KnException::Generatef("Attempt to get Table variable %d of %d Table variables.", kSource, static_cast<int>(k),
                           static_cast<int>(seen));
  });
}

XSVariable& XSExportDict::GetTableVariable(const KnString& name) {
  // Casting const away is legitimate because this overload is called only on a non-const
  // dictionary. The search itself stays in one place, the const version.
  return const_cast<XSVariable&>(static_cast<const XSExportDict*>(this)->GetTableVariable(name));
}

XSVariable& XSExportDict::GetTableVariable(int32_t k) {
  return const_cast<XSVariable&>(static_cast<const XSExportDict*>(this)->GetTableVariable(k));
}

// Maps the session kind to a section name, so iSessionType_ has to be set first. The section is
// looked up in the caller's iniFile, and the pointer should be used only while that object lives.
KnIniSection* XSExportDict::GetVariableSection(KnIniFile& iniFile) const {
  return KnWithCallpath("GetVariableSection()", kSource, [&]() -> KnIniSection* {
    const char* name = nullptr;
    switch (iSessionType_) {
      case RATE:
      case SURVIVAL_VARIABLES:
      case CASE_LISTING:
      case FREQUENCY:
      case DISPARITY:
        name = "Variables";
        break;
      case SURVIVAL_LIFE_PAGE:
      case SURVIVAL_VARIANT:
        name = "Life Page Variables";
        break;
      case MPSIR_OE_PAGE:
        name = "MPSir O/E Page Variables";
        break;
      case PREVALENCE:
        name = "Prevalence Page Variables";
        break;
      case SURVIVAL_SUMMARY_PAGE:
        name = "Summary Page Variables";
        break;
      case SURVIVAL_Z_STATISTICS_PAGE:
        name = "Z-Statistics Page Variables";
        break;
      default:
        // A kind without a case, such as UNKNOWN_SESSION, leaves name null. That skips the lookup
        // and ends in the same error as a section that is absent.
        break;
    }
    KnIniSection* section = (name != nullptr) ? iniFile.GetSection(name) : nullptr;
    if (section == nullptr) KnException::Generate("The Variable Section could not be found.", kSource);
    return section;
  });
}

// ---- export mode ----

void XSExportDict::Setup(const char* fileName) {
  KnWithCallpath("Setup()", kSource, [&] {
    KnIniFile iniFile(fileName);
    ReadSystemSection(iniFile);
    // Has to run before ReadVariables, which finds its section through the session kind set here.
    ReadSessionOptionsSection(iniFile);
    ReadExportOptionsSection(iniFile);
    ReadVariables(iniFile);
  });
}

void XSExportDict::ReadSystemSection(KnIniFile& iniFile) {
  KnWithCallpath("ReadSystemSection()", kSource, [&] {
    const KnIniSection* section = iniFile.GetSection("System");
    if (section == nullptr) {
      // The section is dereferenced right after this block, so the call must not return. The same
      // holds for the other section checks of this kind.
      KnException::GenerateNotificationf("Section \"[%s]\" not found in %s", kSource, "System",
                                         GetDictionaryFileName().GetCString());
    }
    SetDataFileFromDictionary(Value(*section, "Output filename"));
    matrixFile_.SetFullPath(Value(*section, "Matrix filename").GetCString());
    sDatabaseName_ = Value(*section, "Database name");
    vTitles_.RemoveAllElements();
    // Reading stops at the first empty title: with Title1 and Title3 but no Title2, only Title1 is
    // kept.
    for (int32_t i = 1;; ++i) {
      const KnString title = Value(*section, NumberedKey("Title", i, "").GetCString());
      if (title.GetIsEmpty()) break;
      vTitles_.AddElement(title);
    }
  });
}

void XSExportDict::ReadSessionOptionsSection(KnIniFile& iniFile) {
  KnWithCallpath("ReadSessionOptionsSection()", kSource, [&] {
    const KnIniSection* section = iniFile.GetSection("Session Options");
    if (section != nullptr) {
      const KnString type = Value(*section, "Type");
      if (type == "Rate") {
        iSessionType_ = RATE;
      } else if (type == "Survival") {
        // The first page section present decides; none leaves the kind.
        if (iniFile.GetSection("Life Page Variables") != nullptr) {
          // The order of these tests is a priority: a file with both "Life Page Variables" and
          // "Variables" becomes SURVIVAL_LIFE_PAGE. With none of the four sections the kind stays
          // UNKNOWN_SESSION, and ReadVariables then raises its missing-section error.
          iSessionType_ = SURVIVAL_LIFE_PAGE;
        } else if (iniFile.GetSection("Variables") != nullptr) {
          iSessionType_ = SURVIVAL_VARIABLES;
        } else if (iniFile.GetSection("Summary Page Variables") != nullptr) {
          iSessionType_ = SURVIVAL_SUMMARY_PAGE;
        } else if (iniFile.GetSection("Z-Statistics Page Variables") != nullptr) {
          iSessionType_ = SURVIVAL_Z_STATISTICS_PAGE;
        }
      } else if (type == "Case Listing") {
        iSessionType_ = CASE_LISTING;
      } else if (type == "Frequency") {
        iSessionType_ = FREQUENCY;
      } else if (type == "MP-SIR") {
        iSessionType_ = SURVIVAL_LIFE_PAGE;
      } else if (type == "Limited-Duration Prevalence") {
        iSessionType_ = PREVALENCE;
      } else if (type == "Disparity") {
        iSessionType_ = DISPARITY;
      } else if (type.GetIsEmpty()) {
        KnException::Generate("No session type specified in dictionary file.", kSource);
      } else {
        KnException::Generate("This type of Dictionary is not supported at this time.", kSource);
      }
      // The section is copied because the KnIniFile is local to Setup and gone once reading ends.
      // The return below leaves the lambda, so the detection by pages runs only for files without
      // this section.
      sessionOptions_ = *section;
      return;
    }

    // An older export without the section: detect the kind from its pages.
    const char* const lifePages[] = {"Summary Page Variables", "Life Page Variables", "Z-Statistics Page Variables"};
    const char* const prevalencePages[] = {"Prevalence Page Variables", "Summary Survival Page Variables",
                                           "Detailed Survival Page Variables"};
    const char* const mpsirPages[] = {"MPSir O/E Page Variables", "MPSir Frequency Page Variables"};
    // Shared by the three loops so that the first page found decides. A file with both "Life Page
    // Variables" and "Prevalence Page Variables" is taken as SURVIVAL_LIFE_PAGE, because the
    // lifePages list is searched first.
    bool found = false;
    for (const char* page : lifePages) {
      if (!found && iniFile.GetSection(page) != nullptr) {
        iSessionType_ = SURVIVAL_LIFE_PAGE;
        found = true;
      }
    }
    for (const char* page : prevalencePages) {
      if (!found && iniFile.GetSection(page) != nullptr) {
        iSessionType_ = PREVALENCE;
        found = true;
      }
    }
    for (const char* page : mpsirPages) {
      if (!found && iniFile.GetSection(page) != nullptr) {
        iSessionType_ = SURVIVAL_LIFE_PAGE;
        found = true;
      }
    }
    if (!found) {
      const KnString dictName = GetDictionaryFileName();
      KnException::GenerateNotificationf(
          "\"%s\" is out of date. \n\"%s\" section could not be found, and session type could not be auto-detected.",
          kSource, dictName.GetCString(), "Session Options");
    }
    // Reached only when a kind was detected. Readers of the session options then get an empty
    // section rather than having to handle a missing one.
    sessionOptions_ = KnIniSection("Session Options");
  });
}

void XSExportDict::ReadExportOptionsSection(KnIniFile& iniFile) {
  KnWithCallpath("ReadExportOptionsSection()", kSource, [&] {
    const KnIniSection* section = iniFile.GetSection("Export Options");
    if (section == nullptr) {
      KnException::GenerateNotificationf("\"%s\" section could not be found in %s", kSource, "Export Options",
                                         GetDictionaryFileName().GetCString());
    }
    bGZipped_ = BoolValue(*section, "GZipped");

    const KnString format = Value(*section, "Variable format");
    if (format == "numeric") {
      iVarFormat_ = NUMERIC;
    } else if (format == "quotedlabels") {
      iVarFormat_ = QUOTED_LABELS;
    } else if (format == "labels") {
      iVarFormat_ = LABELS;
    } else {
      // The key is required: an empty or absent format matches none of the three words and ends
      // here as well.
      KnException::Generatef("\"%s\" is not a supported format type.", kSource, format.GetCString());
    }

    ReadDelimitedLayout(*section, bUnixFileFormat_, cFieldDelimiter_, sMissingString_,
                        bFieldsWithDelimiterInQuotes_);
    bRemoveThousandsSeparators_ = BoolValue(*section, "Remove thousands separators");
    bFlagsIncluded_ = BoolValue(*section, "Flags included");
    bVarNamesIncluded_ = BoolValue(*section, "Variable names included");
  });
}

void XSExportDict::ReadVariables(KnIniFile& iniFile) {
  KnWithCallpath("ReadVariables()", kSource, [&] {
    const KnIniSection* section = GetVariableSection(iniFile);
    vVariables_.RemoveAllElements();
    for (int32_t i = 1;; ++i) {
      // The numbering must have no gaps: with Var1Name, Var2Name and Var4Name, the list ends after
      // two variables.
      const KnString name = Value(*section, NumberedKey("Var", i, "Name").GetCString());
      if (name.GetIsEmpty()) break;
      vVariables_.AddElement(ReadVariable(iniFile, name));
    }
  });
}

// ---- INI mode ----

void XSExportDict::IniSetup(const char* fileName) {
  KnWithCallpath("IniSetup()", kSource, [&] {
    KnIniFile iniFile(fileName);
    iSessionType_ = UNKNOWN_SESSION;
    // -1 marks a role that no column has. Real positions start at 1, so the two cannot be
    // confused.
    iDependentPosition_ = -1;
    iIndependentPosition_ = -1;
    iCountPosition_ = -1;
    iPopulationPosition_ = -1;
    iStdPopulationPosition_ = -1;
    vByVarPositions_.RemoveAllElements();
    // Has to come before IniReadVariables: it sets the kind to RATE, and with UNKNOWN_SESSION no
    // variable section would be found.
    IniReadDatafileOptionsSection(iniFile);
    // The typed options are built from the file name rather than from iniFile. An exception raised
    // there ends the constructor like any other.
    iniSessionOptions_ = IniSessionDict(fileName);
    // The section is optional in this mode; without it sessionOptions_ stays as it was
    // constructed.
    if (const KnIniSection* options = iniFile.GetSection("Session Options")) sessionOptions_ = *options;
    IniReadVariables(iniFile);
  });
}

void XSExportDict::IniReadDatafileOptionsSection(KnIniFile& iniFile) {
  KnWithCallpath("IniReadDatafileOptionsSection()", kSource, [&] {
    const KnIniSection* section = iniFile.GetSection("Datafile Options");
    if (section == nullptr) {
      KnException::GenerateNotificationf("Section \"[%s]\" not found in %s", kSource, "Datafile Options",
                                         GetDictionaryFileName().GetCString());
    }
    SetDataFileFromDictionary(Value(*section, "Datafile name"));
    // The fixed layout of an INI dictionary's data file.
    iSessionType_ = RATE;
    // These values are set without looking at the file, so a "Flags included" or "Variable format"
    // key in [Datafile Options] has no effect on them.
    bRemoveThousandsSeparators_ = true;
    bFlagsIncluded_ = false;
    iVarFormat_ = NUMERIC;
    matrixFile_.SetFullPath("No Matrix File");
    sDatabaseName_ = "No Database Used";

    ReadDelimitedLayout(*section, bUnixFileFormat_, cFieldDelimiter_, sMissingString_,
                        bFieldsWithDelimiterInQuotes_);
    // This and the four layout values above are the parts of the layout that the file can choose
    // in this mode. "GZipped" is not read, so IsGZipped() stays false.
    bVarNamesIncluded_ = BoolValue(*section, "Variable names included");
  });
}

void XSExportDict::IniReadVariables(KnIniFile& iniFile) {
  KnWithCallpath("IniReadVariables()", kSource, [&] {
    const KnIniSection* section = GetVariableSection(iniFile);
    vVariables_.RemoveAllElements();
    for (int32_t i = 1;; ++i) {
      const KnString name = Value(*section, NumberedKey("Var", i, "Name").GetCString());
      if (name.GetIsEmpty()) break;
      const KnString role = Value(*section, NumberedKey("Var", i, "Type").GetCString());
      // One variable is added on each pass, whatever its role word, so the number i in the key is
      // also the variable's 1-based position in the list. The role positions stored below rely on
      // this.
      vVariables_.AddElement(ReadVariable(iniFile, name));
      // Roles are compared exactly; any other word gives the column no role.
      if (role == "dependent variable") {
        // For a role with a single position the last column wins: if Var2Type and Var5Type are
        // both "dependent variable", the position ends as 5.
        iDependentPosition_ = static_cast<int16_t>(i);
      } else if (role == "independent variable") {
        iIndependentPosition_ = static_cast<int16_t>(i);
      } else if (role == "count") {
        iCountPosition_ = i;
      } else if (role == "population") {
        iPopulationPosition_ = static_cast<int16_t>(i);
      } else if (role == "standard population") {
        iStdPopulationPosition_ = static_cast<int16_t>(i);
      } else if (role == "by-var") {
        // By-variables are collected instead of replaced, so several columns may have this role,
        // and they keep the order of their numbers.
        vByVarPositions_.AddElement(i);
      }
    }
  });
}
