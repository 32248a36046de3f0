/*
 * Checks the free functions that decide which output window commands are available and what text
 * they show. The print functions return an optional message, and an empty one means that printing
 * may go on. The remaining cases cover the file name shown in the properties, column alignment for
 * tabbed text and the choice of the model in view.
 */
#include "forms/knOutputCommands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The limit counts results records (cohorts plus comparisons) and the
// message says so.
TEST(knOutputCommandsTest, PrintLimitCountsResults) {
  // The limit is inclusive: 100 results pass and 101 give the warning.
  EXPECT_FALSE(knPrintChoiceMessage(true, true, 100));
  const auto limit = knPrintChoiceMessage(true, true, 101);
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->text,
            "When printing information from all cohorts, the total number of results cannot exceed 100.  Your "
            "current output contains 101 results.");
  EXPECT_EQ(limit->title, "Warning!");
  const auto none = knPrintChoiceMessage(false, false, 5);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text, "There is no currently selected Cohort for printing.");
  // 500 results pass here because the limit applies only when all cohorts are printed.
  EXPECT_FALSE(knPrintChoiceMessage(false, true, 500));
  EXPECT_FALSE(knPrintBlockedMessage(false));
  ASSERT_TRUE(knPrintBlockedMessage(true));
  EXPECT_EQ(knPrintBlockedMessage(true)->text, "Print options not available when viewing multiple models.");
  EXPECT_EQ(knPrintBlockedMessage(true)->title, "Note!");
}

TEST(knOutputCommandsTest, PropertiesFileText) {
  struct Case {
    const char* path;
    const char* text;
  };
  // The extension is matched without regard to case and the path is shown as given. A .tmp path
  // yields no text, while another or a missing extension is marked as unsaved.
  const Case cases[] = {{"/data/results.kno", "/data/results.kno"},
                        {"/data/RESULTS.KNO", "/data/RESULTS.KNO"},
                        {"/data/results.txt", "/data/results.txt (unsaved file)"},
                        {"/tmp/knrun123.tmp", ""},
                        {"/data/results", "/data/results (unsaved file)"}};
  for (const Case& c : cases) EXPECT_EQ(knOutputPropertiesFileText(c.path), c.text) << c.path;
}

TEST(knOutputCommandsTest, AvailabilityAndStandardErrors) {
  // This call and the next differ in all four arguments, so together they show two extremes, not
  // which argument governs which command.
  const knOutputCommandState multiple = knOutputCommandStates(true, true, false, 0);
  EXPECT_TRUE(multiple.options);
  EXPECT_FALSE(multiple.exportAndPrint);
  EXPECT_FALSE(multiple.specifyAAPC);
  EXPECT_FALSE(multiple.redefineByVars);
  const knOutputCommandState single = knOutputCommandStates(false, false, true, 2);
  EXPECT_FALSE(single.options);
  EXPECT_TRUE(single.exportAndPrint && single.specifyAAPC && single.redefineByVars);
  // With 2 as first argument the version must be at least 4.03, as 4.02 fails. A first argument of
  // 5 fails even at 5.0, where 3 passes.
  EXPECT_TRUE(knOutputHasStandardErrors(2, 4.03));
  EXPECT_TRUE(knOutputHasStandardErrors(3, 5.0));
  EXPECT_FALSE(knOutputHasStandardErrors(2, 4.02));
  EXPECT_FALSE(knOutputHasStandardErrors(5, 5.0));
}

}  // namespace

// The properties' names and values in two columns for a fixed-width font.
TEST(knOutputCommandsTest, AlignTabbedColumnsPutsTheValuesInOneColumn) {
  // The longest name, "    Data File", has 13 characters without its trailing blanks; two more put
  // the values at column 15. A run of tabs counts as one break, an empty name is padded in full,
  // and lines without a tab neither change nor widen the column.
  EXPECT_EQ(knAlignTabbedColumns("Head\n    Data File            \t\t/d/x.txt\n    Missing\t\t\t\tPeriod\n\n"
                                 "Tab\n\tno name\nend\t"),
            "Head\n"
            "    Data File  /d/x.txt\n"
            "    Missing    Period\n"
            "\n"
            "Tab\n"
            "               no name\n"
            "end            ");
  EXPECT_EQ(knAlignTabbedColumns(""), "");
  EXPECT_EQ(knAlignTabbedColumns("no tabs\nat all"), "no tabs\nat all");
}

// The model the display options open for: the non-delay model of a delay
// run when it is checked, else the first checked sub-model.
TEST(knOutputCommandsTest, ModelInViewSlot) {
  struct Case {
    std::vector<int32_t> checked;
    bool delay;
    int32_t slot;
  };
  // In a delay run slot 1 wins wherever it stands in the list. Otherwise the lowest number wins,
  // not the first listed: {5, 3} gives 3. An empty list gives -1.
  const Case cases[] = {{{0, 1}, true, 1}, {{1, 0}, true, 1}, {{0}, true, 0}, {{1}, true, 1}, {{}, true, -1},
                        {{2, 1}, false, 1}, {{0, 2}, false, 0}, {{5, 3}, false, 3}, {{}, false, -1}};
  for (const Case& c : cases) EXPECT_EQ(knModelInViewSlot(c.checked, c.delay), c.slot) << c.checked.size();
}
