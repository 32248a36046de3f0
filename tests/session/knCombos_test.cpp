/*
 * Tests the list of cohorts, each a combination of by-variable values, together with comparisons
 * that refer to cohorts by index. Many calls share one combined index: with C cohorts and P
 * comparisons, 0 to C-1 are cohorts and C to C+P-1 are comparisons. Label text comes from the
 * session, which supplies the by-variables, their formats and the run settings that shorten,
 * extend or replace labels. The later tests fix the binary layout and check that reading rebuilds
 * the cohort index list, reports progress, can be cancelled and leaves the object as it was when
 * the record is damaged.
 */
#include "session/knCombos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"
#include "core/knProgressTracker.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

KnVector<int32_t> V(std::initializer_list<int32_t> values) {
  KnVector<int32_t> v;
  for (int32_t x : values) v.AddElement(x);
  return v;
}

// Converts to standard containers so that gtest can compare whole lists and print both sides on
// failure.
std::vector<std::string> Texts(const KnVector<KnString>& parts) {
  std::vector<std::string> out;
  for (const KnString& p : parts) out.emplace_back(p.GetCString());
  return out;
}

std::vector<std::vector<int32_t>> Lists(const KnVector<KnVector<int32_t>>& lists) {
  std::vector<std::vector<int32_t>> out;
  for (const KnVector<int32_t>& l : lists) out.emplace_back(l.begin(), l.end());
  return out;
}

// Maps the values 0 to count-1 to the prefix plus the number, so prefix "B" with count 3 gives
// "B0", "B1" and "B2". A label in a test result therefore shows both its variable and its value.
KnFormat LabelFormat(const char* prefix, int32_t count) {
  KnFormat format;
  for (int32_t i = 0; i < count; ++i) {
    const std::string value = std::to_string(i);
    const std::string label = prefix + value;
    format.AddLine(value.c_str(), label.c_str(), -1);
  }
  return format;
}

// A session with two labelled by-variables: A (A0, A1) and B (B0, B1, B2).
class knCombosTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    // The override replaces the base version, so it is called explicitly, before PathOf is first
    // used.
    TempDir::SetUp();
    const std::string data = PathOf("data.txt");
    // Both rows have value 0 for A and B. Labels such as "A1" in the tests therefore come from the
    // formats set below and not from values found in the data.
    tktest::WriteFileBytes(data, "A\tB\tYear\tRate\n0\t0\t2000\t1.5\n0\t0\t2001\t1.6\n");
    session_.SetString(knSession::SV_INPUT_FILE, data.c_str());
    session_.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
    session_.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_TAB);
    // The file name, header flag and delimiter have to be set first, because this call reads the
    // file with them to create the variables.
    session_.CreateVariblesFromDataFile();
    const KnFormat a = LabelFormat("A", 2);
    const KnFormat b = LabelFormat("B", 3);
    session_.GetVar(0).SetFormat(&a);
    session_.GetVar(1).SetFormat(&b);
    // The order of these calls fixes the meaning of a combination: element 0 belongs to A and
    // element 1 to B. B is last, which matters because comparison labels show just the last
    // variable for the second cohort.
    session_.AddByVar(session_.GetVar(0));
    session_.AddByVar(session_.GetVar(1));
  }

  // Cohorts [0,0], [0,1], [1,0], [1,1].
  static knCombos FourCohorts() {
    // The cohort index works out as 2 * A + B, so index 2 is [1, 0] with the label "A1 / B0" and
    // index 3 is "A1 / B1".
    knCombos combos(2);
    combos.AddCombination(V({0, 0}));
    combos.AddCombination(V({0, 1}));
    combos.AddCombination(V({1, 0}));
    combos.AddCombination(V({1, 1}));
    return combos;
  }

  // Closes the file before handing back its path, so that callers can open it again and find the
  // full record.
  std::string Save(const knCombos& combos) {
    const std::string path = PathOf("combos.bin");
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    combos.Write(&out);
    out.Close();
    return path;
  }

  // Tests change settings on this session freely; gtest builds a new fixture for each test, so
  // nothing carries over to the next one.
  knSession session_;
};

// Ten is the last accepted number and eleven makes the constructor throw. The limit belongs to the
// constructor, since Reset(12) is accepted in a later test.
TEST(knCombos, AtMostTenByVariablesAreAccepted) {
  EXPECT_EQ(knCombos(0).GetNumByVars(), 0);
  knCombos ten(10);
  EXPECT_EQ(ten.GetNumByVars(), 10);
  ten.AddCombination(V({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ten.GetNumCombinations(), 1);
  try {
    knCombos combos(11);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Cannot have more than 10 by variables.");
    EXPECT_STREQ(e.GetSource(), "knCombos");
    EXPECT_EQ(e.GetLevel(), KnException::Notify);
    EXPECT_EQ(e.GetHelpLink(), 10);
  }
}

TEST(knCombos, ACombinationMustHaveOneValuePerByVariable) {
  knCombos combos(2);
  try {
    combos.AddCombination(V({1}));
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Combination vector does not contain 2 elements.");
    EXPECT_STREQ(e.GetSource(), "AddCombination()");
  }
  // The length check must come before the append, otherwise the refused one-element combination
  // would remain in the list.
  EXPECT_EQ(combos.GetNumCombinations(), 0);
}

TEST(knCombos, CombinedIndexesRunOverCohortsThenComparisons) {
  knCombos combos(1);
  // With no cohorts and no comparisons, index 0 yields an empty list and not an exception, unlike
  // GetCombination and GetComparison, which throw below.
  EXPECT_TRUE(combos.GetComboOrComparison(0).GetNumElements() == 0);
  combos.AddCombination(V({0}));
  combos.AddCombination(V({1}));
  combos.AddComparison(V({0, 1}));
  EXPECT_EQ(combos.GetNumComboCompare(), 3);
  const KnVector<int32_t> combination = combos.GetComboOrComparison(1);
  EXPECT_EQ(std::vector<int32_t>(combination.begin(), combination.end()), std::vector<int32_t>({1}));
  // There are two cohorts, so combined index 2 is comparison 2 - 2 = 0. The returned numbers are
  // cohort indexes, whereas for index 1 above they are by-variable values.
  const KnVector<int32_t> comparison = combos.GetComboOrComparison(2);
  EXPECT_EQ(std::vector<int32_t>(comparison.begin(), comparison.end()), std::vector<int32_t>({0, 1}));
  EXPECT_THROW(combos.GetCombination(2), KnException);
  EXPECT_THROW(combos.GetComparison(1), KnException);
}

// Comparisons occupy combined indexes C .. C+P-1; with more comparisons than
// cohorts the old bound 2C-1 misclassified the later ones.
TEST(knCombos, IsCompareModelCoversEveryComparisonWhenThereAreMoreComparisonsThanCohorts) {
  knCombos combos(1);
  EXPECT_FALSE(combos.IsCompareModel(0));
  for (int32_t v = 0; v < 2; ++v) combos.AddCombination(V({v}));
  for (int32_t c = 0; c < 3; ++c) combos.AddComparison(V({0, 1}));
  // With C = 2 and P = 3, indexes 2, 3 and 4 are comparisons. Index 5 equals C+P and must give
  // false, as must a negative index.
  const bool expected[] = {false, false, true, true, true, false};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(combos.IsCompareModel(i), expected[i]) << i;
  EXPECT_FALSE(combos.IsCompareModel(-1));
}

TEST(knCombos, ResetEmptiesTheListsButKeepsClusterLabels) {
  knCombos combos(1);
  combos.AddCombination(V({0}));
  combos.AddComparison(V({0, 0}));
  combos.AddCohortIndices(V({0}));
  KnVector<KnString> parts;
  parts.AddElement("Cluster 1");
  combos.AddClusterCohortLabel(parts);
  combos.Reset(12);  // no limit here
  EXPECT_EQ(combos.GetNumByVars(), 12);
  EXPECT_EQ(combos.GetNumComboCompare(), 0);
  EXPECT_EQ(combos.GetCohortIndices().GetNumElements(), 0u);
  knSession cluster;
  // With this setting GetLabelParts takes its text from the cluster cohort labels, so it can
  // return a part even though Reset has emptied the combinations.
  cluster.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
  KnString joined;
  EXPECT_EQ(Texts(combos.GetLabelParts(0, &cluster, false, joined)), std::vector<std::string>({"Cluster 1"}));
}

TEST_F(knCombosTest, CohortAndComparisonLabelsJoinTheValueLabels) {
  knCombos combos = FourCohorts();
  combos.AddComparison(V({0, 1}));
  EXPECT_STREQ(combos.GetComboLabel(2, &session_, false, false), "A1 / B0");
  // The last argument drops the spaces around the slash, and the one before it switches from
  // labels to plain value indexes.
  EXPECT_STREQ(combos.GetComboLabel(2, &session_, false, true), "A1/B0");
  EXPECT_STREQ(combos.GetComboLabel(2, &session_, true, false), "1 / 0");
  EXPECT_STREQ(combos.GetLabel(2, &session_, false), "A1 / B0");
  // Index 4 is the first comparison, [0, 1], behind four cohorts. It shows the first cohort in
  // full, "A0 / B0", and then just the last variable of the second cohort, "B1".
  EXPECT_STREQ(combos.GetLabel(4, &session_, false), "A0 / B0 vs. B1");

  KnString joined;
  EXPECT_EQ(Texts(combos.GetLabelParts(2, &session_, false, joined)), std::vector<std::string>({"A1", "B0"}));
  EXPECT_STREQ(joined.GetCString(), "A1 / B0");
  // For a comparison the parts and the joined text describe the first cohort alone; unlike
  // GetLabel, nothing here mentions the second one.
  EXPECT_EQ(Texts(combos.GetLabelParts(4, &session_, false, joined)), std::vector<std::string>({"A0", "B0"}));
  EXPECT_STREQ(joined.GetCString(), "A0 / B0");

  EXPECT_EQ(Texts(combos.GetCohortLabelEachLevel(3, &session_)), std::vector<std::string>({"A1", "B1"}));
  // The form with two cohorts returns one flat list, the parts of the first followed by those of
  // the second, so callers must know the number of by-variables to split it.
  EXPECT_EQ(Texts(combos.GetCohortLabelEachLevel(0, 1, &session_)),
            std::vector<std::string>({"A0", "B0", "A0", "B1"}));
}

TEST_F(knCombosTest, LabelIndexesPastCohortsAndComparisonsAreRefused) {
  knCombos combos = FourCohorts();
  combos.AddComparison(V({0, 1}));
  combos.AddComparison(V({2, 3}));
  // C = 4 cohorts, then the P = 2 comparisons [0, 1] and [2, 3].
  const char* const labels[] = {"A0 / B0", "A0 / B1", "A1 / B0", "A1 / B1", "A0 / B0 vs. B1", "A1 / B0 vs. B1"};
  for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(combos.GetLabel(i, &session_, false), labels[i]) << i;
  // Index 6 equals C+P, the first value out of range. Both functions must refuse it with the same
  // message, and both report "GetLabel()" as the source.
  for (bool parts : {false, true}) {
    SCOPED_TRACE(parts);
    try {
      KnString joined;
      if (parts)
        combos.GetLabelParts(6, &session_, false, joined);
      else
        combos.GetLabel(6, &session_, false);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(),
                   "Label index (6) greater than number of comparisons and combinations combined (6).");
      EXPECT_STREQ(e.GetSource(), "GetLabel()");
    }
  }
}

TEST_F(knCombosTest, DelayAndMultipleJumpRunsLeaveOutTheLastByVariable) {
  // A third by-variable C (C0, C1) so that two can be left out.
  knSession& s = session_;
  const KnFormat c = LabelFormat("C", 2);
  // The Year column serves as the third by-variable; giving it a format is enough, as its real
  // values play no part in the labels.
  s.GetVar(2).SetFormat(&c);
  s.AddByVar(s.GetVar(2));
  knCombos combos(3);
  combos.AddCombination(V({1, 2, 0}));

  struct Case {
    const char* name;
    bool delay;
    bool jump;
    const char* label;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"plain", false, false, "A1 / B2 / C0", {"A1", "B2", "C0"}},
      {"delay", true, false, "A1 / B2", {"A1", "B2"}},
      {"jump with several types", false, true, "A1 / B2", {"A1", "B2"}},
      // The label leaves out one by-variable; the parts one for each kind.
      {"delay and jump", true, true, "A1 / B2", {"A1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case works on its own copy of the session, so delay and jump settings from one case
    // cannot affect the next.
    knSession run(s);
    if (k.delay) {
      run.SetString(knSession::SV_FILE_VERSION, "5.400");
      run.SetInt(knSession::NV_DELAY_DATA, 1);
      run.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_AND_NON_DELAY);
    }
    if (k.jump) run.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP_CR);
    // In the last case the two functions differ: from "A1 / B2 / C0" the label drops one variable
    // and gives "A1 / B2", while the parts drop two and give just "A1". Code that needs matching
    // results cannot swap one for the other.
    EXPECT_STREQ(combos.GetComboLabel(0, &run, false, false), k.label);
    KnString joined;
    EXPECT_EQ(Texts(combos.GetLabelParts(0, &run, false, joined)), k.parts);
  }
}

TEST_F(knCombosTest, CustomGroupsAddTheAdjustmentFormatLabelInTurn) {
  session_.SetBool(knSession::NV_CUSTOM_GROUPS, true);
  knAdjustVarFormat young;
  young.label = "Ages 0-49";
  knAdjustVarFormat old;
  old.label = "Ages 50+";
  session_.AddAdjustmentFormat(young);
  session_.AddAdjustmentFormat(old);
  knCombos combos = FourCohorts();
  KnString joined;
  // The group is chosen by the cohort index modulo the number of formats. With two formats, index
  // 1 gives 1 % 2 = 1, "Ages 50+", and index 2 gives 2 % 2 = 0, "Ages 0-49". It appears as an
  // extra part but is not added to the joined text.
  EXPECT_EQ(Texts(combos.GetLabelParts(1, &session_, false, joined)),
            std::vector<std::string>({"A0", "B1", "Ages 50+"}));
  EXPECT_STREQ(joined.GetCString(), "A0 / B1");
  EXPECT_EQ(Texts(combos.GetLabelParts(2, &session_, false, joined)),
            std::vector<std::string>({"A1", "B0", "Ages 0-49"}));
}

// With custom groups on but no adjustment format there is no group to name;
// the old code divided by the zero format count.
TEST_F(knCombosTest, CustomGroupsWithoutAdjustmentFormatsLeaveTheGroupPartOut) {
  session_.SetBool(knSession::NV_CUSTOM_GROUPS, true);
  knCombos combos = FourCohorts();
  KnString joined;
  EXPECT_EQ(Texts(combos.GetLabelParts(3, &session_, false, joined)), std::vector<std::string>({"A1", "B1"}));
  EXPECT_STREQ(joined.GetCString(), "A1 / B1");
}

TEST_F(knCombosTest, ClusterRunsUseTheClusterCohortLabels) {
  session_.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
  knCombos combos = FourCohorts();
  KnVector<KnString> parts;
  parts.AddElement("Cluster 1");
  parts.AddElement("Female");
  // One cluster label is added against four cohorts, so the error below shows that the limit is
  // the number of cluster labels, 1, and not the number of combinations.
  combos.AddClusterCohortLabel(parts);
  KnString joined;
  EXPECT_EQ(Texts(combos.GetLabelParts(0, &session_, false, joined)),
            std::vector<std::string>({"Cluster 1", "Female"}));
  EXPECT_STREQ(joined.GetCString(), "Cluster 1 / Female");
  try {
    combos.GetLabelParts(1, &session_, false, joined);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Cohort index (1) greater than number of cluster cohorts (1).");
    EXPECT_STREQ(e.GetSource(), "GetLabel()");
  }
}

TEST_F(knCombosTest, LastVariableLabelsFallBackToValueIndexesWithoutAFormat) {
  knCombos combos = FourCohorts();
  combos.AddComparison(V({0, 1}));
  // Comparison [0, 1] names cohorts [0, 0] and [0, 1]. Their last by-variable is B, with values 0
  // and 1, hence "B0" and "B1".
  EXPECT_EQ(Texts(combos.GetComparisonLastVarLabels(0, &session_)), std::vector<std::string>({"B0", "B1"}));
  // A cohort-index entry [i, partner, comparison]: every element but the last.
  EXPECT_EQ(Texts(combos.GetIndivCompLabels(V({0, 1, 0}), &session_)), std::vector<std::string>({"B0", "B1"}));

  // Without a format there is no label to look up, so the stored value itself is turned into text.
  session_.GetVar(1).ClearFormat();
  EXPECT_EQ(Texts(combos.GetComparisonLastVarLabels(0, &session_)), std::vector<std::string>({"0", "1"}));
  EXPECT_EQ(Texts(combos.GetIndivCompLabels(V({0, 1, 0}), &session_)), std::vector<std::string>({"0", "1"}));
  EXPECT_THROW(combos.GetComparisonLastVarLabels(1, &session_), KnException);
}

TEST_F(knCombosTest, RecordHasTheStoredLayout) {
  knCombos combos(2);
  combos.AddCombination(V({1, 2}));
  combos.AddComparison(V({0, 0}));
  const std::string bytes = tktest::ReadFileBytes(Save(combos));
  // An entry is 14 bytes of header, with the value count at offset 6, followed by 4 bytes per
  // value; two values make 22. The explicit length is needed because the literal contains zero
  // bytes, and building the string from a plain pointer would stop at the first one.
  const std::string expected(
      "\x01\x00\x00\x00"                              // C
      "\x01\x00\x00\x00"                              // P
      "\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00"  // reserved, n = 2, reserved
      "\x01\x00\x00\x00\x02\x00\x00\x00"              // values
      "\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00"              // comparison [0, 0]
      "\x02\x00\x00\x00",                             // by-variables
      8 + 22 + 22 + 4);
  EXPECT_EQ(bytes, expected);
}

TEST_F(knCombosTest, ReadingRebuildsTheCohortIndexList) {
  knCombos written(2);
  for (int32_t v = 0; v < 3; ++v) written.AddCombination(V({0, v}));
  written.AddComparison(V({0, 1}));
  written.AddComparison(V({0, 2}));
  const std::string path = Save(written);

  knCombos read;
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  // Passing no tracker is allowed. The version argument selects the layout, and 5.4 expects a
  // comparison count after the combination count.
  read.Read(&in, nullptr, 5.4);
  EXPECT_EQ(read.GetNumByVars(), 2);
  EXPECT_EQ(read.GetNumCombinations(), 3);
  EXPECT_EQ(read.GetNumComparisons(), 2);
  // Nothing was added to the written object's index list, so this one is derived on reading: a
  // single-element entry for each of the three cohorts, then each comparison's cohort indexes.
  EXPECT_EQ(Lists(read.GetCohortIndices()), (std::vector<std::vector<int32_t>>{{0}, {1}, {2}, {0, 1}, {0, 2}}));
  EXPECT_STREQ(read.GetLabel(4, &session_, false), "A0 / B0 vs. B2");
}

TEST_F(knCombosTest, FilesBefore3300HoldNoComparisonCount) {
  const std::string path = PathOf("old.bin");
  {
    // Written by hand because Write produces the layout with a comparison count. After the
    // combination count the first entry follows at once: the reserved fields around a value count
    // of 1, then the value 4, and last the number of by-variables.
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    out.WriteLong(1);
    out.WriteInt(0);
    out.WriteShort(0);
    out.WriteLong(1);
    out.WriteLong(0);
    out.WriteInt(4);
    out.WriteInt(1);
    out.Close();
  }
  knCombos read(1);
  // Version 3.2 data supplies no comparisons, so this one would survive if Read did not clear the
  // list itself.
  read.AddComparison(V({0, 0}));
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  read.Read(&in, nullptr, 3.2);
  EXPECT_EQ(read.GetNumComparisons(), 0);
  EXPECT_EQ(Lists(read.GetCohortIndices()), (std::vector<std::vector<int32_t>>{{0}}));
  EXPECT_EQ(read.GetCombination(0)[0], 4);
}

TEST_F(knCombosTest, ReadingStepsTheTrackerAndStopsOnCancel) {
  knCombos written(1);
  written.AddCombination(V({0}));
  written.AddCombination(V({1}));
  for (int32_t c = 0; c < 10; ++c) written.AddComparison(V({0, 1}));
  const std::string path = Save(written);
  {
    knProgressTracker tracker;
    // Progress is measured as a difference, so the test does not depend on where a new tracker
    // starts.
    const int32_t start = tracker.GetPosition();
    knCombos read;
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    read.Read(&in, &tracker, 5.4);
    EXPECT_EQ(tracker.GetPosition() - start, 5);  // one step per 10 / 5 comparisons
    // Two cohorts and ten comparisons give twelve entries, which shows that the walk over the
    // comparisons ran to the end.
    EXPECT_EQ(read.GetCohortIndices().GetNumElements(), 12u);
  }
  {
    knProgressTracker tracker;
    tracker.SetIsCancelled(true);
    knCombos read;
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    read.Read(&in, &tracker, 5.4);
    // All ten comparisons are already in memory when the cancel takes effect; it cuts short just
    // the building of the index list, which holds two cohort entries and one comparison. After a
    // cancelled read the two lists therefore do not match.
    EXPECT_EQ(read.GetNumComparisons(), 10);
    EXPECT_EQ(read.GetCohortIndices().GetNumElements(), 3u);  // the walk ends after the first comparison
  }
}

TEST_F(knCombosTest, DamagedRecordsRaiseACorruptFileErrorAndKeepTheObject) {
  knCombos written(2);
  written.AddCombination(V({1, 2}));
  written.AddComparison(V({0, 0}));
  const std::string whole = tktest::ReadFileBytes(Save(written));
  std::string hugeCount = whole;
  // Stored low byte first, these bytes are 0x7fffffff, the largest positive 32-bit count, far more
  // entries than the data could hold.
  hugeCount.replace(0, 4, std::string("\xff\xff\xff\x7f", 4));
  std::string negativeValues = whole;
  negativeValues.replace(14, 4, std::string("\xfe\xff\xff\xff", 4));  // n = -2 in the first entry
  const std::pair<const char*, std::string> cases[] = {
      {"cut in the values", whole.substr(0, 25)},
      {"cut before the by-variable count", whole.substr(0, whole.size() - 2)},
      {"impossible combination count", hugeCount},
      {"negative value count", negativeValues},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = PathOf("damaged.bin");
    tktest::WriteFileBytes(path, bytes);
    // The target starts with four cohorts while the record holds one, so the count at the end
    // shows whether a failed read has touched the object.
    knCombos read = FourCohorts();
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    try {
      read.Read(&in, nullptr, 5.4);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()).find("Corrupt file '" + path + "'"), std::string::npos)
          << e.GetErrorMessage();
    }
    // Read must not replace the existing lists until the whole record has proved readable. The
    // second case makes this strict, since it fails in the very last field, after both entries
    // were read.
    EXPECT_EQ(read.GetNumCombinations(), 4);
  }
}

}  // namespace
