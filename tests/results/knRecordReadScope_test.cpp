/*
 * Checks the guard that record readers place around a KnIO_File: while it lives, short reads
 * raise, and item counts can be tested against the bytes left before anything is allocated or
 * read. Nested scopes on one file share a size, whether it was passed in or measured, while other
 * files and other threads keep their own. The tests move the file position between scopes because
 * BytesLeft depends on it.
 */
#include "results/knRecordReadScope.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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
    // The file's 3 bytes are one short of an int.
    EXPECT_THROW(in.ReadInt(), KnException);
  }
  EXPECT_FALSE(in.GetCheckedReads());
  // The scope puts back the setting it found, which here is on, rather than simply turning checks
  // off.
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
  // After the 4-byte int, 16 of 20 bytes remain: 2 x 8 fits exactly, 3 x 8 = 24 does not.
  EXPECT_NO_THROW(scope.CheckCount(2, 8, "src"));
  EXPECT_NO_THROW(scope.CheckCount(0, 8, "src"));
  EXPECT_THROW(scope.CheckCount(3, 8, "src"), KnException);
  try {
    // A negative count needs its own refusal, because -7 x 8 is below 16 and would pass a plain
    // size comparison.
    scope.CheckCount(-7, 8, "src");
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(),
                 "This KNO is either corrupt or not compatible with this version of Trendknot.    The KNO read "
                 "process is trying to read in -7 items, which the file does not hold.");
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
    // 12 - 4 = 8: the passed size counts here; the file's real 20 bytes would give 16.
    EXPECT_EQ(inner.BytesLeft(), 8);
    EXPECT_THROW(inner.CheckCount(2, 8, "src"), KnException);
    knRecordReadScope elsewhere(&other);
    EXPECT_EQ(elsewhere.BytesLeft(), 8);
  }
  // The block above left the position at 4; the sums below start from 0.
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
    // Two ints are read by now, so 20 - 8 = 12 remain, even though the inner scope has ended.
    EXPECT_EQ(outer.BytesLeft(), 12);
    EXPECT_EQ(in.Tell(), 8u);
  }
}

// The chain of open scopes is per thread: readers on other threads never see
// each other's file sizes.
class knRecordReadScopeThreads : public tktest::TempDir {};

TEST_F(knRecordReadScopeThreads, EightReadersKeepTheirOwnSizes) {
  constexpr int kThreads = 8;
  std::vector<std::string> paths;
  for (int t = 0; t < kThreads; ++t) {
    paths.push_back(PathOf("f" + std::to_string(t) + ".bin"));
    // Every thread gets another size, from 16 to 72 bytes, so a size taken from a neighbour gives
    // a wrong count.
    tktest::WriteFileBytes(paths.back(), std::string(static_cast<size_t>(16 + 8 * t), '\0'));
  }
  // One slot per thread: no two threads write the same element, and the totals are read only after
  // the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      KnIO_File in(paths[static_cast<size_t>(t)].c_str(), KnIO_File::ModeRead);
      for (int round = 0; round < 200; ++round) {
        in.Seek(0);
        knRecordReadScope outer(&in);
        in.ReadInt();
        knRecordReadScope inner(&in);
        if (inner.BytesLeft() != 12 + 8 * t) ++wrong[static_cast<size_t>(t)];
        in.ReadInt();
        if (outer.BytesLeft() != 8 + 8 * t) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
}

}  // namespace
