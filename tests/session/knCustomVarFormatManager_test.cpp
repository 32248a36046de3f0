/*
 * Checks that a format manager hands out formats by value and raises an exception for an index
 * outside its list.
 */
#include "session/knCustomVarFormatManager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/KnException.h"

namespace {

TEST(knCustomVarFormatManager, GetFormatCopiesAndRefusesAnIndexOutsideTheList) {
  knCustomVarFormatManager manager;
  knCustomVarFormat format;
  format.formatId = 4;
  knCustomVarFormatLine line;
  line.label = "0-4";
  format.lines.AddElement(line);
  manager.formats.AddElement(format);

  knCustomVarFormat copy = manager.GetFormat(0);
  EXPECT_EQ(copy.formatId, 4);
  // Emptying the copy must leave the stored format its one line, which shows that the lists are
  // not shared.
  copy.lines.RemoveAllElements();
  EXPECT_EQ(manager.GetFormat(0).lines.GetNumElements(), 1u);

  const knCustomVarFormatManager copied(manager);
  EXPECT_EQ(copied.GetFormat(0).formatId, 4);

  // With one format stored, -1 and 1 are the nearest indexes on either side of 0.
  for (int32_t index : {-1, 1}) {
    SCOPED_TRACE(index);
    try {
      manager.GetFormat(index);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "iIndex is out of range");
      EXPECT_STREQ(e.GetSource(), "knCustomVarFormatManager");
      EXPECT_NE(std::strstr(e.GetCallpath(), "GetFormat(int)"), nullptr);
    }
  }
}

}  // namespace
