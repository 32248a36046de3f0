/*
 * Walks the whole cohort report definition and checks that each name it binds can be resolved, so
 * a misspelt field or parameter fails here instead of in a printed report. The checker starts at
 * the top level, follows each sub-report call with the names visible inside that sub-report, and
 * looks fields up in the real feed tables. The other tests pin the parameter types, the page size,
 * the schema numbers and the column headings.
 */
#include "report/ReportDefinition.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report/ReportDataSources.h"

namespace {

using namespace ReportDefinitions;

// Checks every name a definition binds: fields against the row type of their
// data set (after the data set's field map), parameters against the
// declarations, sub-reports against the definition.
class BindingChecker {
 public:
  // Only a reference is kept, so the definition must outlive the checker.
  explicit BindingChecker(const TopDefinition& top) : top_(top) {}

  // Page header, page footer and the session call have no surrounding data set, so a field used
  // there fails unless its text item names a data set itself. Group fields, headings and section
  // items are resolved against section_data_set.
  void CheckAll() {
    Scope scope{&top_.parameters, &top_.data_sets, {}};
    for (const TextItem& item : top_.page_header.left) CheckText(scope, item, "");
    for (const TextItem& item : top_.page_header.right) CheckText(scope, item, "");
    for (const TextItem& item : top_.page_footer.left) CheckText(scope, item, "");
    for (const TextItem& item : top_.page_footer.right) CheckText(scope, item, "");
    CheckCall(scope, top_.session, "");
    for (const std::string& field : top_.group_fields) CheckField(scope, top_.section_data_set, field);
    CheckSource(scope, top_.section_heading, top_.section_data_set);
    CheckSource(scope, top_.continuation, top_.section_data_set);
    for (const SectionItem& item : top_.section_items) {
      if (const TextItem* text = std::get_if<TextItem>(&item))
        CheckText(scope, *text, top_.section_data_set);
      else
        CheckCall(scope, std::get<SubReportCall>(item), top_.section_data_set);
    }
  }

  // Names of the sub-reports reached by CheckCall. A sub-report called twice counts once, which
  // lets the test compare the size with the number of definitions.
  std::set<std::string> called;

 private:
  // The names visible at one level of the definition. The pointers lead into the definition
  // itself; the name is used in failure messages and is empty for the top level.
  struct Scope {
    const std::vector<Parameter>* parameters;
    const std::vector<DataSet>* data_sets;
    std::string name;
  };

  void CheckParam(const Scope& scope, const std::string& name) {
    bool declared = false;
    for (const Parameter& p : *scope.parameters) declared = declared || p.name == name;
    EXPECT_TRUE(declared) << scope.name << ": parameter " << name << " is not declared";
  }

  // Resolves a field in three steps: the data set must be declared in this scope, the field map
  // may rename the field, and the feed's row type must have the resulting name. A field without a
  // map entry is looked up under its own name. The ASSERT macros leave only this function, so the
  // walk goes on after a failure.
  void CheckField(const Scope& scope, const std::string& data_set, const std::string& field) {
    const DataSet* declared = nullptr;
    for (const DataSet& d : *scope.data_sets)
      if (d.name == data_set) declared = &d;
    ASSERT_NE(declared, nullptr) << scope.name << ": data set " << data_set << " is not declared";
    std::string property = field;
    for (const auto& [from, to] : declared->field_map)
      if (from == field) property = to;
    // These sources hold no rows; HasField answers from the row type, so none are needed.
    ReportFeeds::ReportDataSources sources;
    const std::optional<ReportFeeds::DataSetView> view = sources.Find(data_set);
    ASSERT_TRUE(view.has_value()) << scope.name << ": no feed for data set " << data_set;
    EXPECT_TRUE(view->HasField(property)) << scope.name << ": " << data_set << " has no field " << property;
  }

  // Recurses through AnyOf and AllOf, so a nested condition is checked down to its single terms.
  // An empty term list is a failure, because such a condition would test nothing.
  void CheckCondition(const Scope& scope, const Condition& c, const std::string& data_set) {
    using K = Condition::Kind;
    switch (c.kind) {
      case K::Never:
      case K::Always:
        break;
      case K::ParamTrue:
      case K::ParamFalse:
      case K::ParamIntBelow:
      case K::ParamIntAtMost:
      case K::ParamIntIs:
      case K::ParamIntIsNot:
        CheckParam(scope, c.name);
        break;
      case K::FieldTrue:
      case K::FieldNull:
      case K::FieldLacks:
      case K::FieldIsNot:
        ASSERT_FALSE(data_set.empty()) << scope.name << ": field condition " << c.name << " without a data set";
        CheckField(scope, data_set, c.name);
        break;
      case K::AnyOf:
      case K::AllOf:
        EXPECT_FALSE(c.terms.empty());
        for (const Condition& term : c.terms) CheckCondition(scope, term, data_set);
        break;
    }
  }

  // Concat is checked part by part in the same scope. Kinds that fall to the default pass without
  // a check.
  void CheckSource(const Scope& scope, const TextSource& s, const std::string& data_set) {
    using K = TextSource::Kind;
    switch (s.kind) {
      case K::Param:
      case K::ParamChoice:
        CheckParam(scope, s.name);
        break;
      case K::Field:
        ASSERT_FALSE(data_set.empty()) << scope.name << ": field text " << s.name << " without a data set";
        CheckField(scope, data_set, s.name);
        break;
      case K::Concat:
        for (const TextSource& part : s.parts) CheckSource(scope, part, data_set);
        break;
      default:
        break;
    }
  }

  // A text item's own data set takes precedence over that of the table or section around it.
  void CheckText(const Scope& scope, const TextItem& item, const std::string& context_data_set) {
    const std::string& data_set = item.data_set.empty() ? context_data_set : item.data_set;
    CheckSource(scope, item.text, data_set);
    CheckCondition(scope, item.hide, data_set);
  }

  // Two scopes meet here: the name of a passed parameter must be declared by the sub-report, while
  // its value and the hide condition are read in the caller's scope and data set. Swapping them
  // would look up caller fields in the sub-report's declarations.
  void CheckCall(const Scope& caller, const SubReportCall& call, const std::string& data_set) {
    const SubReport* sub = top_.FindSubReport(call.sub_report);
    ASSERT_NE(sub, nullptr) << "no sub-report " << call.sub_report;
    called.insert(sub->name);
    CheckCondition(caller, call.hide, data_set);
    Scope scope{&sub->parameters, &sub->data_sets, sub->name};
    for (const ParameterPass& pass : call.parameters) {
      CheckParam(scope, pass.name);
      CheckSource(caller, pass.value, data_set);
    }
    // Every key parameter of a sub-report with a key filter is handed over.
    for (const KeyFilter& key : sub->key_filter) {
      bool passed = false;
      for (const ParameterPass& pass : call.parameters) passed = passed || pass.name == key.parameter;
      EXPECT_TRUE(passed) << sub->name << ": key " << key.parameter << " is not handed over";
    }
    CheckSubReport(scope, *sub);
  }

  void CheckSubReport(const Scope& scope, const SubReport& sub) {
    for (const Item& item : sub.items) {
      if (const TextItem* text = std::get_if<TextItem>(&item)) {
        CheckText(scope, *text, "");
        // A text that reads a data set needs the same key filter as a table, or it could show a
        // row of another cohort.
        if (!text->data_set.empty()) CheckKeys(scope, sub, text->data_set);
      } else if (const Table* table = std::get_if<Table>(&item)) {
        CheckSource(scope, table->title, table->data_set);
        CheckCondition(scope, table->hide, table->data_set);
        CheckKeys(scope, sub, table->data_set);
        for (const ColumnGroup& group : table->groups) {
          CheckSource(scope, group.heading, table->data_set);
          CheckCondition(scope, group.hide, table->data_set);
          // A heading group must end within the table: with 17 columns, a group starting at column
          // 9 can span at most 8.
          EXPECT_LE(group.first_column + group.column_count, static_cast<int>(table->columns.size()));
        }
        for (const Column& column : table->columns) {
          CheckSource(scope, column.heading, table->data_set);
          CheckField(scope, table->data_set, column.field);
          CheckCondition(scope, column.hide, table->data_set);
        }
        for (const TextItem& note : table->footnotes) CheckText(scope, note, table->data_set);
      } else {
        const ValueBlock& block = std::get<ValueBlock>(item);
        for (const LabelledValue& line : block.lines) {
          // A line may have no field; then only its hide condition is checked.
          if (!line.field.empty()) CheckField(scope, block.data_set, line.field);
          CheckCondition(scope, line.hide, block.data_set);
        }
      }
    }
  }

  // Rows are picked by five keys, so the filter must have exactly five entries, each naming a
  // field of the data set and a parameter of the sub-report.
  void CheckKeys(const Scope& scope, const SubReport& sub, const std::string& data_set) {
    EXPECT_EQ(sub.key_filter.size(), 5u) << sub.name;
    for (const KeyFilter& key : sub.key_filter) {
      CheckField(scope, data_set, key.field);
      CheckParam(scope, key.parameter);
    }
  }

  const TopDefinition& top_;
};

TEST(ReportDefinition, EveryBoundNameExistsInTheFeedTables) {
  BindingChecker checker(CohortBase());
  checker.CheckAll();
  // All 13 sub-reports are reached from the top-level definition.
  EXPECT_EQ(checker.called.size(), 13u);
  // Together with the 13 names reached above, this shows that no sub-report is defined without
  // being called.
  EXPECT_EQ(CohortBase().sub_reports.size(), 13u);
}

TEST(ReportDefinition, TopLevelDeclaresTheFiftyThreeParametersAndTheLandscapeLetterPage) {
  const TopDefinition& top = CohortBase();
  ASSERT_EQ(top.parameters.size(), 53u);
  EXPECT_EQ(top.parameters.front().name, "Report_Title");
  EXPECT_EQ(top.parameters.back().name, "AAPCPValueLabel");
  for (const Parameter& p : top.parameters) {
    // The first letter of the name gives the type: i for Integer, b for Boolean, otherwise String.
    // The two names listed as exceptions start with b but are declared as String.
    const ParameterType expected = p.name[0] == 'i'                                           ? ParameterType::Integer
                                   : p.name[0] == 'b' && p.name != "bModEstJumpModel" &&
                                           p.name != "bModEstCompRatio"                       ? ParameterType::Boolean
                                                                                              : ParameterType::String;
    EXPECT_EQ(p.type, expected) << p.name;
  }
  // The margins leave a printable area of 10 by 8: 11 - 0.5 - 0.5 and 8.5 - 0.25 - 0.25.
  EXPECT_DOUBLE_EQ(top.page.width, 11.0);
  EXPECT_DOUBLE_EQ(top.page.height, 8.5);
  EXPECT_DOUBLE_EQ(top.page.left, 0.5);
  EXPECT_DOUBLE_EQ(top.page.right, 0.5);
  EXPECT_DOUBLE_EQ(top.page.top, 0.25);
  EXPECT_DOUBLE_EQ(top.page.bottom, 0.25);
}

TEST(ReportDefinition, SchemaVersionsAreThoseOfTheirSources) {
  const std::set<std::string> of2016 = {"BICTestTabSubReport", "TrendTabSubReport", "DataTabSubReportThreeColumn",
                                        "WBICTabSubReport"};
  EXPECT_EQ(CohortBase().schema, 2016);
  // Names in the set must be 2016; the remaining sub-reports must be 2008.
  for (const SubReport& sub : CohortBase().sub_reports)
    EXPECT_EQ(sub.schema, of2016.count(sub.name) ? 2016 : 2008) << sub.name;
}

TEST(ReportDefinition, DataTableHeadingsComeFromTheirParameters) {
  const SubReport* data = CohortBase().FindSubReport("DataTabSubReportThreeColumn");
  ASSERT_NE(data, nullptr);
  const Table& table = std::get<Table>(data->items.at(0));
  ASSERT_EQ(table.columns.size(), 17u);
  // Group 2's modelled-value column.
  EXPECT_EQ(table.columns[9].field, "Modeleded_Y_Value_2");
  EXPECT_EQ(table.columns[9].heading.kind, TextSource::Kind::Param);
  EXPECT_EQ(table.columns[9].heading.name, "sCohort2ModeledYValue");
}

}  // namespace
