// knReadData: construction, the input file, cohort reading, by-variable codes
// and the variance-covariance matrix.

#include "input/knInputFields.h"
#include "input/knReadData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnFormat.h"
#include "core/KnIO_FileTools.h"
#include "core/KnTemporaryFile.h"
#include "input/knCohortDataManager.h"
#include "input/knCohortIndex.h"
#include "input/knFormatLookup.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"
#include "stats/StatClass.h"

namespace {

// Serves a run with one cohort of input records at a time. ReadData goes to the start position
// stored for the next cohort, reads its stored number of lines, splits each by the field rules,
// and may append a calculated rate and apply the comparability ratio before keeping the record. It
// depends on the start positions, line counts and included flags left by the verification, and on
// an input opened through OpenInputFile or ResetDataFile. By-variable codes and label checks work
// on the session's value formats and can add lines to them, so the order in which lines are read
// matters. The variance-covariance matrix is loaded separately, during Setup.
const char* const kClass = "knReadData";
constexpr double kMissing = -1e30;

}  // namespace

knReadData::knReadData(knSession* pSession, knCalcHandler* pWriter) : pWriter_(pWriter) {
  KnWithCallpath("knReadData(knSession*, knCalcHandler*)", kClass, [&] {
    pStats_ = std::make_unique<StatClass>();
    noticeType_ = -1;
    Setup(pSession);
  });
}

knReadData::~knReadData() = default;

void knReadData::Setup(knSession* pSession) {
  KnWithCallpath("Setup()", kClass, [&] {
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
    pSession_ = pSession;
    pDataManager_ = std::make_unique<knCohortDataManager>(pSession);
    ageAdjustedRun_ = pSession->GetBool(knSession::NV_DEPVAR_CALCULATED) &&
                      pSession->GetInt(knSession::NV_DEPVAR_TYPE) == knSession::DV_AGE_ADJUSTED_RATE;
    pSession->GetString(knSession::SV_INPUT_FILE, inputFileName_);
    pSession->GetString(knSession::SV_VCV_FILE, vcvFileName_);
    rules_ = knInputFieldRules(*pSession);
    // Comes last because the load uses vcvFileName_ and rules_, both set just above.
    if (pSession->GetInt(knSession::NV_HETEROSCEDASTICITY) == knSession::HETER_VCV_MATRIX)
      LoadVarianceCovarianceMatrix();
  });
}

// ---- run kind -------------------------------------------------------------------

int32_t knReadData::TypesPerGroup() const { return knCohortIndex(*pSession_, 0).GetTypesPerGroup(); }

int32_t knReadData::KindsPerGroup() const { return knCohortIndex(*pSession_, 0).GetKindsPerGroup(); }

// The session's by-variable count includes one extra for the analysis type (models 3 to 6) and one
// for the delay kind (mode 2); neither is a column of the file, so each is taken off. With 4
// by-variables, model 3 and delay mode 2, the file has 2.
int32_t knReadData::NumFileByVars() const {
  const int32_t t = pSession_->GetInt(knSession::NV_JUMP_CR_MODEL);
  int32_t n = pSession_->GetNumByVars();
  if (t >= 3 && t <= 6) --n;
  if (pSession_->GetInt(knSession::NV_DELAY_MODE) == 2) --n;
  return n < 0 ? 0 : n;
}

// Cohorts that differ only in analysis type or delay kind are built from the same lines, so the
// reader must go back to a by-group's start once for each of them.
bool knReadData::NeedsRepositioning() const { return TypesPerGroup() > 1 || KindsPerGroup() > 1; }

void knReadData::TypeFlags(int32_t index, bool& jump, bool& cr, bool& delayKind) const {
  const knCohortIndex kind(*pSession_, index);
  jump = kind.IsJump();
  cr = kind.IsComparabilityRatio();
  delayKind = kind.IsDelayKind();
}

// ---- input ------------------------------------------------------------------------

void knReadData::OpenInputFile(bool skipHeader) {
  KnWithCallpath("OpenInputFile(bool)", kClass, [&] {
    KnString name;
    pSession_->GetString(knSession::SV_INPUT_FILE, name);
    const KnFileName path(name.GetCString());
    gzip_ = path.HasExtension("gz");
    spreadsheet_ = path.HasExtension("xls") || path.HasExtension("xlsx");
    if (spreadsheet_) {
      // The run reads the text copy that the output writer's session holds.
      const knSession* pCopyHolder = pWriter_ != nullptr && pWriter_->GetSession() != nullptr
                                         ? pWriter_->GetSession()
                                         : pSession_;
      name = pCopyHolder->GetTempInputFileName();
      // Falls back to this reader's own session when the writer's session has no copy name.
      if (name.GetIsEmpty()) name = pSession_->GetTempInputFileName();
    }
    // For a spreadsheet this is the text copy, for gzip still the compressed file: the private
    // decompressed copy never shows up here, and GetPercentageFileReadComplete therefore measures
    // the compressed size.
    inputFileName_ = name;
    if (gzip_ && NeedsRepositioning()) {
      if (!decompressed_) {
        // Kept only once it is whole: a failed decompression is tried again.
        auto copy = std::make_unique<KnTemporaryFile>();
        knInputLineReader::DecompressGzipFile(name.GetCString(), copy->GetFileName());
        decompressed_ = std::move(copy);
      }
      // Opened as plain text, so each move back is a file seek instead of a new decompression from
      // the start.
      input_.Open(decompressed_->GetFileName(), false);
    } else {
      input_.Open(name.GetCString(), gzip_);
    }
    if (skipHeader) SkipColHeaderLine();
  });
}

void knReadData::SkipColHeaderLine() {
  KnWithCallpath("SkipColHeaderLine()", kClass, [&] {
    if (!pSession_->GetBool(knSession::NV_HAS_COLUMN_HEADERS)) return;
    std::string line;
    // Blank lines ahead of the header are consumed with it, which leaves the input right after the
    // header. A file of blank lines only is read to its end.
    while (input_.ReadLine(line)) {
      KnString text(line);
      if (!knTrimmed(text).GetIsEmpty()) break;
    }
  });
}

// The flag decides which call reports the end. For a file of two lines, testing before the read
// returns false, false, then true with an empty line; testing after it returns false, then true
// together with the second line. A caller must therefore still use the text that comes with a true
// result in the second case.
bool knReadData::ReadLineFromInputFile(KnString& line, bool testEndBeforeRead, int64_t* position) {
  return KnWithCallpath("ReadLineFromInputFile()", kClass, [&] {
    const bool endBefore = input_.AtEnd();
    std::string text;
    input_.ReadLine(text, position);
    line = KnString(text);
    return testEndBeforeRead ? endBefore : input_.AtEnd();
  });
}

void knReadData::CloseInputFile() { input_.Close(); }

// Only the cohort counter and the stream go back. Start positions, line counts and included flags
// stay, so the cohorts can be read again without a new verification.
void knReadData::ResetDataFile() {
  KnWithCallpath("ResetDataFile()", kClass, [&] {
    nextCohortIndex_ = 0;
    OpenInputFile(true);
  });
}

// ---- cohorts ------------------------------------------------------------------------

void knReadData::ReadData(int32_t& cohortIndex) {
  KnWithCallpath("ReadData(int&)", kClass, [&] {
    // The counter moves on even past the last cohort. A caller sees the end by an index that is
    // not below the number of cohorts, with no records.
    cohortIndex = nextCohortIndex_++;
    records_.RemoveAllElements();
    if (cohortIndex < 0 || static_cast<uint32_t>(cohortIndex) >= startPositions_.GetNumElements()) return;
    bool jump = false;
    bool cr = false;
    bool delayKind = false;
    TypeFlags(cohortIndex, jump, cr, delayKind);
    const int64_t start = startPositions_[static_cast<uint32_t>(cohortIndex)];
    // Consecutive by-groups usually follow one another in the file, and then no seek is needed.
    // With two analysis types, cohorts 0 and 1 belong to the same by-group, so reading cohort 1
    // moves back to where cohort 0 began.
    if (input_.Tell() != start) input_.Seek(start);
    const int32_t lines = linesPerCohort_[static_cast<uint32_t>(cohortIndex)];
    const bool hasExcluded = pSession_->GetExcludedDataPointsVectorSize() > 0 ||
                             pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
    const bool calculated = pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED);
    const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
    const int32_t h = pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY);
    // The range test relies on the crude rate, proportion and percent types having consecutive
    // values in that order. A crude rate with the Poisson model gets no extra fields.
    const bool appendRate = calculated && type >= knSession::DV_CRUDE_RATE && type <= knSession::DV_PERCENT &&
                            !(type == knSession::DV_CRUDE_RATE && h == knSession::HETER_POISSON_CRUDE_RATE);
    // Cohorts left out of the analysis are not adjusted, which also keeps them from raising an
    // exception in IndependentNumber over a value their format lacks.
    const bool adjust = cr && IsCohortIncluded(cohortIndex);
    std::string line;
    knInputRecord record;
    // k counts lines of the file, including those skipped below, so records_ can end up shorter
    // than the line count. Testing k first matters: no line of the next cohort is consumed.
    for (int32_t k = 0; k < lines && input_.ReadLine(line); ++k) {
      if (!rules_.SplitLine(line, false, record)) continue;
      // A line too short to hold the independent variable cannot be matched against the excluded
      // points and is kept.
      if (hasExcluded && indepColumn >= 1 && static_cast<uint32_t>(indepColumn) <= record.GetNumElements() &&
          pSession_->GetPointIsExcluded(knTrimmed(record[static_cast<uint32_t>(indepColumn - 1)])))
        continue;
      // Must come before the adjustment, which in a calculated run takes the last two fields of
      // the record as the rate and its standard error.
      if (appendRate) AppendCalculatedRate(record);
      if (adjust) AdjustComparabilityRatio(record, delayKind);
      records_.AddElement(record);
    }
  });
}

void knReadData::AppendCalculatedRate(knInputRecord& record) const {
  const int32_t countColumn = pSession_->GetKNVarPosition(knSession::KV_COUNT);
  const int32_t popColumn = pSession_->GetKNVarPosition(knSession::KV_POPULATION);
  const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
  // False for a column that is unset or beyond the record, for the missing-value text and for text
  // that is not a number; one such input leaves both results missing.
  auto number = [&](int32_t column, double& value) {
    if (column < 1 || static_cast<uint32_t>(column) > record.GetNumElements()) return false;
    const KnString& text = record[static_cast<uint32_t>(column - 1)];
    if (text == rules_.GetMissing().c_str()) return false;
    return rules_.IsNumber(text, value);
  };
  double c = 0.0;
  double population = 0.0;
  double rate = kMissing;
  double se = kMissing;
  if (number(countColumn, c) && number(popColumn, population)) {
    // A zero count would give a zero rate, which has no logarithm, so half a case stands in for
    // it. With a population of 1000 and rates per 100000, the rate becomes 50 instead of 0.
    if (c == 0.0 && pSession_->GetBool(knSession::NV_LOG_MODEL) &&
        pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY) == knSession::HETER_CONSTANT)
      c = 0.5;
    const bool share = type == knSession::DV_PROPORTION || type == knSession::DV_PERCENT;
    // A zero population cannot be divided by, and a share above 1 would put a negative number
    // under the square root; both cases leave rate and standard error missing.
    if (population != 0.0 && !(share && population < c)) {
      if (type == knSession::DV_CRUDE_RATE) {
        // A rate base below 1 counts as not set and becomes 100000. For c = 25 and P = 50000 the
        // rate is then 50 and the standard error 5 / 50000 x 100000 = 10.
        double perN = pSession_->GetInt(knSession::NV_RATES_PER_N);
        if (perN < 1.0) perN = 100000.0;
        // rate = c / P x R, se = sqrt(c) / P x R
        rate = c / population * perN;
        se = std::sqrt(c) / population * perN;
      } else {
        // p = c / P, se = sqrt((1 - p) p / P); percents x 100
        const double p = c / population;
        // For c = 20 and P = 100: p = 0.2 and se = sqrt(0.8 x 0.2 / 100) = 0.04, or 20 and 4 as
        // percents.
        rate = p;
        se = std::sqrt((1.0 - p) * p / population);
        if (type == knSession::DV_PERCENT) {
          rate *= 100.0;
          se *= 100.0;
        }
      }
    }
  }
  // Both fields are added on every path, missing or not, because AdjustComparabilityRatio finds
  // them by their distance from the end of the record.
  record.AddElement(knRateText(rate, rules_.GetMissing()));
  record.AddElement(knRateText(se, rules_.GetMissing()));
}

// With a value format the number comes from the label, not from the stored code: a code 0 labelled
// 1975 gives 1975. A code without a format line raises an exception, since there is no position on
// the time axis to use.
double knReadData::IndependentNumber(const KnString& value) const {
  const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
  (void)indepColumn;
  const knVariable& variable = pSession_->GetKNVar(knSession::KV_INDEPENDENT);
  KnString text = knTrimmed(value);
  if (variable.HasFormat()) {
    const int32_t index = knFindFormatLineByValue(*variable.GetFormat(), text);
    if (index < 0) {
      KnString message;
      message << "Could not locate the following Year of Diagnosis in the format:  " << text;
      KnException::Generate(message.GetCString(), "knCalculationHandler::ReadData()");
    }
    text = variable.GetFormat()->GetLabel(index);
  }
  double x = 0.0;
  rules_.IsNumber(knTrimmed(text), x);
  return x;
}

void knReadData::AdjustComparabilityRatio(knInputRecord& record, bool delayKind) const {
  const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
  if (indepColumn < 1 || static_cast<uint32_t>(indepColumn) > record.GetNumElements()) return;
  const double x = IndependentNumber(record[static_cast<uint32_t>(indepColumn - 1)]);
  // Points up to and including the jump location are adjusted, later ones stay as read. Written as
  // a negation so that a NaN on either side also leaves the record alone.
  if (!(x <= pSession_->GetDouble(knSession::NV_JUMP_LOCATION))) return;
  const double c = pSession_->GetDouble(knSession::NV_COMPARABILITY_RATIO);
  const double v = pSession_->GetDouble(knSession::NV_CR_VARIANCE);
  int32_t rateIndex = 0;
  int32_t seIndex = 0;
  const uint32_t fields = record.GetNumElements();
  if (pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED) && fields >= 2) {
    // The pair added by AppendCalculatedRate: in a record of 7 fields, indexes 5 and 6.
    rateIndex = static_cast<int32_t>(fields) - 2;
    seIndex = static_cast<int32_t>(fields) - 1;
  } else {
    const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
    int32_t rateColumn = pSession_->GetKNVarPosition(knSession::KV_RATE);
    if (type == knSession::DV_COUNT) rateColumn = pSession_->GetKNVarPosition(knSession::KV_COUNT);
    else if (type == knSession::DV_OTHER) rateColumn = pSession_->GetKNVarPosition(knSession::KV_DEPENDENT);
    int32_t seColumn = pSession_->GetKNVarPosition(knSession::KV_STANDARD_ERROR);
    // In the delay cohort the response is the delay column with its own standard error, so those
    // are the fields to scale.
    if (delayKind && pSession_->GetInt(knSession::NV_DELAY_MODE) != 0) {
      rateColumn = pSession_->GetKNVarPosition(knSession::KV_DELAY);
      seColumn = pSession_->GetKNVarPosition(knSession::KV_DELAY_SE);
    }
    rateIndex = rateColumn - 1;
    seIndex = seColumn - 1;
  }
  // Column positions are 1-based, so an unset position of 0 gives index -1 and ends here.
  if (rateIndex < 0 || static_cast<uint32_t>(rateIndex) >= fields) return;
  KnString& rateText = record[static_cast<uint32_t>(rateIndex)];
  const bool haveSE = seIndex >= 0 && static_cast<uint32_t>(seIndex) < fields;
  double r = 0.0;
  // Without a usable rate the standard error is made missing too, so that the two fields agree.
  if (rateText == rules_.GetMissing().c_str() || !rules_.IsNumber(rateText, r)) {
    if (haveSE) record[static_cast<uint32_t>(seIndex)] = KnString(rules_.GetMissing());
    return;
  }
  double s = 0.0;
  if (haveSE) rules_.IsNumber(record[static_cast<uint32_t>(seIndex)], s);
  // r' = r C, s' = sqrt(C^2 s^2 + s^2 V + r^2 V)
  const double adjustedSE = std::sqrt(c * c * s * s + s * s * v + r * r * v);
  // The standard error is that of a product of two independent estimates. With r = 50, s = 2, C =
  // 1.1 and V = 0.01, the rate becomes 55 and the standard error sqrt(4.84 + 0.04 + 25), about
  // 5.47. Without a standard error column only the rate changes.
  rateText = knRateText(r * c, rules_.GetMissing());
  if (haveSE) record[static_cast<uint32_t>(seIndex)] = knRateText(adjustedSE, rules_.GetMissing());
}

// Gives one code per by-variable of the file, in by-variable order. Integers keep their own
// number, while text gets the index of its line in the value format. Text not met before adds a
// line to the session's format, so text codes depend on the order in which values first appear.
KnVector<int32_t> knReadData::GetByCodes(const knInputRecord& fields) {
  return KnWithCallpath("GetByCodes()", kClass, [&] {
    KnVector<int32_t> codes;
    const int32_t count = NumFileByVars();
    const int32_t fieldCount = static_cast<int32_t>(fields.GetNumElements());
    for (int32_t i = 0; i < count; ++i) {
      knVariable& variable = pSession_->GetByVar(static_cast<int16_t>(i));
      const int32_t position = variable.GetPosition();
      if (position < 1 || position > fieldCount) {
        KnString message;
        message << "Invalid position for by-variable.  By-Variable " << (i + 1) << " is in variable location "
                << position << ".   But the number of variables on the data " << "is only " << fieldCount;
        KnException::Generate(message.GetCString(), "knCalculator");
      }
      const KnString value = knTrimmed(fields[static_cast<uint32_t>(position - 1)]);
      int32_t code = 0;
      // An empty value still adds a code, keeping the list as long as the number of by-variables,
      // which GetCohortLabel_Test checks.
      if (value.GetIsEmpty()) {
        codes.AddElement(code);
        continue;
      }
      const bool isInteger = KnIsInteger(value.GetCString());
      KnFormat* format = variable.HasFormat() ? variable.GetFormat() : nullptr;
      const bool textFormat = format != nullptr && format->GetDataType() == 'A';
      // Only integers under a filled, non-text format are checked against it; text values are
      // instead added to the format further down.
      if (format != nullptr && format->GetNumLines() > 0 && isInteger && !textFormat &&
          knFindFormatLineByValue(*format, value) < 0) {
        KnString message;
        message << "\"" << value << "\" is an invalid code for the " << variable.GetName() << " by variable."
                << "  You must redefine the " << variable.GetName() << " variable format.";
        KnException::GenerateNotificationf("%s", kClass, message.GetCString());
      }
      if (!isInteger || textFormat) {
        if (format == nullptr) {
          // From here on the variable has a text format, so later values of this column, integers
          // included, are coded by format line.
          KnFormat created;
          created.SetDataType('A');
          variable.SetFormat(&created);
          format = variable.GetFormat();
        }
        // Looks for the text as a label, then as a line value, and only then adds a line. The new
        // line's value is its own index, so North, South, North in a new format give 0, 1, 0.
        int32_t index = format->GetIndexFromLabel(value.GetCString());
        if (index < 0) index = knFindFormatLineByValue(*format, value);
        if (index < 0) {
          index = format->GetNumLines();
          KnString lineValue;
          lineValue << index;
          format->AddLine(lineValue.GetCString(), value.GetCString(), -1);
        }
        code = index;
      } else {
        // The code is the number itself, not its format line: 7 stays 7 even where it is the third
        // line.
        code = static_cast<int32_t>(std::strtol(value.GetCString(), nullptr, 10));
      }
      codes.AddElement(code);
    }
    return codes;
  });
}

bool knReadData::LineShouldBeIncluded(const knInputRecord& fields) {
  return KnWithCallpath("LineShouldBeIncluded()", kClass, [&] {
    const int32_t column = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
    if (column < 1) return true;
    knVariable& variable = pSession_->GetKNVar(knSession::KV_INDEPENDENT);
    if (!variable.HasFormat()) return true;
    if (static_cast<uint32_t>(column) > fields.GetNumElements()) return true;
    KnFormat* format = variable.GetFormat();
    const KnString value = knTrimmed(fields[static_cast<uint32_t>(column - 1)]);
    int32_t index = knFindFormatLineByValue(*format, value);
    // A value the format lacks is added with itself as label, so a new value that is not empty is
    // normally included, and the session's format grows as lines are checked. An empty value gets
    // an empty label, and its line is left out.
    if (index < 0) {
      format->AddLine(value.GetCString(), value.GetCString(), -1);
      index = format->GetNumLines() - 1;
    }
    const KnString label = format->GetLabel(index);
    return !(label.GetIsEmpty() || label.EndsWith(knSession::DELETE_LINE_FLAG));
  });
}

KnString knReadData::GetCohortLabel_Test(const KnVector<int32_t>& codes) {
  return KnWithCallpath("GetCohortLabel_Test()", kClass, [&] {
    const int32_t count = NumFileByVars();
    if (static_cast<int32_t>(codes.GetNumElements()) != count)
      return KnString("Mismatch between number of by variables and variable combinations read from data file.");
    KnString label;
    for (int32_t i = 0; i < count; ++i) {
      const knVariable& variable = pSession_->GetByVar(static_cast<int16_t>(i));
      KnString part;
      const int32_t code = codes[static_cast<uint32_t>(i)];
      if (variable.HasFormat()) {
        const KnFormat* format = variable.GetFormat();
        int32_t index = code;
        // Reverses the two codings of GetByCodes: a text format's code already is a line index,
        // another format's code is a value to look up. A code without a line is shown as a number,
        // so a label can read "Male // 7".
        if (format->GetDataType() != 'A') {
          KnString text;
          text << code;
          index = knFindFormatLineByValue(*format, text);
        }
        if (index >= 0 && index < format->GetNumLines()) part = format->GetLabel(index);
        else part << code;
      } else {
        part << code;
      }
      if (i > 0) label << " // ";
      label << part;
    }
    return label;
  });
}

// Counts the possible combinations of format lines, not those present in the file. It includes the
// extra by-variables of analysis type and delay kind: formats of 2, 18 and 4 lines give 144. No
// by-variables give 1, and a by-variable without a format gives 0.
int32_t knReadData::ComputeNumberOfCohorts() {
  return KnWithCallpath("ComputeNumberOfCohorts()", kClass, [&] {
    int64_t product = 1;
    for (int32_t i = 0; i < pSession_->GetNumByVars(); ++i) {
      const knVariable& variable = pSession_->GetByVar(static_cast<int16_t>(i));
      product *= variable.HasFormat() ? variable.GetFormat()->GetNumLines() : 0;
      // Capping after each factor keeps the next product of two 32-bit sizes within 64 bits, and
      // the result within the return type.
      if (product > 2147483647) product = 2147483647;
    }
    return static_cast<int32_t>(product);
  });
}

// Finds the block length by looking for the first record that repeats the first adjustment value:
// 0, 1, 2, 0 gives 3. This relies on each block listing its groups in the same order. Without a
// repeat, the whole cohort counts as one block. An unset column compares as empty text, so two or
// more records give 1.
int32_t knReadData::DetermineNumGroupVarCats(const knInputRecords& records) {
  return KnWithCallpath("DetermineNumGroupVarCats()", kClass, [&] {
    if (records.GetNumElements() == 0) KnException::Generate("Cohort vector has no entries.", "knCalculator");
    const int32_t column = pSession_->GetKNVarPosition(knSession::KV_ADJUSTMENT);
    auto value = [column](const knInputRecord& record) {
      if (column < 1 || static_cast<uint32_t>(column) > record.GetNumElements()) return KnString();
      return record[static_cast<uint32_t>(column - 1)];
    };
    const KnString first = value(records[0]);
    for (uint32_t i = 1; i < records.GetNumElements(); ++i)
      if (value(records[i]) == first) return static_cast<int32_t>(i);
    return static_cast<int32_t>(records.GetNumElements());
  });
}

int32_t knReadData::GetPercentageFileReadComplete(const KnString& firstLine) {
  return KnWithCallpath("GetPercentageFileReadComplete()", kClass, [&] {
    const int64_t size = KnIO_GetFileSize64(inputFileName_.GetCString());
    if (size == 0)
      KnGenerateWarning("The size of your selected input file is zero.  Please select another file.",
                        "GetPercentageFileReadComplete()");
    const int64_t length = firstLine.GetLength();
    // Guards the division below against an empty first line.
    if (length == 0) return 1;
    const int64_t q = size / length;
    // A first line longer than the file (a compressed input): one step a line.
    if (q == 0) return 1;
    // q estimates the number of lines from the length of the first one. From 100 lines up the
    // result is lines per percent (5000 lines give 50); below that it is percent per line (40
    // lines give 2).
    const int64_t step = q < 100 ? 100 / q : q / 100;
    return static_cast<int32_t>(step < 1 ? 1 : (step > 2147483647 ? 2147483647 : step));
  });
}

KnString knReadData::GetCohortError(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= cohortErrorTexts_.GetNumElements()) return KnString();
  return cohortErrorTexts_[static_cast<uint32_t>(index)];
}

// An index outside the list is not included, so until the flags are filled every cohort counts as
// left out.
bool knReadData::IsCohortIncluded(int32_t index) const {
  return index >= 0 && static_cast<uint32_t>(index) < included_.GetNumElements() &&
         included_[static_cast<uint32_t>(index)];
}

// ---- variance-covariance matrix -----------------------------------------------------

void knReadData::LoadVarianceCovarianceMatrix() {
  KnWithCallpath("LoadVarianceCovarianceMatrix()", kClass, [&] {
    // Emptied before anything can fail, so a failed load never leaves an earlier matrix behind; it
    // can leave the rows read before the bad cell.
    vcvTable_.RemoveAllElements();
    const int32_t code = pSession_->GetInt(knSession::NV_VCV_DELIMITER);
    // A delimiter code outside 0 to 3 falls back to the blank.
    const char delimiter = (code >= 0 && code <= 3) ? knSession::GetDelimiterChar(code) : ' ';
    if (!KnIO_FileExists(vcvFileName_.GetCString())) {
      KnString message;
      message << "Could not load variance-covariance matrix.  The selected file: " << vcvFileName_
              << " does not exist.";
      KnException::Generate(message.GetCString(), kClass);
    }
    // The session tools' reader: runs of blanks split for the space
    // delimiter, spaces removed otherwise; blank lines skipped.
    KnTextTable cells;
    KnString unused;
    if (!ReadVarianceCovarianceMatrix(vcvFileName_, delimiter, cells, unused)) {
      KnString message;
      message << "Could not load variance-covariance matrix.  The selected file: " << vcvFileName_
              << " could not be read.";
      KnException::Generate(message.GetCString(), kClass);
    }
    // Headers go before the number check, as their text would raise an exception there. The row
    // and column in the message below therefore count from the first cell after the headers.
    cells = RemoveMatrixHeaders(cells, pSession_->GetBool(knSession::NV_VCV_ROW_HEADERS),
                                pSession_->GetBool(knSession::NV_VCV_COLUMN_HEADERS));
    for (uint32_t r = 0; r < cells.GetNumElements(); ++r) {
      KnVector<double> row;
      for (uint32_t c = 0; c < cells[r].GetNumElements(); ++c) {
        double value = 0.0;
        const KnString& cell = cells[r][c];
        // The finite test is separate because a text can be read as a number and still be infinite
        // or NaN, which would spoil every calculation with the matrix.
        if (knTrimmed(cell).GetIsEmpty() || !rules_.IsNumber(cell, value) || !std::isfinite(value)) {
          KnString message;
          message << "Could not load variance-covariance matrix.  The file " << vcvFileName_
                  << " holds a value that is not a number in row " << static_cast<int32_t>(r + 1) << ", column "
                  << static_cast<int32_t>(c + 1) << ":  \"" << cell << "\".";
          KnException::Generate(message.GetCString(), kClass);
        }
        row.AddElement(value);
      }
      vcvTable_.AddElement(row);
    }
  });
}
