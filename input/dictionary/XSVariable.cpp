/*
 * Pairs a column heading with an optional format that the variable owns, and answers questions
 * about both. The heading alone decides whether a column is a calculated statistic, by a search in
 * the list that belongs to the session kind. The format alone turns data values into labels, and
 * the methods that need it raise an exception when it is absent, so callers ask HasFormat first
 * where that is normal. Copies clone the format, and Write and Read carry the pair through a
 * stream in one fixed field order.
 */
#include "input/dictionary/XSVariable.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"

namespace {

constexpr const char* kSource = "XSVariable";

// Calculated statistics by session kind; names are compared exactly.
constexpr const char* kRateNames[] = {
    "Crude Rate",       "Age-Adjusted Rate",         "Crude Rate/Trend",          "Age-Adjusted Rate/Trend",
    "Count",            "Population",                "Lower Confidence Interval", "Upper Confidence Interval",
    "Standard Error",   "Standard Error/P-Value"};

// Spelling, case and punctuation all count: "Died" is calculated for a life page, while "died"
// would be taken for a table variable.
constexpr const char* kLifePageNames[] = {"Page type",
                                          "Interval",
                                          "Alive at Start",
                                          "Died",
                                          "Lost to Followup",
                                          "Withdrawn",
                                          "Adjusted Alive",
                                          "Observed Survival (Interval)",
                                          "Observed Survival (Cum)",
                                          "Expected Survival (Interval)",
                                          "Expected Survival (Cum)",
                                          "Relative Survival (Interval)",
                                          "Relative Survival (Cum)",
                                          "Observed SE's (Interval)",
                                          "Observed SE's (Cum)",
                                          "Relative SE's (Interval)",
                                          "Relative SE's (Cum)",
                                          "All Causes (Cum)",
                                          "Cancer (Interval)",
                                          "Cancer (Cum)",
                                          "Other Causes (Interval)",
                                          "Other Causes (Cum)",
                                          "Cancer SE's (Interval)",
                                          "Cancer SE's (Cum)",
                                          "Other Causes SE's (Interval)",
                                          "Other Causes SE's (Cum)"};

constexpr const char* kSurvivalNames[] = {"Vital status recode (study cutoff used)",
                                          "Month of diagnosis recode",
                                          "Year of diagnosis",
                                          "Month of follow-up recode",
                                          "Year of follow-up recode",
                                          "End Calc Vital Status (Adjusted)",
                                          "Begin Calc Age (Adjusted)",
                                          "Number of Intervals (Calculated)",
                                          "Cumulative Expected (Calculated)",
                                          "Final Interval Expected (Lookup)"};

// Some headings stand in several lists and others in one. "Count" is calculated for rate,
// frequency and prevalence sessions, but a bare "Trend" only here, so a name can be judged only
// together with its session kind.
constexpr const char* kFrequencyNames[] = {"Count",         "Row Percent",
                                           "Cumulative Row Percent",    "Column Percent",
                                           "Cumulative Column Percent", "Trend",
                                           "Lower Confidence Interval", "Upper Confidence Interval"};

constexpr const char* kPrevalenceNames[] = {"Time Prior To Prevalence Date",
                                            "Crude Percent",
                                            "Standard Error (Percent)",
                                            "Lower Confidence Interval (Percent)",
                                            "Upper Confidence Interval (Percent)",
                                            "Count",
                                            "Standard Error (Count)",
                                            "Lower Confidence Interval (Count)",
                                            "Upper Confidence Interval (Count)",
                                            "Population",
                                            "Known Alive",
                                            "Lost",
                                            "Lost Estimated Alive",
                                            "Dead"};

// The array is taken by reference so that its length is part of the type. Lists of different
// lengths share this function, and adding a name needs no count to be updated.
template <size_t N>
bool IsInList(const KnString& name, const char* const (&list)[N]) {
  for (const char* entry : list) {
    if (name == entry) return true;
  }
  return false;
}

}  // namespace

XSVariable::XSVariable() = default;

XSVariable::XSVariable(const char* name, const KnFormat* format) : name_(name) {
  if (format != nullptr) format_ = std::make_unique<KnFormat>(*format);
}

// Written out because a unique_ptr cannot be copied. A new member has to be added here and in the
// assignment below, or copies will lose it.
XSVariable::XSVariable(const XSVariable& other) : name_(other.name_) {
  if (other.format_) format_ = std::make_unique<KnFormat>(*other.format_);
}

XSVariable& XSVariable::operator=(const XSVariable& other) {
  // Without this test, assigning a variable to itself would clear the name and format before they
  // are read.
  if (this != &other) {
    // Clearing first means that a source without a format leaves none here, rather than the old
    // one under a new name.
    Clear();
    name_ = other.name_;
    if (other.format_) format_ = std::make_unique<KnFormat>(*other.format_);
  }
  return *this;
}

// Defined here because the header only declares KnFormat, and deleting it through the unique_ptr
// needs the complete type.
XSVariable::~XSVariable() = default;

KnFormat& XSVariable::GetFormat() {
  if (!format_) KnException::Generatef("Variable \"%s\" does not have a format.", kSource, name_.GetCString());
  return *format_;
}

const KnFormat& XSVariable::GetFormat() const {
  if (!format_) KnException::Generatef("Variable \"%s\" does not have a format.", kSource, name_.GetCString());
  return *format_;
}

// The copy is complete before the old format is freed, so the argument may even be this variable's
// own format.
void XSVariable::SetFormat(const KnFormat& format) { format_ = std::make_unique<KnFormat>(format); }

void XSVariable::Clear() {
  format_.reset();
  name_.Clear();
}

const char* XSVariable::GetLabel(int16_t value, KnString& label) const {
  return KnWithCallpath("GetLabel()", kSource, [&]() -> const char* {
    if (!format_) KnException::Generatef("No format exists for %s.", kSource, name_.GetCString());
    KnString valueText;
    // The lookup works on text, so the number 5 is searched for as "5".
    valueText << value;
    const int32_t index = format_->GetIndexFromValue(valueText.GetCString(), true, true);
    if (index < 0) {
      KnException::Generatef("Requesting label for value %d and variable %s format.", kSource,
                             static_cast<int>(value), name_.GetCString());
    }
    // The returned pointer belongs to the caller's string and is good only as long as that string
    // is left unchanged.
    label = format_->GetLabel(index);
    return label.GetCString();
  });
}

bool XSVariable::IsCalculatedVariable(int32_t sessionType) const {
  switch (sessionType) {
    case 0:
      return IsInList(name_, kRateNames);
    case 1:
      return IsInList(name_, kLifePageNames);
    case 2:
      return IsInList(name_, kSurvivalNames);
    case 4:
      return IsInList(name_, kFrequencyNames);
    case 7:
      return IsInList(name_, kPrevalenceNames);
    default:
      // An unlisted code raises instead of giving false, which would pass every column off as a
      // table variable. No return follows the switch, so this branch has to raise.
      KnException::Generate("Session type is unknown. Dictionary is out of date.", kSource);
  }
}

void XSVariable::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kSource, [&] {
    if (pIO == nullptr) KnException::Generate("Null pointer.", kSource);
    pIO->WriteCString(name_.GetCString());
    // The flag tells Read whether another string follows. Name, flag and text must keep this order
    // in both methods, or stored records become unreadable.
    pIO->WriteBool(format_ != nullptr);
    if (format_) {
      KnString whole;
      format_->GetWholeFormat(whole);
      pIO->WriteCString(whole.GetCString());
    }
  });
}

void XSVariable::Read(KnIO_File* pIO) {
  KnWithCallpath("Read()", kSource, [&] {
    if (pIO == nullptr) KnException::Generate("Null pointer.", kSource);
    // A stored record cut short must not yield a half-read variable.
    struct CheckedScope {
      KnIO_File* io;
      bool previous;
      // Runs on an exception too, so a failed read does not leave the caller's stream with a
      // changed setting.
      ~CheckedScope() { io->SetCheckedReads(previous); }
    } scope{pIO, pIO->GetCheckedReads()};
    pIO->SetCheckedReads(true);

    // Everything is read into locals and stored at the very end, so a read that fails partway
    // leaves the variable as it was.
    KnString name;
    pIO->ReadCString(name);
    const bool hasFormat = pIO->ReadBool();
    std::unique_ptr<KnFormat> format;
    if (hasFormat) {
      format = std::make_unique<KnFormat>();
      KnString whole;
      pIO->ReadCString(whole);
      // An empty text still leaves a default format in place, so HasFormat is true after reading
      // whenever the flag was.
      if (!whole.GetIsEmpty()) format->SetWholeFormat(whole.GetCString(), true);
    }
    name_ = name;
    format_ = std::move(format);
  });
}
