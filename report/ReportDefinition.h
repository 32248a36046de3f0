#pragma once
// The report definitions as data (namespace ReportDefinitions): what the
// printed report holds, in which order, bound to which data set fields,
// under which headings and hidden by which conditions. The layout engine
// (report/knReportLayout.h) draws a top-level definition over the report's
// data sources; it knows nothing of the report's content beyond these
// records.
//
// Parameters are texts: flags are "true"/"false" (case ignored), integers
// decimal. Most flags are hide conditions: a part whose condition holds is
// not drawn.
//
// Plain C++, no Qt. Thread safety: the definitions are constants; concurrent
// reads are safe.

#include <string>
#include <variant>
#include <vector>

namespace ReportDefinitions {

// A hide condition over the parameters of the (sub-)report and the fields of
// the row in view (the first row of a text's data set, the header entry of a
// cohort section).
struct Condition {
  enum class Kind {
    Never,
    Always,
    ParamTrue,       // parameter `name` is "true"
    ParamFalse,      // parameter `name` is not "true"
    ParamIntBelow,   // integer parameter `name` < value
    ParamIntAtMost,  // integer parameter `name` <= value
    ParamIntIs,      // integer parameter `name` == value
    ParamIntIsNot,   // integer parameter `name` != value
    FieldTrue,       // flag field `name` is set
    FieldNull,       // text field `name` is null
    FieldLacks,      // field `name` does not contain `text`
    FieldIsNot,      // field `name` is not `text`
    AnyOf,           // one of `terms` holds
    AllOf,           // all of `terms` hold
  };
  Kind kind = Kind::Never;
  std::string name;
  int value = 0;
  std::string text;
  std::vector<Condition> terms;
};

Condition Never();
Condition Always();
Condition IfParam(std::string name);
Condition UnlessParam(std::string name);
Condition IfParamBelow(std::string name, int value);
Condition IfParamAtMost(std::string name, int value);
Condition IfParamIs(std::string name, int value);
Condition IfParamIsNot(std::string name, int value);
Condition IfField(std::string name);
Condition IfFieldNull(std::string name);
Condition IfFieldLacks(std::string name, std::string text);
Condition IfFieldIsNot(std::string name, std::string text);
Condition AnyOf(std::vector<Condition> terms);
Condition AllOf(std::vector<Condition> terms);

// Where a text comes from.
struct TextSource {
  enum class Kind {
    Literal,      // `text`
    Param,        // the parameter `name`
    Field,        // the field `name` of the row in view
    ParamChoice,  // `text` when the flag parameter `name` is "true", else `alternative`
    ParamOr,      // the parameter `name` when it is given, else `text`
    Concat,       // the `parts` one after the other
    PageOfPages,  // "N of M"
    CurrentDate,  // the date the report is drawn
    Continuation, // the continuation text of the cohort section on the page
  };
  Kind kind = Kind::Literal;
  std::string text;
  std::string name;
  std::string alternative;
  std::vector<TextSource> parts;
};

TextSource Literal(std::string text);
TextSource Param(std::string name);
TextSource Field(std::string name);
TextSource ParamChoice(std::string name, std::string when_true, std::string when_false);
// For texts a header entry may carry (Cohort_ID_Info::Entry_Parameters): the
// grids' own headings, with the usual text for entries without them.
TextSource ParamOr(std::string name, std::string fallback);
TextSource Concat(std::vector<TextSource> parts);
TextSource Special(TextSource::Kind kind);

enum class TextStyle { Normal, Heading, Title, Footnote, Warning };

// A text on its own line(s); a Field text reads the first row of `data_set`
// that passes the key filter (or, in a cohort section, the header entry).
struct TextItem {
  TextSource text;
  Condition hide;
  TextStyle style = TextStyle::Normal;
  std::string data_set;
};

struct Column {
  TextSource heading;  // a Field heading reads the table's first row
  std::string field;
  Condition hide;
  bool image = false;  // the field holds PNG bytes, drawn scaled to fit
};

// A heading over a span of columns (the span shrinks with its hidden columns).
struct ColumnGroup {
  TextSource heading;
  int first_column = 0;
  int column_count = 0;
  Condition hide;
};

struct Table {
  TextSource title;
  std::string data_set;
  Condition hide;
  std::vector<ColumnGroup> groups;
  std::vector<Column> columns;
  std::vector<TextItem> footnotes;  // below the table; Field texts read its first row
  bool header_row = true;           // false: no column headings (the graph picture)
};

// One labelled value of a value block; an empty field gives a label alone.
struct LabelledValue {
  int indent = 0;
  std::string label;
  std::string field;
  Condition hide;
  bool section = false;  // a section label ("Input File Tab:")
};

// Labelled values of the first row of `data_set`; with page_break_after the
// next item starts on a new page.
struct ValueBlock {
  std::string title;
  std::string data_set;
  std::vector<LabelledValue> lines;
  bool page_break_after = false;
};

using Item = std::variant<TextItem, Table, ValueBlock>;

// A data set of a definition: its name and the fields it maps to properties
// of other names (field -> property).
struct DataSet {
  std::string name;
  std::string row_type;
  std::vector<std::pair<std::string, std::string>> field_map;
};

enum class ParameterType { Boolean, Integer, String };

struct Parameter {
  std::string name;
  ParameterType type = ParameterType::String;
};

// A key filter: rows pass when `field` equals the integer parameter.
struct KeyFilter {
  std::string field;
  std::string parameter;
};

struct SubReport {
  std::string name;
  int schema = 2008;  // the definition language version it was written for
  std::vector<Parameter> parameters;
  std::vector<DataSet> data_sets;
  std::vector<KeyFilter> key_filter;  // applied to every table and Field text with a data set
  std::vector<Item> items;
};

// A parameter handed to a sub-report: its name there and its value (a
// parameter of the calling report or a field of the header entry).
struct ParameterPass {
  std::string name;
  TextSource value;
};

struct SubReportCall {
  std::string sub_report;
  Condition hide;
  std::vector<ParameterPass> parameters;
};

using SectionItem = std::variant<TextItem, SubReportCall>;

struct PageSetup {
  // Inches.
  double width = 11.0, height = 8.5;
  double left = 0.5, right = 0.5, top = 0.25, bottom = 0.25;
};

// Texts of a page band, left and right aligned.
struct PageBand {
  std::vector<TextItem> left;
  std::vector<TextItem> right;
};

struct TopDefinition {
  std::string name;
  int schema = 2016;
  PageSetup page;
  std::vector<Parameter> parameters;
  std::vector<DataSet> data_sets;
  PageBand page_header;
  PageBand page_footer;
  SubReportCall session;
  // One section per distinct (group_fields) of the header entries, in order
  // of first appearance.
  std::string section_data_set;
  std::vector<std::string> group_fields;
  TextSource section_heading;
  TextSource continuation;
  std::vector<SectionItem> section_items;
  std::vector<SubReport> sub_reports;

  const SubReport* FindSubReport(const std::string& name) const;
};

// The report of a session and its results ("CohortBase.rdlc" and its 13
// sub-reports).
const TopDefinition& CohortBase();

}  // namespace ReportDefinitions
