/*
 * Turns a report definition, its data lists and its parameters into painted pages. The report is
 * first built as one flat list of blocks with hiding, texts and table cells already resolved, then
 * the blocks are measured, assigned to pages and painted. The stages share the block list, the
 * page list and the page sizes, and each relies on the results of the one before. Lengths are kept
 * in device pixels, so the device needs its final page setup before rendering starts. Faults in
 * the definition or the device end the run with an exception.
 */
#include "report/knReportLayout.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

using namespace ReportDefinitions;
using ReportFeeds::DataSetView;
using ReportFeeds::FieldValue;
using Parameters = knReportLayout::Parameters;

const char* const kSource = "knReportLayout";

[[noreturn]] void Fail(const std::string& message) { KnException::Generate(message.c_str(), kSource); }

// Bare line feeds matter later: TextWidth splits a text at them to find its widest line, and a
// carriage return left in place would stay part of that line.
QString ToQ(const std::string& text) {
  QString q = QString::fromStdString(text);
  q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return q;
}

// Setting bit 0x20 turns an ASCII capital into its small letter, so "True", "TRUE" and "true" all
// pass. The length must be exactly four: "true " with a trailing blank, "1" and an empty text
// count as false.
bool IsTrue(const std::string& text) {
  return text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u' &&
         (text[3] | 0x20) == 'e';
}

// Skips leading blanks and reads as many digits as follow, so " 12" and "12 knots" both give 12.
// An empty text, a text that does not start with a number and a number too large for int all leave
// the initial 0, without an error.
int ToInt(const std::string& text) {
  int value = 0;
  const char* begin = text.data();
  while (begin < text.data() + text.size() && *begin == ' ') ++begin;
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

// What names resolve against: the parameters of the (sub-)report and the row
// in view (a data set row, or none).
struct Scope {
  // Borrowed, like data_set: both must outlive the scope. The callers therefore keep the parameter
  // map in a local variable or a member while scopes over it are in use.
  const Parameters* parameters = nullptr;
  std::string report;
  const DataSet* data_set = nullptr;
  // Without a view every field reads as absent, whatever the value of row. That is how an empty
  // data set is told apart from a first row with index 0.
  std::optional<DataSetView> view;
  size_t row = 0;
};

// What the page bands add: the page number, the page count, the date and the
// continuation text of the page.
struct PageContext {
  int page = 0;
  int pages = 0;
  std::string date;
  std::string continuation;
};

// The result refers into the scope's own map, so it is valid as long as that map is. A missing
// name is raised instead of read as blank, because a blank would pass for false or 0 in the hide
// conditions.
const std::string& ParamText(const Scope& scope, const std::string& name) {
  const auto found = scope.parameters->find(name);
  if (found == scope.parameters->end())
    Fail("The report " + scope.report + " has no value for its parameter " + name + ".");
  return found->second;
}

// The field's value in the row in view; none when no row is in view (an
// empty data set). A name the row type lacks is a fault of the definition.
std::optional<FieldValue> FieldOf(const Scope& scope, const std::string& name) {
  if (!scope.view.has_value() || scope.data_set == nullptr) return std::nullopt;
  // The definition may call a field by another name than the row type does. The map translates it,
  // and a name without an entry is looked up unchanged.
  std::string property = name;
  for (const auto& [field, mapped] : scope.data_set->field_map)
    if (field == name) property = mapped;
  if (!scope.view->HasField(property))
    Fail("The report " + scope.report + " binds the field " + name + ", which the data set " +
         scope.data_set->name + " does not have.");
  return scope.view->Field(scope.row, property);
}

std::string FieldTextOf(const Scope& scope, const std::string& name) {
  const std::optional<FieldValue> value = FieldOf(scope, name);
  return value ? ReportFeeds::FieldText(*value) : std::string();
}

// Conditions state when something is hidden, so false means it is shown. Number conditions go
// through ToInt, which reads a text without a number as 0: with ParamIntBelow and the value 2, "1"
// and "" hide the item while "2" shows it.
bool Hidden(const Scope& scope, const Condition& c) {
  using K = Condition::Kind;
  switch (c.kind) {
    case K::Never:
      return false;
    case K::Always:
      return true;
    case K::ParamTrue:
      return IsTrue(ParamText(scope, c.name));
    case K::ParamFalse:
      return !IsTrue(ParamText(scope, c.name));
    case K::ParamIntBelow:
      return ToInt(ParamText(scope, c.name)) < c.value;
    case K::ParamIntAtMost:
      return ToInt(ParamText(scope, c.name)) <= c.value;
    case K::ParamIntIs:
      return ToInt(ParamText(scope, c.name)) == c.value;
    case K::ParamIntIsNot:
      return ToInt(ParamText(scope, c.name)) != c.value;
    case K::FieldTrue: {
      const std::optional<FieldValue> value = FieldOf(scope, c.name);
      // No row in view means not hidden here, whereas FieldNull below hides in the same case.
      // Choose between the two kinds with the empty data set in mind.
      if (!value) return false;
      if (const bool* flag = std::get_if<bool>(&*value)) return *flag;
      return IsTrue(ReportFeeds::FieldText(*value));
    }
    case K::FieldNull: {
      const std::optional<FieldValue> value = FieldOf(scope, c.name);
      return !value || ReportFeeds::FieldIsNull(*value);
    }
    case K::FieldLacks:
      // With no row in view the text is empty, so looking for a non-empty text fails and the item
      // is hidden. FieldIsNot likewise hides then, unless it compares with an empty text.
      return FieldTextOf(scope, c.name).find(c.text) == std::string::npos;
    case K::FieldIsNot:
      return FieldTextOf(scope, c.name) != c.text;
    case K::AnyOf:
      // Evaluation stops at the first term that hides, so a parameter missing from a later term is
      // not noticed then. An empty list of terms hides nothing here, while for AllOf below it
      // hides the item.
      return std::any_of(c.terms.begin(), c.terms.end(), [&](const Condition& t) { return Hidden(scope, t); });
    case K::AllOf:
      return std::all_of(c.terms.begin(), c.terms.end(), [&](const Condition& t) { return Hidden(scope, t); });
  }
  return false;
}

// The page argument is passed for band texts only. Body texts are resolved before pages exist, so
// the page number, date and continuation kinds give an empty text there.
std::string TextOf(const Scope& scope, const TextSource& s, const PageContext* page = nullptr) {
  using K = TextSource::Kind;
  switch (s.kind) {
    case K::Literal:
      return s.text;
    case K::Param:
      return ParamText(scope, s.name);
    case K::Field:
      return FieldTextOf(scope, s.name);
    case K::ParamChoice:
      return IsTrue(ParamText(scope, s.name)) ? s.text : s.alternative;
    // Unlike the other parameter kinds this one tolerates a missing name and falls back to the
    // literal text. A parameter that is present but empty still wins over the fallback.
    case K::ParamOr: {
      const auto found = scope.parameters->find(s.name);
      return found == scope.parameters->end() ? s.text : found->second;
    }
    case K::Concat: {
      std::string joined;
      // Handing the page on lets a joined text contain a page number or date when it stands in a
      // band.
      for (const TextSource& part : s.parts) joined += TextOf(scope, part, page);
      return joined;
    }
    case K::PageOfPages:
      return page ? std::to_string(page->page) + " of " + std::to_string(page->pages) : std::string();
    case K::CurrentDate:
      return page ? page->date : std::string();
    case K::Continuation:
      return page ? page->continuation : std::string();
  }
  return {};
}

// ---- Blocks: the report as a vertical flow, measured in device pixels ----

struct Cell {
  QString text;
  QImage image;
};

// A cell of a heading row, placed by position among the visible columns rather than among the
// definition's columns, so that hidden columns leave no gap.
struct HeaderCell {
  QString text;
  int first = 0;  // visible column index
  int span = 1;
};

// One unit of the vertical flow. Which members count depends on kind. The building step fills
// everything down to the rows, Measure fills the heights, and after that a block must stay
// unchanged because pages and painting rely on those heights.
struct Block {
  enum class Kind { Text, LabelValue, Table, PageBreak };
  Kind kind = Kind::Text;
  // Index into the continuation texts, or -1 for what belongs to no section, such as the session
  // part in front.
  int section = -1;
  bool section_heading = false;
  // Asks Paginate to keep this block on the same page as the start of the next one. Several in a
  // row form a chain.
  bool keep_with_next = false;
  double space_before = 0;
  // Text, and the value of a labelled value.
  QString text;
  QFont font;
  double indent = 0;
  QColor color = Qt::black;
  // Labelled value.
  QString label;
  QFont label_font;
  // Table.
  QString title;
  QFont title_font;
  QFont cell_font;
  QFont head_font;
  // Full column widths including the padding on both sides. Texts and pictures get the width less
  // two paddings, in measuring and in painting alike.
  std::vector<double> widths;
  std::vector<std::vector<HeaderCell>> header_rows;
  std::vector<std::vector<Cell>> rows;
  // Measured.
  double height = 0;  // text, labelled value; table: title height
  std::vector<double> header_heights;
  std::vector<double> row_heights;
};

struct Fonts {
  QFont title, heading, table_title, normal, bold, cell, head, footnote;
};

QFont Scaled(const QFont& font, double scale) {
  QFont scaled(font);
  scaled.setPointSizeF(font.pointSizeF() * scale);
  return scaled;
}

QFont MakeFont(double points, bool bold = false, bool italic = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  // No ligatures: the PDF's text must search and copy as typed ("fi", not U+FB01).
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// Does one rendering. Run appends to the block and continuation lists without clearing them, so an
// object serves for a single run.
class Layout {
 public:
  Layout(const TopDefinition& top, const ReportFeeds::ReportDataSources& sources, const Parameters& parameters,
         QPagedPaintDevice& device, const knReportLayout::Options& options)
      : top_(top), sources_(sources), parameters_(parameters), device_(device) {
    // The resolution must be known before the paddings below are worked out, since Points depends
    // on it. At 300 dots per inch 72 points are 300 pixels and the 2.5 point padding is about
    // 10.4.
    dpi_ = device.logicalDpiY() > 0 ? device.logicalDpiY() : 72;
    width_ = device.width();
    height_ = device.height();
    fonts_ = {MakeFont(12, true), MakeFont(10, true),       MakeFont(9, true), MakeFont(8),
              MakeFont(8, true),  MakeFont(7.5),            MakeFont(7.5, true), MakeFont(7, false, true)};
    pad_ = Points(2.5);
    // A date given in the options replaces today's, which makes the output independent of the day
    // it is rendered.
    date_ = options.date_text.empty() ? QDate::currentDate().toString(QStringLiteral("M/d/yyyy")).toStdString()
                                      : options.date_text;
  }

  int Run() {
    // Checks the definition's declared parameters up front, so a missing one is raised before
    // anything is painted, even if it is used only in a part that would be hidden.
    for (const Parameter& p : top_.parameters)
      if (parameters_.find(p.name) == parameters_.end())
        Fail("The report " + top_.name + " has no value for its parameter " + p.name + ".");
    if (width_ <= 0 || height_ <= 0) Fail("The report cannot be drawn: the page has no printable area.");
    // Must come before Build: tables limit their pictures by the body height, which is known only
    // once the bands are measured.
    MeasureBands();
    Build();
    // Needs the final column widths from Build, and must finish before Paginate, which decides
    // page breaks from the heights. From Paginate on the block list must not grow, because
    // placements point into it.
    for (Block& block : blocks_) Measure(block);
    Paginate();
    Paint();
    return static_cast<int>(pages_.size());
  }

 private:
  double Points(double points) const { return points * dpi_ / 72.0; }

  // Passing the device makes the metrics use its resolution instead of the screen's. Measured and
  // painted sizes agree only because of this.
  QFontMetricsF Metrics(const QFont& font) const { return QFontMetricsF(font, &device_); }

  double TextHeight(const QFont& font, const QString& text, double width) const {
    if (text.isEmpty()) return 0;
    // The rectangle is practically endless in height, so only the width causes wrapping. A width
    // of zero or less, as a long label can leave for its value, is raised to 1.
    return Metrics(font)
        .boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e9), Qt::TextWordWrap, text)
        .height();
  }

  double TextWidth(const QFont& font, const QString& text) const {
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, Metrics(font).horizontalAdvance(line));
    return widest;
  }

  // The narrowest width at which the text can still wrap between words. BuildTable uses it as the
  // lower limit of a column.
  double LongestWord(const QFont& font, const QString& text) const {
    double widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
      widest = std::max(widest, Metrics(font).horizontalAdvance(word));
    return widest;
  }

  // ---- Building ----

  Scope TopScope() const { return Scope{&parameters_, top_.name, nullptr, std::nullopt, 0}; }

  const DataSet& Declared(const SubReport& sub, const std::string& name) const {
    for (const DataSet& d : sub.data_sets)
      if (d.name == name) return d;
    Fail("The report " + sub.name + " uses the data set " + name + ", which it does not declare.");
  }

  // Raises when the data lists do not hold the name. That is different from a list that exists but
  // has no rows, which yields a view of size 0.
  DataSetView View(const std::string& name, const std::string& report) const {
    std::optional<DataSetView> view = sources_.Find(name);
    if (!view) Fail("The report " + report + " uses the data set " + name + ", which the report data do not hold.");
    return *view;
  }

  // The rows of a data set that pass the sub-report's key filter.
  std::vector<size_t> FilteredRows(const SubReport& sub, const Parameters& parameters, const std::string& name) {
    const DataSet& declared = Declared(sub, name);
    const DataSetView view = View(name, sub.name);
    Scope scope{&parameters, sub.name, &declared, view, 0};
    std::vector<std::pair<std::string, int>> keys;
    // The parameters are converted once for all rows. A key parameter without a number becomes 0
    // and then selects the rows whose key is 0.
    for (const KeyFilter& key : sub.key_filter) keys.emplace_back(key.field, ToInt(ParamText(scope, key.parameter)));
    std::vector<size_t> rows;
    for (size_t r = 0; r < view.Size(); ++r) {
      scope.row = r;
      bool pass = true;
      for (const auto& [field, value] : keys) {
        const std::optional<FieldValue> v = FieldOf(scope, field);
        const int32_t* number = v ? std::get_if<int32_t>(&*v) : nullptr;
        // All keys must match. A field that is absent or does not hold a 32-bit integer fails the
        // row, so a key bound to a text field lets no row through. Without a key filter every row
        // passes.
        if (number == nullptr || *number != value) pass = false;
      }
      if (pass) rows.push_back(r);
    }
    return rows;
  }

  // Looks at the first of the given rows, which stands for the whole list in titles, headings and
  // hide conditions. With no rows the scope keeps no view, so fields read as blank instead of
  // raising.
  Scope RowScope(const SubReport& sub, const Parameters& parameters, const std::string& data_set,
                 const std::vector<size_t>& rows) {
    const DataSet& declared = Declared(sub, data_set);
    Scope scope{&parameters, sub.name, &declared, std::nullopt, 0};
    if (!rows.empty()) {
      scope.view = View(data_set, sub.name);
      scope.row = rows.front();
    }
    return scope;
  }

  void AddText(const std::string& text, TextStyle style, int section, double indent = 0) {
    // Blank texts (the " " of an unused label) take no line.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    Block block;
    block.kind = Block::Kind::Text;
    block.section = section;
    block.text = ToQ(text);
    block.indent = indent;
    switch (style) {
      case TextStyle::Title:
        block.font = fonts_.title;
        break;
      case TextStyle::Heading:
        block.font = fonts_.table_title;
        block.space_before = Points(6);
        // Keeps a heading from being stranded at the foot of a page, away from the text or table
        // below it.
        block.keep_with_next = true;
        break;
      case TextStyle::Footnote:
        block.font = fonts_.footnote;
        break;
      case TextStyle::Warning:
        block.font = fonts_.normal;
        block.color = QColor(0xb0, 0, 0);
        break;
      case TextStyle::Normal:
        block.font = fonts_.normal;
        break;
    }
    blocks_.push_back(std::move(block));
  }

  void Build() {
    const Scope top = TopScope();
    if (!Hidden(top, top_.session.hide)) {
      Parameters passed;
      // A sub-report sees only the parameters passed to it, under the names it uses. A parameter
      // of the whole report that is not passed on is missing inside.
      for (const ParameterPass& pass : top_.session.parameters) passed[pass.name] = TextOf(top, pass.value);
      BuildSubReport(top_.session.sub_report, passed, -1);
    }
    BuildSections();
  }

  void BuildSections() {
    const DataSetView entries = View(top_.section_data_set, top_.name);
    const DataSet* declared = nullptr;
    for (const DataSet& d : top_.data_sets)
      if (d.name == top_.section_data_set) declared = &d;
    if (declared == nullptr) Fail("The report " + top_.name + " does not declare " + top_.section_data_set + ".");
    // One section per distinct group key, in order of first appearance.
    std::vector<std::vector<std::string>> seen;
    for (size_t r = 0; r < entries.Size(); ++r) {
      Scope scope{&parameters_, top_.name, declared, entries, r};
      std::vector<std::string> key;
      for (const std::string& field : top_.group_fields) key.push_back(FieldTextOf(scope, field));
      // Rows that repeat a key already seen are skipped, so the first row of a group supplies its
      // heading and parameters. For keys A, B, A sections 0 and 1 are built from rows 0 and 1.
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      BuildSection(static_cast<int>(seen.size()) - 1, r, entries, *declared);
    }
  }

  void BuildSection(int section, size_t row, const DataSetView& entries, const DataSet& declared) {
    // The entry's own parameters take the place of the report-wide ones.
    Parameters parameters = parameters_;
    // Takes the entry at the same row number as the section data set, so that data set must list
    // the cohort entries in the same order and number. A row beyond the entries makes at() throw.
    const ReportFeeds::Cohort_ID_Info& entry = sources_.cohort_entries.Rows().at(row);
    for (const auto& [name, value] : entry.Entry_Parameters()) parameters[name] = value;
    const Scope scope{&parameters, top_.name, &declared, entries, row};

    // Exactly one text is added per section, hidden items or not. This keeps the position in the
    // list equal to the section number, which ContinuationOf relies on.
    continuations_.push_back(TextOf(scope, top_.continuation));
    Block heading;
    heading.kind = Block::Kind::Text;
    heading.section = section;
    heading.section_heading = true;
    heading.keep_with_next = true;
    heading.space_before = section == 0 ? 0 : Points(14);
    heading.font = fonts_.heading;
    heading.text = ToQ(TextOf(scope, top_.section_heading));
    blocks_.push_back(std::move(heading));

    for (const SectionItem& item : top_.section_items) {
      if (const TextItem* text = std::get_if<TextItem>(&item)) {
        if (!Hidden(scope, text->hide)) AddText(TextOf(scope, text->text), text->style, section);
        continue;
      }
      const SubReportCall& call = std::get<SubReportCall>(item);
      if (Hidden(scope, call.hide)) continue;
      Parameters passed;
      for (const ParameterPass& pass : call.parameters) passed[pass.name] = TextOf(scope, pass.value);
      BuildSubReport(call.sub_report, passed, section);
    }
  }

  void BuildSubReport(const std::string& name, const Parameters& parameters, int section) {
    const SubReport* sub = top_.FindSubReport(name);
    if (sub == nullptr) Fail("The report " + top_.name + " refers to the sub-report " + name + ", which it lacks.");
    // A sub-report whose data sets are all empty is not drawn.
    bool any_rows = sub->data_sets.empty();
    for (const DataSet& d : sub->data_sets) any_rows = any_rows || View(d.name, sub->name).Size() > 0;
    if (!any_rows) return;
    for (const Item& item : sub->items) {
      if (const TextItem* text = std::get_if<TextItem>(&item)) {
        Scope scope{&parameters, sub->name, nullptr, std::nullopt, 0};
        // A text bound to a data set is resolved against the first row that passes the key filter.
        // If none passes, the text is still considered, with blank fields.
        if (!text->data_set.empty()) scope = RowScope(*sub, parameters, text->data_set, FilteredRows(*sub, parameters, text->data_set));
        if (!Hidden(scope, text->hide)) AddText(TextOf(scope, text->text), text->style, section);
      } else if (const Table* table = std::get_if<Table>(&item)) {
        BuildTable(*sub, parameters, *table, section);
      } else {
        BuildValueBlock(*sub, parameters, std::get<ValueBlock>(item), section);
      }
    }
  }

  void BuildTable(const SubReport& sub, const Parameters& parameters, const Table& table, int section) {
    const std::vector<size_t> rows = FilteredRows(sub, parameters, table.data_set);
    // A table without matching rows leaves nothing behind, neither title nor footnotes.
    if (rows.empty()) return;
    Scope scope = RowScope(sub, parameters, table.data_set, rows);
    if (Hidden(scope, table.hide)) return;

    std::vector<int> visible;  // definition column index of each visible column
    // Visibility is decided once, from the first matching row, and holds for the whole table. The
    // indexes stay in ascending order, which the group headings below depend on.
    for (size_t c = 0; c < table.columns.size(); ++c)
      if (!Hidden(scope, table.columns[c].hide)) visible.push_back(static_cast<int>(c));
    if (visible.empty()) return;

    Block block;
    block.kind = Block::Kind::Table;
    block.section = section;
    block.space_before = Points(6);
    block.title = ToQ(TextOf(scope, table.title));
    block.title_font = fonts_.table_title;
    block.cell_font = fonts_.cell;
    block.head_font = fonts_.head;

    if (!table.groups.empty()) {
      std::vector<HeaderCell> group_row;
      for (const ColumnGroup& group : table.groups) {
        if (Hidden(scope, group.hide)) continue;
        int first = -1, span = 0;
        for (size_t v = 0; v < visible.size(); ++v)
          if (visible[v] >= group.first_column && visible[v] < group.first_column + group.column_count) {
            // Translates the group's range of definition columns into visible positions. With a
            // group over columns 2 to 4 and column 3 hidden, the visible list is 0, 1, 2, 4 and
            // the group gets first 2 and span 2. A group whose columns are all hidden is dropped.
            if (first < 0) first = static_cast<int>(v);
            ++span;
          }
        if (span > 0) group_row.push_back({ToQ(TextOf(scope, group.heading)), first, span});
      }
      block.header_rows.push_back(std::move(group_row));
    }
    if (table.header_row) {
      std::vector<HeaderCell> heading_row;
      for (size_t v = 0; v < visible.size(); ++v)
        heading_row.push_back({ToQ(TextOf(scope, table.columns[visible[v]].heading)), static_cast<int>(v), 1});
      block.header_rows.push_back(std::move(heading_row));
    }

    Scope row_scope = scope;
    for (size_t r : rows) {
      row_scope.row = r;
      std::vector<Cell> cells;
      for (int c : visible) {
        const Column& column = table.columns[c];
        Cell cell;
        if (column.image) {
          const std::optional<FieldValue> value = FieldOf(row_scope, column.field);
          // Bytes that cannot be decoded give a null image. Such a cell is then handled as one
          // with empty text, here and when it is measured and painted.
          if (value)
            if (const ReportFeeds::Bytes* bytes = std::get_if<ReportFeeds::Bytes>(&*value))
              cell.image = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()));
        } else {
          cell.text = ToQ(FieldTextOf(row_scope, column.field));
        }
        cells.push_back(std::move(cell));
      }
      block.rows.push_back(std::move(cells));
    }

    // Column widths: the natural width of each column, shrunk together to the
    // page width when the sum is wider (cells then wrap at word boundaries).
    // When even the longest words do not fit, the table's fonts get smaller.
    for (double scale = 1.0;; scale *= 0.9) {
      block.cell_font = Scaled(fonts_.cell, scale);
      block.head_font = Scaled(fonts_.head, scale);
      double natural_total = 0, minimum_total = 0;
      std::vector<double> minimum;
      block.widths.clear();
      for (size_t v = 0; v < visible.size(); ++v) {
        double natural = 0, least = 0;
        for (const std::vector<Cell>& cells : block.rows) {
          const Cell& cell = cells[v];
          if (!cell.image.isNull()) {
            natural = std::max(natural, ImageSize(cell.image, width_ - 2 * pad_, BodyHeight() * 0.8).width());
            // A picture has no narrower form to wrap into, so its natural width is also its least
            // width. Spare room is taken from text columns before a picture column is squeezed.
            least = std::max(least, natural);
          } else {
            natural = std::max(natural, TextWidth(block.cell_font, cell.text));
            least = std::max(least, LongestWord(block.cell_font, cell.text));
          }
        }
        for (const std::vector<HeaderCell>& header : block.header_rows)
          for (const HeaderCell& h : header)
            if (h.first == static_cast<int>(v) && h.span == 1) {
              least = std::max(least, LongestWord(block.head_font, h.text));
              // A heading asks for its full width only up to 1.1 inches and wraps beyond that, so
              // a long heading over short numbers does not widen the column. Headings that span
              // several columns are left out and wrap within the width their columns get.
              natural = std::max({natural, least, std::min(TextWidth(block.head_font, h.text), 1.1 * dpi_)});
            }
        const double slack = 2 * pad_ + Points(1);
        block.widths.push_back(natural + slack);
        minimum.push_back(least + slack);
        natural_total += natural + slack;
        minimum_total += least + slack;
      }
      if (natural_total <= width_) break;
      // The fonts shrink by a tenth per try until the longest words fit. The scales run 1, 0.9,
      // 0.81, 0.729, 0.656, 0.590, 0.531, and the last is below 0.55, which ends the loop whatever
      // the widths are.
      if (minimum_total <= width_ || scale < 0.55) {
        // Shrink the slack between natural and least width first.
        const double spare = std::max(0.0, width_ - minimum_total);
        // The columns share the spare room in proportion to what each would like beyond its least
        // width. With a page of 500, least widths 100 and 200 and natural widths 150 and 450,
        // spare is 200 and extra 300, so the columns become about 133 and 367. The test for 0
        // avoids a division by zero.
        const double extra = natural_total - minimum_total;
        for (size_t v = 0; v < block.widths.size(); ++v)
          block.widths[v] = minimum[v] + (extra > 0 ? (block.widths[v] - minimum[v]) * spare / extra : 0);
        // Last resort at the smallest font: spare was 0, so the widths equal the least widths here
        // and are scaled down together until their sum is the page width.
        if (minimum_total > width_)
          for (double& w : block.widths) w *= width_ / minimum_total;
        break;
      }
    }

    blocks_.push_back(std::move(block));
    // Footnotes become blocks of their own after the table, resolved against its first matching
    // row. They may therefore move to the next page without it.
    for (const TextItem& note : table.footnotes)
      if (!Hidden(scope, note.hide)) AddText(TextOf(scope, note.text), note.style, section);
  }

  void BuildValueBlock(const SubReport& sub, const Parameters& parameters, const ValueBlock& value_block,
                       int section) {
    const DataSet& declared = Declared(sub, value_block.data_set);
    const DataSetView view = View(value_block.data_set, sub.name);
    if (view.Size() == 0) return;
    const Scope scope{&parameters, sub.name, &declared, view, 0};  // every value is the first row's
    AddText(value_block.title, TextStyle::Title, section);
    for (const LabelledValue& line : value_block.lines) {
      if (Hidden(scope, line.hide)) continue;
      Block block;
      block.kind = Block::Kind::LabelValue;
      block.section = section;
      block.indent = Points(18) * line.indent;
      block.label = ToQ(line.label);
      block.label_font = line.section ? fonts_.table_title : Scaled(fonts_.bold, 0.88);
      block.font = Scaled(fonts_.normal, 0.88);
      // A line without a field shows its label alone, as section lines can.
      block.text = line.field.empty() ? QString() : ToQ(FieldTextOf(scope, line.field));
      if (line.section) {
        block.space_before = Points(6);
        block.keep_with_next = true;
      }
      blocks_.push_back(std::move(block));
    }
    if (value_block.page_break_after) {
      Block page_break;
      page_break.kind = Block::Kind::PageBreak;
      blocks_.push_back(std::move(page_break));
    }
  }

  // A picture's size on the page: its pixels at 96 per inch, shrunk to fit.
  QSizeF ImageSize(const QImage& image, double max_width, double max_height) const {
    QSizeF size(image.width() * dpi_ / 96.0, image.height() * dpi_ / 96.0);
    const double scale = std::min({1.0, max_width / size.width(), max_height / size.height()});
    return size * scale;
  }

  // ---- Measuring ----

  void Measure(Block& block) {
    switch (block.kind) {
      case Block::Kind::Text:
        block.height = TextHeight(block.font, block.text, width_ - block.indent) + Points(2);
        break;
      case Block::Kind::LabelValue: {
        // PaintPlacement works out the same label width again. Change both together, or the value
        // will wrap differently from what was measured.
        const double label_width = TextWidth(block.label_font, block.label) + Points(4);
        block.height = std::max(Metrics(block.label_font).height(),
                                TextHeight(block.font, block.text, width_ - block.indent - label_width));
        break;
      }
      case Block::Kind::Table: {
        block.height = block.title.isEmpty() ? 0 : TextHeight(block.title_font, block.title, width_) + Points(3);
        for (const std::vector<HeaderCell>& header : block.header_rows) {
          // Starting from the height of one line keeps a row of empty cells from collapsing to its
          // padding.
          double h = Metrics(block.head_font).height();
          for (const HeaderCell& cell : header) h = std::max(h, TextHeight(block.head_font, cell.text, Span(block, cell) - 2 * pad_));
          block.header_heights.push_back(h + 2 * pad_);
        }
        for (const std::vector<Cell>& cells : block.rows) {
          double h = Metrics(block.cell_font).height();
          for (size_t v = 0; v < cells.size(); ++v) {
            const double w = block.widths[v] - 2 * pad_;
            // Limits a picture to four fifths of the body height, the same limit BuildTable used
            // for the column width, which leaves room on the page for the table's title and
            // headings.
            h = std::max(h, cells[v].image.isNull()
                                ? TextHeight(block.cell_font, cells[v].text, w)
                                : ImageSize(cells[v].image, w, BodyHeight() * 0.8).height());
          }
          block.row_heights.push_back(h + 2 * pad_);
        }
        break;
      }
      case Block::Kind::PageBreak:
        break;
    }
  }

  static double Span(const Block& block, const HeaderCell& cell) {
    double w = 0;
    for (int v = cell.first; v < cell.first + cell.span; ++v) w += block.widths[v];
    return w;
  }

  // ---- Page bands ----

  void MeasureBands() {
    const auto band_height = [&](const std::vector<TextItem>& items) {
      double h = 0;
      // Counts one line per item, even for items whose condition hides them. The body area thus
      // stays the same on all pages, at the price of an empty line for a hidden text.
      for (const TextItem& item : items) h += Metrics(BandFont(item.style)).height();
      return h;
    };
    // The larger of the two sides sets the height. The extra 6 points are the gap to the body, in
    // the middle of which PaintBands draws its line.
    header_height_ = std::max(band_height(top_.page_header.left), band_height(top_.page_header.right)) + Points(6);
    footer_height_ = std::max(band_height(top_.page_footer.left), band_height(top_.page_footer.right)) + Points(6);
  }

  const QFont& BandFont(TextStyle style) const {
    switch (style) {
      case TextStyle::Title:
        return fonts_.title;
      case TextStyle::Heading:
        return fonts_.table_title;
      default:
        return fonts_.normal;
    }
  }

  double BodyTop() const { return header_height_; }
  double BodyBottom() const { return height_ - footer_height_; }
  double BodyHeight() const { return BodyBottom() - BodyTop(); }

  // ---- Paginating ----

  struct Placement {
    // Points into the block list, so that list must not be added to or reordered once pages are
    // being filled.
    const Block* block = nullptr;
    double y = 0;
    size_t row_begin = 0, row_end = 0;  // tables: the rows on this page
    bool with_title = false;
  };
  struct Page {
    std::vector<Placement> items;
  };

  // Height a block needs at least before a page break may follow it.
  double FirstPartHeight(const Block& block) const {
    if (block.kind != Block::Kind::Table) return block.height;
    // For a table this is the title, the heading rows and the first data row, so that a title is
    // not left at the foot of a page without data under it.
    double h = block.height;
    for (double x : block.header_heights) h += x;
    if (!block.row_heights.empty()) h += block.row_heights.front();
    return h;
  }

  double HeaderRowsHeight(const Block& block) const {
    double h = 0;
    for (double x : block.header_heights) h += x;
    return h;
  }

  void Paginate() {
    pages_.assign(1, Page());
    double y = BodyTop();
    auto new_page = [&] {
      pages_.emplace_back();
      y = BodyTop();
    };
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const Block& block = blocks_[i];
      if (block.kind == Block::Kind::PageBreak) {
        // A page break on a page that is still empty does nothing, so two breaks in a row do not
        // produce a blank page.
        if (!pages_.back().items.empty()) new_page();
        continue;
      }
      const bool at_top = pages_.back().items.empty();
      if (!at_top) y += block.space_before;
      // A heading stays with the first part of what follows it.
      double need = FirstPartHeight(block);
      // Follows the chain of blocks that want to stay together. A section heading of 20 followed
      // by a table with title 15, heading rows 20 and first row 18 needs 73 in all.
      for (size_t j = i; j < blocks_.size() && blocks_[j].keep_with_next && j + 1 < blocks_.size(); ++j)
        if (blocks_[j + 1].kind != Block::Kind::PageBreak) need += FirstPartHeight(blocks_[j + 1]);
      // Something that does not fit even on an empty page is placed there anyway, since another
      // new page would not help. A new page also discards the space added before the block.
      if (!at_top && y + need > BodyBottom()) new_page();

      if (block.kind != Block::Kind::Table) {
        pages_.back().items.push_back({&block, y, 0, 0, false});
        y += block.height;
        continue;
      }
      // Tables break between rows and repeat their heading rows.
      bool first = true;
      size_t r = 0;
      while (r < block.rows.size()) {
        Placement placement{&block, y, r, r, first};
        y += (first ? block.height : 0) + HeaderRowsHeight(block);
        // The first row of each part is taken without checking the room. This guarantees progress:
        // a row taller than the page would otherwise open new pages forever.
        while (r < block.rows.size() && (r == placement.row_begin || y + block.row_heights[r] <= BodyBottom())) {
          y += block.row_heights[r];
          ++r;
        }
        placement.row_end = r;
        pages_.back().items.push_back(placement);
        first = false;
        // The next part starts on a fresh page with the heading rows again but without the title.
        // No page is opened after the last row, so what follows the table can share its page.
        if (r < block.rows.size()) new_page();
      }
    }
    // Removes the blank page left by a page break at the very end. A report without any content
    // still keeps its one page with the bands.
    if (pages_.size() > 1 && pages_.back().items.empty()) pages_.pop_back();
  }

  // The continuation text of a page: that of the section the page starts in,
  // unless the section's heading is on the page.
  std::string ContinuationOf(const Page& page) const {
    if (page.items.empty()) return {};
    // The first item decides, so a page that begins with the rest of section 1 and then starts
    // section 2 shows the text of section 1. Pages that begin in the session part show none.
    const int section = page.items.front().block->section;
    if (section < 0 || section >= static_cast<int>(continuations_.size())) return {};
    for (const Placement& p : page.items)
      if (p.block->section_heading && p.block->section == section) return {};
    return continuations_[section];
  }

  // ---- Painting ----

  void Paint() {
    QPainter painter;
    if (!painter.begin(&device_)) Fail("The report cannot be drawn: the page device cannot be painted on.");
    // Graph pictures are line drawings: no JPEG in the PDF.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const Scope top = TopScope();
    PageContext context;
    // Counts all pages, also when a range is printed: page 2 of a five-page report stays "2 of 5".
    context.pages = static_cast<int>(pages_.size());
    context.date = date_;
    // Only the pages the user chose (a printer's page range); all when none.
    const QPageRanges ranges = device_.pageRanges();
    bool first = true;
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (!ranges.isEmpty() && !ranges.contains(static_cast<int>(p) + 1)) continue;
      // Beginning to paint already provides the first page, so a new one is requested only between
      // painted pages. Skipped pages do not request one, or they would come out blank.
      if (!first && !device_.newPage()) {
        // Painting is ended before the exception leaves, so the device is not left with an active
        // painter.
        painter.end();
        Fail("The report cannot be drawn: the device refused a new page.");
      }
      first = false;
      context.page = static_cast<int>(p) + 1;
      context.continuation = ContinuationOf(pages_[p]);
      PaintBands(painter, top, context);
      for (const Placement& placement : pages_[p].items) PaintPlacement(painter, placement);
    }
    if (!painter.end()) Fail("The report cannot be drawn: the page device failed when the report was finished.");
  }

  // The visible texts of one side of a band, with their fonts.
  std::vector<std::pair<QString, const QFont*>> BandTexts(const Scope& scope, const PageContext& context,
                                                         const std::vector<TextItem>& items) const {
    std::vector<std::pair<QString, const QFont*>> texts;
    // The font pointers refer to members of this object, which BandFont returns by reference, so
    // they stay valid for as long as the layout does.
    for (const TextItem& item : items)
      if (!Hidden(scope, item.hide)) texts.emplace_back(ToQ(TextOf(scope, item.text, &context)), &BandFont(item.style));
    return texts;
  }

  // Draws one side of a band from y down, each text on one line cut to
  // max_width so that the two sides never meet.
  void PaintBandSide(QPainter& painter, const std::vector<std::pair<QString, const QFont*>>& texts, double y,
                     double max_width, Qt::Alignment alignment) {
    for (const auto& [text, font] : texts) {
      // Must be the same line height that MeasureBands added up, or the texts would run into the
      // line and the body.
      const double h = Metrics(*font).height();
      painter.setFont(*font);
      painter.setPen(Qt::black);
      painter.drawText(QRectF(0, y, width_, h), alignment | Qt::AlignTop | Qt::TextSingleLine,
                       Metrics(*font).elidedText(text, Qt::ElideRight, max_width));
      y += h;
    }
  }

  double Widest(const std::vector<std::pair<QString, const QFont*>>& texts, double limit) const {
    double widest = 0;
    for (const auto& [text, font] : texts) widest = std::max(widest, TextWidth(*font, text));
    return std::min(widest, limit);
  }

  void PaintBand(QPainter& painter, const Scope& scope, const PageContext& context, const PageBand& band,
                 double y) {
    const auto left = BandTexts(scope, context, band.left);
    const auto right = BandTexts(scope, context, band.right);
    // The right side is measured first and may take up to 45 percent of the width, and the left
    // side gets the rest less a gap of 12 points. On a page 500 points wide with a long right text
    // that is 225 and 263.
    const double right_width = Widest(right, width_ * 0.45);
    PaintBandSide(painter, right, y, right_width, Qt::AlignRight);
    PaintBandSide(painter, left, y, width_ - right_width - Points(12), Qt::AlignLeft);
  }

  void PaintBands(QPainter& painter, const Scope& scope, const PageContext& context) {
    PaintBand(painter, scope, context, top_.page_header, 0);
    // The footer reserve begins with its 6 point gap, so the texts start below that gap and the
    // line lies 3 points above them.
    const double footer_top = height_ - footer_height_ + Points(6);
    PaintBand(painter, scope, context, top_.page_footer, footer_top);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), Points(0.5)));
    painter.drawLine(QPointF(0, header_height_ - Points(3)), QPointF(width_, header_height_ - Points(3)));
    painter.drawLine(QPointF(0, footer_top - Points(3)), QPointF(width_, footer_top - Points(3)));
  }

  void PaintPlacement(QPainter& painter, const Placement& placement) {
    const Block& block = *placement.block;
    const double y = placement.y;
    switch (block.kind) {
      case Block::Kind::Text:
        painter.setFont(block.font);
        painter.setPen(block.color);
        // Uses the same width and wrapping as Measure did, so the text fills exactly the height
        // that was set aside for it.
        painter.drawText(QRectF(block.indent, y, width_ - block.indent, block.height),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, block.text);
        break;
      case Block::Kind::LabelValue: {
        painter.setPen(Qt::black);
        painter.setFont(block.label_font);
        const double label_width = TextWidth(block.label_font, block.label) + Points(4);
        painter.drawText(QRectF(block.indent, y, label_width, block.height), Qt::AlignLeft | Qt::AlignTop,
                         block.label);
        painter.setFont(block.font);
        painter.drawText(QRectF(block.indent + label_width, y, width_ - block.indent - label_width, block.height),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, block.text);
        break;
      }
      case Block::Kind::Table:
        PaintTable(painter, placement);
        break;
      case Block::Kind::PageBreak:
        break;
    }
  }

  void PaintTable(QPainter& painter, const Placement& placement) {
    const Block& block = *placement.block;
    double y = placement.y;
    // Only the first part of a split table carries the title. The condition has to match Paginate,
    // which added the title height for the first part alone.
    if (placement.with_title && !block.title.isEmpty()) {
      painter.setFont(block.title_font);
      painter.setPen(Qt::black);
      painter.drawText(QRectF(0, y, width_, block.height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       block.title);
      y += block.height;
    }
    const QPen border(QColor(0x70, 0x70, 0x70), Points(0.5));
    // Holds the left edge of each column plus the right edge of the last. Widths 100 and 50 give
    // 0, 100, 150, and a heading's width is the difference of two edges, however many columns it
    // spans.
    std::vector<double> x(block.widths.size() + 1, 0.0);
    for (size_t v = 0; v < block.widths.size(); ++v) x[v + 1] = x[v] + block.widths[v];
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    for (size_t h = 0; h < block.header_rows.size(); ++h) {
      const double rh = block.header_heights[h];
      painter.setFont(block.head_font);
      for (const HeaderCell& cell : block.header_rows[h]) {
        const QRectF rect(x[cell.first], y, x[cell.first + cell.span] - x[cell.first], rh);
        // The fill comes before the border, which it would otherwise partly cover.
        painter.fillRect(rect, QColor(0xe4, 0xe8, 0xee));
        painter.setPen(border);
        painter.drawRect(rect);
        painter.setPen(Qt::black);
        painter.drawText(rect.adjusted(pad_, pad_, -pad_, -pad_), flags, cell.text);
      }
      y += rh;
    }
    painter.setFont(block.cell_font);
    // Draws only the rows Paginate gave to this page. Their heights come from the block, so the
    // parts together cover every row once.
    for (size_t r = placement.row_begin; r < placement.row_end; ++r) {
      const double rh = block.row_heights[r];
      for (size_t v = 0; v < block.widths.size(); ++v) {
        const QRectF rect(x[v], y, block.widths[v], rh);
        painter.setPen(border);
        painter.drawRect(rect);
        const Cell& cell = block.rows[r][v];
        const QRectF inner = rect.adjusted(pad_, pad_, -pad_, -pad_);
        if (!cell.image.isNull()) {
          // Fits the picture once more into the cell as it finally came out, because the columns
          // may have been narrowed and the row may be taller than the picture needs. The target
          // below centres it both ways.
          const QSizeF size = ImageSize(cell.image, inner.width(), inner.height());
          const QRectF target(inner.x() + (inner.width() - size.width()) / 2,
                              inner.y() + (inner.height() - size.height()) / 2, size.width(), size.height());
          painter.drawImage(target, cell.image);
        } else {
          painter.setPen(Qt::black);
          painter.drawText(inner, flags, cell.text);
        }
      }
      y += rh;
    }
  }

  // The definition, data, parameters and device are borrowed and must outlive the layout. Render
  // keeps the layout within one call, so this holds for its arguments.
  const TopDefinition& top_;
  const ReportFeeds::ReportDataSources& sources_;
  const Parameters& parameters_;
  QPagedPaintDevice& device_;
  double dpi_ = 72, width_ = 0, height_ = 0, pad_ = 0;
  double header_height_ = 0, footer_height_ = 0;
  Fonts fonts_;
  std::string date_;
  std::vector<Block> blocks_;
  std::vector<std::string> continuations_;
  std::vector<Page> pages_;
};

}  // namespace

// Call this before Render, which takes the width and height of the printable area from the device
// as it then is.
void knReportLayout::ApplyPageSetup(const TopDefinition& definition, QPagedPaintDevice& device) {
  KnWithCallpath("ApplyPageSetup(const TopDefinition&, QPagedPaintDevice&)", kSource, [&] {
  const PageSetup& page = definition.page;
  const bool landscape = page.width > page.height;
  // The page size is given upright, short side first, and the orientation turns it. A definition
  // of 11 by 8.5 inches becomes the size 8.5 by 11 with landscape orientation.
  const QPageSize size(QSizeF(std::min(page.width, page.height), std::max(page.width, page.height)),
                       QPageSize::Inch);
  const QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(page.left, page.top, page.right, page.bottom), QPageLayout::Inch);
  // A refusal is raised, since otherwise the report would be laid out on whatever page the device
  // had before.
  if (!device.setPageLayout(layout))
    Fail("The page device refused the report's page (" + std::to_string(page.width) + " x " +
         std::to_string(page.height) + " in).");
  });
}

// Returns the number of pages in the whole report, also when the device's page range lets only
// some of them be painted. The parameters must cover all those the definition declares, and the
// device must not have a painter active on it.
int knReportLayout::Render(const TopDefinition& definition, const ReportFeeds::ReportDataSources& sources,
                           const Parameters& parameters, QPagedPaintDevice& device, const Options& options) {
  return KnWithCallpath("Render(const TopDefinition&, const ReportDataSources&, const Parameters&, "
                        "QPagedPaintDevice&, const Options&)",
                        kSource, [&] {
                          Layout layout(definition, sources, parameters, device, options);
                          return layout.Run();
                        });
}
