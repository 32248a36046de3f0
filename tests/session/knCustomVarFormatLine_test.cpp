/*
 * Checks a custom format line's bounds-checked reads and its reset to an empty state. Each test
 * starts from the line built by Filled, whose two values and one value label make a bound taken
 * from the wrong list show up.
 */
#include "session/knCustomVarFormatLine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/KnException.h"

namespace {

knCustomVarFormatLine Filled() {
  knCustomVarFormatLine line;
  line.label = "0-9";
  line.startLabel = "0";
  line.endLabel = "9";
  line.firstIndex = 0;
  line.lastIndex = 1;
  line.values.AddElement(3);
  line.values.AddElement(7);
  line.valueLabels.AddElement("three");
  line.numbers.AddElement(1.5);
  return line;
}

TEST(knCustomVarFormatLine, GetValueAndGetLabelAtReadTheLists) {
  const knCustomVarFormatLine line = Filled();
  EXPECT_EQ(line.GetValue(1), 7);
  EXPECT_STREQ(line.GetLabelAt(0).GetCString(), "three");
}

TEST(knCustomVarFormatLine, AnIndexOutsideTheListRaisesOutOfRange) {
  const knCustomVarFormatLine line = Filled();
  // Lambdas without captures convert to plain function pointers, so one table drives both
  // accessors; callpath is the text the exception's call path must contain.
  struct Case {
    void (*call)(const knCustomVarFormatLine&);
    const char* callpath;
  } cases[] = {{[](const knCustomVarFormatLine& l) { l.GetValue(2); }, "GetValue(int)"},
               {[](const knCustomVarFormatLine& l) { l.GetValue(-1); }, "GetValue(int)"},
               {[](const knCustomVarFormatLine& l) { l.GetLabelAt(1); }, "GetLabelAt(int)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callpath);
    try {
      c.call(line);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      // Message and source are the same for both accessors, so the call path is what tells which
      // one raised.
      EXPECT_STREQ(e.GetErrorMessage(), "iIndex is out of range");
      EXPECT_STREQ(e.GetSource(), "knCustomVarFormat");
      EXPECT_NE(std::strstr(e.GetCallpath(), c.callpath), nullptr);
    }
  }
}

TEST(knCustomVarFormatLine, ClearResetsEveryField) {
  knCustomVarFormatLine line = Filled();
  line.Clear();
  EXPECT_TRUE(line.label.GetIsEmpty());
  EXPECT_TRUE(line.startLabel.GetIsEmpty());
  EXPECT_TRUE(line.endLabel.GetIsEmpty());
  // The cleared index is -1 because 0 is a real position, the one Filled gives firstIndex.
  EXPECT_EQ(line.firstIndex, -1);
  EXPECT_EQ(line.lastIndex, -1);
  EXPECT_EQ(line.values.GetNumElements(), 0u);
  EXPECT_EQ(line.valueLabels.GetNumElements(), 0u);
  EXPECT_EQ(line.numbers.GetNumElements(), 0u);
}

}  // namespace
