// knSession: the session record (session files, templates and the head of
// every output file) and the classification of file names.

#include <cstring>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnFileOpenFailedException.h"
#include "core/KnIO_File.h"
#include "core/KnIO_FileTools.h"
#include "core/KnVersion.h"
#include "session/knNameTables.h"
#include "session/knRecordReader.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "session/knSessionTools.h"

namespace {

constexpr const char* kClass = "knSession";

// Record versions at which a section entered the session record (the named
// ones come from the session constants).
constexpr double kOldAdjustFormatsAdded = 4.12;
constexpr double kUseFlagsAdded = 4.322;
constexpr double kNewAdjustFormatsAdded = 5.03;
// Newest record version this reader understands.
constexpr double kNewestReadableVersion = 5.4;

// Length of the section name's counted text: 16 characters and the NUL.
constexpr int32_t kSectionNameLength = 17;

// Entries of a Short-counted list; a longer list would not read back whole.
constexpr uint32_t kMaxShortCount = 32767;

// version >= threshold, equal to three decimals.
bool AtLeast(double version, double threshold) { return CompareVersionNumbers(version, threshold) <= 0; }

// Smallest stored sizes, for bounding counts read from a file.
constexpr int32_t kBytesDouble = 8;
constexpr int32_t kBytesInt = 4;
constexpr int32_t kBytesBool = 1;
constexpr int32_t kBytesCString = 4;  // Int length (0 for a null text)
constexpr int32_t kBytesString = 1;   // the NUL alone
constexpr int32_t kBytesVariable = kBytesCString + 2 + kBytesBool;
constexpr int32_t kBytesExcludedValue = 3 * kBytesString;
constexpr int32_t kBytesClusterFormat = kBytesInt + kBytesString + kBytesInt + kBytesInt;

// Refuses to write a list whose length does not fit its Short count.
void CheckShortCount(uint32_t count, const char* what) {
  if (count > kMaxShortCount) {
    KnException::Generatef("The session cannot be saved: it holds %u %s, more than the %u a session file can store.",
                           kClass, static_cast<unsigned>(count), what, static_cast<unsigned>(kMaxShortCount));
  }
}

void ReadExcludedValue(KnIO_File* pIO, ExcludedDataPointValue& value) { value.Read(pIO); }

// Deletes the file of that name when the owner ends, unless released.
class TempFileOwner {
 public:
  explicit TempFileOwner(const KnString& name) : name_(name) {}
  TempFileOwner(const TempFileOwner&) = delete;
  TempFileOwner& operator=(const TempFileOwner&) = delete;
  ~TempFileOwner() {
    if (!name_.GetIsEmpty()) KnIO_DeleteFile(name_.GetCString());
  }
  void Release() { name_.Clear(); }

 private:
  KnString name_;
};

}  // namespace

// ---- writing ---------------------------------------------------------------------

void knSession::Write(KnIO_File* pIO) {
  KnWithCallpath("Write(KnIO_File *)", kClass, [&] {
    // Every Short-counted list is checked before anything is written, so a
    // refused save leaves no half record behind.
    CheckShortCount(variables_.GetNumElements(), "variables");
    CheckShortCount(byVarPositions_.GetNumElements(), "by-variables");
    CheckShortCount(rolePositions_.GetNumElements(), "variable roles");
    CheckShortCount(adjustFormats_.GetNumElements(), "adjustment groups");
    CheckShortCount(stringOptions_.GetNumElements(), "string options");

    SetString(SV_FILE_VERSION, FILE_VERSION);

    // Section name.
    pIO->WriteCString(TRENDKNOTSESSION.GetCString());
    // Numeric options: always exactly 75.
    pIO->WriteShort(static_cast<int16_t>(NUM_NUMERIC_OPTIONS));
    for (int32_t id = 0; id < NUM_NUMERIC_OPTIONS; ++id) {
      pIO->WriteDouble(numericOptions_.GetElement(static_cast<uint32_t>(id)));
    }
    // String options.
    pIO->WriteShort(static_cast<int16_t>(stringOptions_.GetNumElements()));
    for (const KnString& text : stringOptions_) pIO->WriteCString(text.GetCString());
    // Variables.
    pIO->WriteShort(static_cast<int16_t>(variables_.GetNumElements()));
    for (const knVariable& variable : variables_) variable.Write(pIO);
    // By-variable positions.
    pIO->WriteShort(static_cast<int16_t>(byVarPositions_.GetNumElements()));
    for (int32_t position : byVarPositions_) pIO->WriteInt(position);
    // Role positions (synthetic by-variables included).
    pIO->WriteShort(static_cast<int16_t>(rolePositions_.GetNumElements()));
    for (int32_t position : rolePositions_) pIO->WriteInt(position);
    // AAPC ranges.
    aapcRanges_.Write(pIO);
    // Adjustment formats, old form.
    knAdjustVarFormat::WriteListOldForm(pIO, adjustFormats_);
    // User-defined cohort cluster formats.
    pIO->WriteInt(static_cast<int32_t>(userCohortClusterFormats_.GetNumElements()));
    for (const knClusterFormat& format : userCohortClusterFormats_) format.Write(pIO);
    // Per-cohort use flags.
    pIO->WriteInt(static_cast<int32_t>(useCohortFlags_.GetNumElements()));
    for (bool use : useCohortFlags_) pIO->WriteBool(use);
    // Adjustment-group labels.
    adjGroupLabels_.Write(pIO);
    // Adjustment formats, new form.
    knAdjustVarFormat::WriteListNewForm(pIO, adjustFormats_);
    // Selected cohort-tree node paths.
    pIO->WriteInt(static_cast<int32_t>(selectedNodePaths_.GetNumElements()));
    for (const KnVector<KnString>& nodePath : selectedNodePaths_) {
      pIO->WriteInt(static_cast<int32_t>(nodePath.GetNumElements()));
      for (const KnString& label : nodePath) pIO->WriteString(label.GetCString());
    }
    // Excluded-point groups.
    pIO->WriteInt(static_cast<int32_t>(excludedPointGroups_.GetNumElements()));
    for (const KnVector<ExcludedDataPointValue>& group : excludedPointGroups_) {
      pIO->WriteInt(static_cast<int32_t>(group.GetNumElements()));
      for (const ExcludedDataPointValue& value : group) value.Write(pIO);
    }
    // Excluded x values.
    pIO->WriteInt(static_cast<int32_t>(excludedXValues_.GetNumElements()));
    for (const KnString& x : excludedXValues_) pIO->WriteString(x.GetCString());
  });
}

void knSession::Write(const char* fileName) {
  KnWithCallpath("Write(const char *)", kClass, [&] {
    // Written beside the target, then renamed onto it: a failed save never
    // leaves a cut-off session in place of the old one.
    const KnString written = KnIO_CreateFileBeside(fileName);
    TempFileOwner owner(written);
    {
      KnIO_File file(written.GetCString(), KnIO_File::ModeWrite);
      if (!file.GetIsOpen()) {
        KnString message;
        message.printf("Error in opening file '%s'.", written.GetCString());
        throw KnFileOpenFailedException(message.GetCString());
      }
      Write(&file);
      file.Close();
    }
    KnIO_ReplaceFile(fileName, written.GetCString());
    owner.Release();
  });
}

// ---- reading ------------------------------------------------------------------

void knSession::Read(KnIO_File* pIO) {
  KnWithCallpath("Read(KnIO_File *)", kClass, [&] {
    // Section name, read unchecked: a file too short to hold it is simply
    // not a session file.
    {
      const bool checked = pIO->GetCheckedReads();
      pIO->SetCheckedReads(false);
      const int32_t length = pIO->ReadInt();
      const bool lengthOk = !pIO->GetIsEOF() && length == kSectionNameLength;
      char name[kSectionNameLength] = {};
      const bool nameRead = lengthOk && pIO->Read(name, kSectionNameLength) == kSectionNameLength;
      pIO->SetCheckedReads(checked);
      if (!nameRead || std::string(name, strnlen(name, kSectionNameLength)) != TRENDKNOTSESSION.GetCString()) {
        KnException::Generate("Error:  This file is not a valid Trendknot file.", kClass);
      }
    }

    // Everything after the name is read checked: a record cut short or an
    // impossible count raises a "Corrupt file" KnException naming the file.
    knRecordReader reader(pIO);

    // Numeric options; ids beyond the stored count keep their values.
    const int16_t numNumeric = reader.ReadShortCount(kBytesDouble);
    if (numNumeric > NUM_NUMERIC_OPTIONS) numericOptions_ = KnVector<double>(static_cast<uint32_t>(numNumeric), 0, 0.0);
    numericRevision_ = NextNumericRevision();
    for (int16_t id = 0; id < numNumeric; ++id) {
      const int64_t position = pIO->Tell64();
      const double value = pIO->ReadDouble();
      const KnString error = NumericOptionRangeError(id, value);
      if (!error.GetIsEmpty()) {
        KnException::Generatef("Corrupt file '%s': option %s (byte %lld).", kClass, pIO->GetFileName(),
                               error.GetCString(), static_cast<long long>(position));
      }
      numericOptions_.PutElement(value, static_cast<uint32_t>(id));
      numericRevision_ = NextNumericRevision();
    }

    // String options.
    const int16_t numStrings = reader.ReadShortCount(kBytesCString);
    if (numStrings > NUM_STRING_OPTIONS) stringOptions_ = KnVector<KnString>(static_cast<uint32_t>(numStrings), 0, KnString());
    for (int16_t id = 0; id < numStrings; ++id) {
      KnString text;
      pIO->ReadCString(text);
      stringOptions_.PutElement(text, static_cast<uint32_t>(id));
    }

    // Version check; every later section depends on this version.
    const double version = GetFileVersionAsDouble();
    if (CompareVersionNumbers(kNewestReadableVersion, version) == 1) {
      KnString message;
      message << "Trendknot cannot open this file.  The file you are trying to open was created "
              << "by a more recent version of Trendknot (Version = " << stringOptions_.GetElement(SV_FILE_VERSION)
              << ").  In order to open this" << " file you will need to upgrade your version of Trendknot.";
      KnException::Generate(message.GetCString(), kClass);
    }

    // Variables.
    const int16_t numVars = reader.ReadShortCount(kBytesVariable);
    while (variables_.GetNumElements() > static_cast<uint32_t>(numVars)) {
      variables_.RemoveElement(variables_.GetNumElements() - 1);
    }
    while (variables_.GetNumElements() < static_cast<uint32_t>(numVars)) variables_.AddElement(knVariable());
    for (knVariable& variable : variables_) variable.Read(pIO, version);

    // By-variable positions.
    byVarPositions_.RemoveAllElements();
    const int16_t numByVars = reader.ReadShortCount(kBytesInt);
    for (int16_t i = 0; i < numByVars; ++i) byVarPositions_.AddElement(pIO->ReadInt());

    // Role positions; slots beyond the stored count keep their values.
    const int16_t numRoles = reader.ReadShortCount(kBytesInt);
    if (numRoles > NUM_ROLES) rolePositions_ = KnVector<int32_t>(static_cast<uint32_t>(numRoles), 0, 0);
    while (rolePositions_.GetNumElements() < static_cast<uint32_t>(numRoles)) rolePositions_.AddElement(0);
    for (int16_t i = 0; i < numRoles; ++i) rolePositions_.PutElement(pIO->ReadInt(), static_cast<uint32_t>(i));

    // AAPC ranges.
    if (AtLeast(version, AAPC_RANGES_ADDED)) aapcRanges_.Read(pIO);

    // Adjustment formats, old form.
    adjustFormats_.RemoveAllElements();
    if (AtLeast(version, kOldAdjustFormatsAdded)) knAdjustVarFormat::ReadListOldForm(pIO, adjustFormats_);

    // User-defined cohort cluster formats.
    if (AtLeast(version, LAST_Y_VALUES_ADDED)) {
      userCohortClusterFormats_.RemoveAllElements();
      const int32_t count = reader.ReadCount(kBytesClusterFormat);
      knClusterFormat work;
      for (int32_t i = 0; i < count; ++i) {
        work.Clear();
        work.Read(pIO);
        userCohortClusterFormats_.AddElement(work);
      }
    }

    // Per-cohort use flags: a Short count before 4.802, an Int after.
    if (AtLeast(version, kUseFlagsAdded)) {
      const int32_t count = AtLeast(version, INTERVAL_TYPE_ADDED) ? reader.ReadCount(kBytesBool)
                                                                  : reader.ReadShortCount(kBytesBool);
      useCohortFlags_.RemoveAllElements();
      for (int32_t i = 0; i < count; ++i) useCohortFlags_.AddElement(pIO->ReadBool());
    }

    // Adjustment-group labels.
    if (AtLeast(version, LAST_Y_VALUES_ADDED)) {
      adjGroupLabels_.Clear();
      adjGroupLabels_.Read(pIO);
    }

    // Excluded points, old form (versions 5.0 to 5.03): one group each.
    if (AtLeast(version, LAST_Y_VALUES_ADDED) && !AtLeast(version, EXCLUDE_DATA_POINTS_ADDED)) {
      const int32_t count = reader.ReadCount(kBytesExcludedValue);
      for (int32_t i = 0; i < count; ++i) {
        ExcludedDataPointValue value;
        ReadExcludedValue(pIO, value);
        KnVector<ExcludedDataPointValue> group;
        group.AddElement(value);
        excludedPointGroups_.AddElement(group);
      }
    }

    // Adjustment formats, new form: replaces the values of the old form.
    if (AtLeast(version, kNewAdjustFormatsAdded)) knAdjustVarFormat::ReadListNewForm(pIO, adjustFormats_);

    // Selected cohort-tree node paths.
    if (AtLeast(version, LAST_Y_VALUES_ADDED)) {
      selectedNodePaths_.RemoveAllElements();
      const int32_t count = reader.ReadCount(kBytesInt);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t length = reader.ReadCount(kBytesString);
        KnVector<KnString> nodePath;
        for (int32_t j = 0; j < length; ++j) {
          KnString label;
          pIO->ReadString(label, '\0');
          nodePath.AddElement(label);
        }
        selectedNodePaths_.AddElement(nodePath);
      }
    }

    // Excluded-point groups (appended; a fresh session has none).
    if (AtLeast(version, EXCLUDE_DATA_POINTS_ADDED)) {
      const int32_t count = reader.ReadCount(kBytesInt);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t length = reader.ReadCount(kBytesExcludedValue);
        KnVector<ExcludedDataPointValue> group;
        for (int32_t j = 0; j < length; ++j) {
          ExcludedDataPointValue value;
          ReadExcludedValue(pIO, value);
          group.AddElement(value);
        }
        excludedPointGroups_.AddElement(group);
      }
    }

    // Excluded x values.
    if (AtLeast(version, EXCLUDE_MULTIPLE_POINTS_ADDED)) {
      excludedXValues_.RemoveAllElements();
      const int32_t count = reader.ReadCount(kBytesString);
      for (int32_t i = 0; i < count; ++i) {
        KnString x;
        pIO->ReadString(x, '\0');
        excludedXValues_.AddElement(x);
      }
    }
  });
}

int32_t knSession::Read(const char* fileName, const char* /*unusedName*/) {
  return KnWithCallpath("Read(const char *, const char *)", kClass, [&]() -> int32_t {
    Init();
    KnIO_File file(fileName, KnIO_File::ModeRead);
    if (!file.GetIsOpen()) {
      KnString message;
      message.printf("Error in opening file '%s'.  No such file or directory.", fileName != nullptr ? fileName : "");
      throw KnFileOpenFailedException(message.GetCString());
    }
    Read(&file);
    return 0;
  });
}

knSession::FileTypeEnum knSession::GetFileType(const KnString& fileName) {
  return KnWithCallpath("GetFileType()", kClass, [&]() -> knSession::FileTypeEnum {
    KnFileName path(fileName.GetCString());
    const char* extension = path.GetExtension();
    if (KnFileName::IsSameExtension(extension, "DIC")) return FILE_DICTIONARY;
    if (KnFileName::IsSameExtension(extension, "TXT") || KnFileName::IsSameExtension(extension, "CSV") ||
        KnFileName::IsSameExtension(extension, "GZ")) {
      return FILE_TEXT;
    }
    if (KnFileName::IsSameExtension(extension, "XLS") || KnFileName::IsSameExtension(extension, "XLSX")) {
      return FILE_SPREADSHEET;
    }
    if (KnFileName::IsSameExtension(extension, "KNT")) return FILE_TEMPLATE;
    try {
      knSession session(fileName.GetCString(), nullptr);
      return FILE_SESSION;
    } catch (KnException& e) {
      if (e.GetLevel() == KnException::Notify) throw;
      return FILE_UNKNOWN;
    }
  });
}
