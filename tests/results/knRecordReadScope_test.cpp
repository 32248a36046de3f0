#include "results/knRecordReadScope.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knRecordReadScopeTest : public tktest::TempDir {};

TEST_F(knRecordReadScopeTest, ChecksReadsOnlyWhileAlive) {
  tktest::WriteFileBytes(PathOf("f.bin"), std::string(3, '\0'));
  KnIO_File in(PathOf("f.bin").c_str(), KnIO_File::ModeRead);
  {
    knRecordReadScope scope(&in);
    EXPECT_TRUE(in.GetCheckedReads());
    EXPECT_THROW(in.ReadInt(), KnException);
  }
  EXPECT_FALSE(in.GetCheckedReads());
  in.SetCheckedReads(true);
  { knRecordReadScope scope(&in); }
  EXPECT_TRUE(in.GetCheckedReads());
  knRecordReadScope none(nullptr);
  EXPECT_EQ(none.BytesLeft(), 0);
}

TEST_F(knRecordReadScopeTest, CountsAreBoundedByTheBytesLeft) {
  tktest::WriteFileBytes(PathOf("f.bin"), std::string(20, '\0'));
  KnIO_File in(PathOf("f.bin").c_str(), KnIO_File::ModeRead);
  in.ReadInt();
  knRecordReadScope scope(&in);
  EXPECT_EQ(scope.BytesLeft(), 16);
  EXPECT_EQ(in.Tell(), 4u);  // measuring keeps the position
  EXPECT_NO_THROW(scope.CheckCount(2, 8, "src"));
  EXPECT_NO_THROW(scope.CheckCount(0, 8, "src"));
  EXPECT_THROW(scope.CheckCount(3, 8, "src"), KnException);
  try {
    scope.CheckCount(-7, 8, "src");
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(),
                 "This KNO is either corrupt or not compatible with this version of Trendknot.    The KNO read "
                 "process is trying to read in -7");
    EXPECT_STREQ(e.GetSource(), "src");
  }
}

TEST_F(knRecordReadScopeTest, NestedScopesOnOneFileShareOneSize) {
  tktest::WriteFileBytes(PathOf("f.bin"), std::string(20, '\0'));
  tktest::WriteFileBytes(PathOf("g.bin"), std::string(8, '\0'));
  KnIO_File in(PathOf("f.bin").c_str(), KnIO_File::ModeRead);
  KnIO_File other(PathOf("g.bin").c_str(), KnIO_File::ModeRead);
  {
    // A size passed in is the bound of the scope and of the scopes inside it
    // on the same file; a scope on another file measures its own.
    knRecordReadScope outer(&in, 12);
    in.ReadInt();
    knRecordReadScope inner(&in);
    EXPECT_EQ(inner.BytesLeft(), 8);
    EXPECT_THROW(inner.CheckCount(2, 8, "src"), KnException);
    knRecordReadScope elsewhere(&other);
    EXPECT_EQ(elsewhere.BytesLeft(), 8);
  }
  in.Seek(0);
  {
    // An inner scope that measures hands the size to its outer scope, and
    // measuring keeps the position.
    knRecordReadScope outer(&in);
    in.ReadInt();
    {
      knRecordReadScope inner(&in);
      EXPECT_EQ(inner.BytesLeft(), 16);
      EXPECT_EQ(in.Tell(), 4u);
    }
    in.ReadInt();
    EXPECT_EQ(outer.BytesLeft(), 12);
    EXPECT_EQ(in.Tell(), 8u);
  }
}

}  // namespace
