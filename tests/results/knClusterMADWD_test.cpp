/*
 * Builds a small set of cluster comparisons and checks how they are grouped, relabelled, saved and
 * loaded. The fixture turns an object into bytes through one temporary file and bytes into an
 * object through another, so tests can compare or damage the raw record between the two steps. The
 * damage tests rely on the layout that the round-trip test pins: a count and a double, then for
 * each cluster its number, its result count and its results.
 */
#include "results/knClusterMADWD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knClusterMADWDTest : public tktest::TempDir {
 protected:
  std::string WriteObject(const knClusterMADWD& m) {
    KnIO_File out(PathOf("m.bin").c_str(), KnIO_File::ModeWrite);
    m.Write(&out);
    // The file is closed before it is reopened by path, so the bytes read back are the complete
    // record.
    out.Close();
    return tktest::ReadFileBytes(PathOf("m.bin"));
  }
  void ReadBytes(const std::string& bytes, knClusterMADWD& m) {
    tktest::WriteFileBytes(PathOf("in.bin"), bytes);
    KnIO_File in(PathOf("in.bin").c_str(), KnIO_File::ModeRead);
    m.Read(&in);
  }
};

// Gives two clusters, number 2 with two results and number 5 with one. Labels are not passed in;
// they are built from the group numbers, so 1 and 3 give "Age Group 1 vs Age Group 3".
knClusterMADWD MakeComparisons() {
  knClusterMADWD m;
  m.AddClusterComparison(2, 1, 3, 0.25, true);
  m.AddClusterComparison(2, 1, 4, 0.5, false);
  m.AddClusterComparison(5, 2, 3, 0.75, true);
  return m;
}

TEST_F(knClusterMADWDTest, ComparisonsAreGroupedByClusterInInsertionOrder) {
  const knClusterMADWD m = MakeComparisons();
  ASSERT_EQ(m.GetNumberClusterComparisons(), 2);
  int cluster = 0;
  KnVector<knClusterMADWDResult> results;
  // The first argument is a zero-based position, while the cluster number comes back through the
  // second: position 0 holds cluster 2.
  m.GetClusterResults(0, cluster, results);
  EXPECT_EQ(cluster, 2);
  ASSERT_EQ(results.GetNumElements(), 2u);
  EXPECT_STREQ(results[0].GetLabel().GetCString(), "Age Group 1 vs Age Group 3");
  EXPECT_STREQ(results[1].GetLabel().GetCString(), "Age Group 1 vs Age Group 4");
  EXPECT_EQ(results[1].GetSecondGroup(), 4);
  // The same vector is reused, so its size dropping from two to one shows that old results are
  // replaced, not appended to.
  m.GetClusterResults(1, cluster, results);
  EXPECT_EQ(cluster, 5);
  ASSERT_EQ(results.GetNumElements(), 1u);
  EXPECT_EQ(results[0].GetMADWDValue(), 0.75);

  KnVector<KnString> labels;
  KnVector<KnVector<double>> values;
  m.GetClusterComparison(0, cluster, labels, values);
  EXPECT_EQ(cluster, 2);
  ASSERT_EQ(labels.GetNumElements(), 2u);
  ASSERT_EQ(values.GetNumElements(), 2u);
  EXPECT_EQ(values[0][0], 0.25);
  // The second column carries the flag as a double, 1.0 for true and 0.0 for false.
  EXPECT_EQ(values[0][1], 1.0);
  EXPECT_EQ(values[1][1], 0.0);
  // Two clusters occupy positions 0 and 1, so 2 is the first invalid one.
  EXPECT_THROW(m.GetClusterResults(2, cluster, results), KnException);
}

TEST_F(knClusterMADWDTest, SetAgeGrpLabelReplacesOneLabel) {
  knClusterMADWD m = MakeComparisons();
  // Here the first argument is the cluster number, not its position; the second is the zero-based
  // result within that cluster.
  m.SetAgeGrpLabel(2, 1, "0-4 vs 10-14");
  int cluster = 0;
  KnVector<knClusterMADWDResult> results;
  m.GetClusterResults(0, cluster, results);
  EXPECT_STREQ(results[0].GetLabel().GetCString(), "Age Group 1 vs Age Group 3");
  EXPECT_STREQ(results[1].GetLabel().GetCString(), "0-4 vs 10-14");
  // Cluster 3 does not exist, and cluster 5 has a single result, so index 1 is out of range.
  EXPECT_THROW(m.SetAgeGrpLabel(3, 0, "x"), KnException);
  EXPECT_THROW(m.SetAgeGrpLabel(5, 1, "x"), KnException);
}

TEST_F(knClusterMADWDTest, EmptyObjectWritesCountAndValueOnly) {
  knClusterMADWD m;
  m.SetValue(0.125);
  const std::string bytes = WriteObject(m);
  const double value = 0.125;
  EXPECT_EQ(bytes, std::string(4, '\0') + std::string(reinterpret_cast<const char*>(&value), 8));
  // The target starts with entries so that the test fails if Read keeps them when the stored count
  // is zero.
  knClusterMADWD back = MakeComparisons();
  ReadBytes(bytes, back);
  EXPECT_EQ(back, m);
}

TEST_F(knClusterMADWDTest, RoundTripKeepsEntriesAndLabels) {
  knClusterMADWD m = MakeComparisons();
  m.SetValue(3.0);
  const std::string bytes = WriteObject(m);
  // Long 2, Double, then Int 2, Int 2 and the first label with its NUL.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(bytes.substr(12, 8), std::string("\x02\0\0\0\x02\0\0\0", 8));
  EXPECT_EQ(bytes.substr(20, 27), std::string("Age Group 1 vs Age Group 3\0", 27));
  knClusterMADWD back;
  ReadBytes(bytes, back);
  EXPECT_EQ(back, m);
}

// A damaged count used to read on as if valid; now it is a corrupt record.
TEST_F(knClusterMADWDTest, DamagedRecordRaisesAtEveryTruncationAndForImpossibleCounts) {
  const std::string valid = WriteObject(MakeComparisons());
  // The bound leaves out the full length, which is a valid record; n = 0 covers an empty file.
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE(n);
    knClusterMADWD m;
    EXPECT_THROW(ReadBytes(valid.substr(0, n), m), KnException);
  }
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  };
  // Offset 0 is the cluster count. Offset 16 is the first cluster's result count, after 4 bytes of
  // count, 8 of value and 4 of cluster number.
  const Case cases[] = {{"NegativeEntries", 0, -1}, {"EntriesBeyondTheFile", 0, 1000000},
                        {"NegativeResults", 16, -3}, {"ResultsBeyondTheFile", 16, 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = valid;
    // Overwriting four bytes in place keeps the file length, so only the count is wrong.
    bytes.replace(c.at, 4, std::string(reinterpret_cast<const char*>(&c.value), 4));
    knClusterMADWD m;
    try {
      ReadBytes(bytes, m);
      // Unlike FAIL, this does not return from the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_EQ(std::string(e.GetErrorMessage()),
                "This KNO is either corrupt or not compatible with this version of Trendknot.    The KNO read "
                "process is trying to read in " +
                    std::to_string(c.value) + " items, which the file does not hold.");
      EXPECT_NE(std::strstr(e.GetCallpath(), "Read() of knClusterMADWD"), nullptr);
    }
  }
}

TEST_F(knClusterMADWDTest, NullFileRaises) {
  knClusterMADWD m;
  try {
    m.Write(nullptr);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Invalid KnIO_File.");
    EXPECT_STREQ(e.GetSource(), "knClusterMADWD");
  }
  EXPECT_THROW(m.Read(nullptr), KnException);
}

}  // namespace
