/*
 * These tests pin down how a cohort's calculation record holds its models, labels, test results
 * and matrices, and how it is written to and read from a file. FullRecord fills the saved blocks,
 * and the knCalcDataFile fixture turns records into bytes and back through temporary files. Tests
 * of older layouts and damaged data build their input byte by byte instead. Other tests cover the
 * weight matrix derived from the variance-covariance matrix, copying against assignment, and the
 * row at which an added graph point lands. The best fit runs through many of them: it is a number
 * of trendknots, not a position in the model list.
 */
#include "results/knCalcData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnMatrix.h"
#include "support/KnMessageOf.h"
#include "support/RecordBytes.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::Bytes;

using tktest::MessageOf;

KnVector<KnString> Parts(std::initializer_list<const char*> texts) {
  KnVector<KnString> parts;
  for (const char* t : texts) parts.AddElement(KnString(t));
  return parts;
}

// A model with a 3-row graph matrix (x 2000..2002) and one segment
// y = 0.5 + 0.01 x over [2000, 2010).
knTable SmallModel(double dSSE) {
  knTable t;
  kn::Matrix g(3, 4);
  for (int i = 1; i <= 3; ++i) {
    // The x values become 2000, 2001 and 2002, all inside the segment's range set below. Column 2
    // and column 3 differ by 0.5 in each row, so a mix-up of the two would show.
    g(i, 1) = 1999.0 + i;
    g(i, 2) = 10.0 * i;
    g(i, 3) = 10.0 * i + 0.5;
    g(i, 4) = 0.1 * i;
  }
  t.SetGraphMatrix(g);
  // The observation count has to agree with the rows of the graph matrix; the tests that insert a
  // point expect both to go from 3 to 4.
  t.SetNObs(3);
  t.SetSSE(dSSE);
  knLineSegment s;
  s.SetIntercept(0.5, 0.1, 5.0, 0.001, true);
  s.SetSlope(0.01, 0.001, 10.0, 0.0001, true);
  s.SetRange(2000.0, 2010.0);
  t.AddLineSegment(s);
  return t;
}

// A record with every saved block filled.
knCalcData FullRecord() {
  knCalcData r;
  r.AddModel(SmallModel(1.5));
  r.AddModel(SmallModel(0.5));
  r.SetBestFit(1);
  knFTest test(0, 1);
  test.SetAlpha(0.05);
  test.SetPermPVal(0.2);
  r.AddFTest(test);
  r.SetPHI(0.25);
  r.SetIsCohortComparison(true);
  r.SetCohortBadDescription(KnString("none"));
  r.SetCohortLabel(Parts({"Male", "White"}));
  r.SetCohortJumpRun(true);
  r.SetCohortComparabilityRun(true);
  r.SetCohortHadPointFiveAddedToZeroCount(true);
  r.SetSelectedModelSelTest(3);
  r.SetSelectedModelBICBestKNNum(2);
  r.SetSelectedModelBIC3BestKNNum(1);
  r.SetSelectedModelBICDelta(0.1);
  r.SetSelectedModelBIC3Delta(0.2);
  r.SetSelectedModelThreshold(10.0);
  r.SetSelectedModelDValue(200.0);
  knCalcData::DoubleRows v;
  // The rows are {2, 0.5} and {0.5, 3}. The determinant is 2 * 3 - 0.5 * 0.5 = 5.75, so the matrix
  // is positive definite and the record gets a weight matrix, which the copy and assignment test
  // needs.
  for (int i = 0; i < 2; ++i) {
    KnVector<double> row;
    row.AddElement(i == 0 ? 2.0 : 0.5);
    row.AddElement(i == 0 ? 0.5 : 3.0);
    v.AddElement(row);
  }
  kn::ColumnVector y(2);
  y(1) = 1.0;
  y(2) = 2.0;
  r.SetVarianceCovarianceMatrix(v, y, false);
  r.SetMADWD(true);
  r.SetMADWDValue(1.25);
  KnVector<double> m;
  m.AddElement(1.0);
  m.AddElement(2.0);
  m.AddElement(3.0);
  r.AddMADWDResult(m);
  r.AddMADWDResult(m);
  r.SetClusterValue(4.5);
  r.SetClusterFlag(true);
  // This number must equal the count of pairs added below, here 3. Write refuses the record
  // otherwise, because the pairs are stored without a count of their own.
  r.SetBestNumClusters(3);
  r.AddClusterPair(1, 2);
  r.AddClusterPair(3, 4);
  r.AddClusterPair(5, 6);
  r.SetClusterLabel(KnString("clusters"));
  r.SetClusterInt1(7);
  r.SetClusterInt2(8);
  r.SetClusterQValue(0.75);
  KnVector<knAdjustVarFormat> compression;
  knAdjustVarFormat f;
  f.label = "0-14";
  f.minCount = 1.0;
  f.meanCount = 2.0;
  f.maxCount = 3.0;
  compression.AddElement(f);
  r.SetInitialClusterCompression(compression);
  KnVector<KnVector<KnString>> ageLabels;
  ageLabels.AddElement(Parts({"0-14", "15-29"}));
  r.SetAllClusterAgeGroupLabels(ageLabels);
  KnVector<knTable> best;
  best.AddElement(SmallModel(9.0));
  r.SetBestFitModels(best);
  r.SetCohortNumber(4);
  r.SetOriginalNumClustersGrpLabels(Parts({"g1", "g2"}));
  knClusterMADWD madwd;
  // madwd is a local variable handed over by address, so the record has to keep its own copy:
  // tests dereference the stored results after this function has returned.
  madwd.AddClusterComparison(2, 1, 3, 0.5, true);
  r.SetClusterMDWD(&madwd);
  // The caller must receive this very record or one moved from it. Copy construction drops the
  // weight matrix, the best-fit models and the cluster comparison results, and the tests that
  // start from a full record look at all three.
  return r;
}

class knCalcDataFile : public tktest::TempDir {
 protected:
  std::string BytesOf(const knCalcData& r) {
    const std::string path = PathOf("bytes.bin");
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    r.Write(&out);
    // Closing comes before the file is read back, so that output still held in a buffer reaches
    // the disk and the returned bytes are complete.
    out.Close();
    return tktest::ReadFileBytes(path);
  }
  // Reads one record from the bytes; returns the bytes consumed.
  int64_t ReadFrom(const std::string& bytes, knCalcData& r, double F, double P) {
    const std::string path = PathOf("in.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    r.Read(&in, F, P);
    return in.Tell64();
  }
};

TEST(knCalcData, NewRecordHasDefaultsAndNoTests) {
  const knCalcData r;
  EXPECT_EQ(r.GetBestFit(), -1);
  EXPECT_TRUE(r.GetIsThisAGoodCohort());
  EXPECT_EQ(r.GetCohortNumber(), -1);
  EXPECT_EQ(r.GetNumModels(), 0);
  EXPECT_EQ(r.GetSelectedModelSelTest(), -1);
  EXPECT_EQ(r.GetClusterInt1(), -1);
  EXPECT_EQ(r.GetWeightMatrix(), nullptr);
  // The last F test is looked up at index count - 1, so a record without tests asks for index -1,
  // and the error text names it.
  EXPECT_EQ(MessageOf([&] { r.IsComparisonParallel(); }),
            "Requested FTest index  (-1 is beyond the number of F Tests:  0");
  EXPECT_EQ(MessageOf([&] { r.GetModel(0); }),
            "Requested model number:  0 is not a valid model number for this cohort.  The number of models for the "
            "cohort is:  0");
}

TEST(knCalcData, LabelGettersJoinThePartsWithBackslashes) {
  knCalcData r;
  EXPECT_STREQ(r.GetCohortLabelLastVar(-1), "");
  r.SetCohortLabel(Parts({"A", "B"}));
  // The C++ literal holds one backslash character, so the joined text is A, space, backslash,
  // space, B.
  EXPECT_STREQ(r.GetCohortLabelFull(), "A \\ B");
  EXPECT_STREQ(r.GetCohortLabelAllButLastByVar(), "A");
  // An index of -1 selects the last part, while 0 and up count from the front. With no parts at
  // all, -1 gives an empty string instead of an error, as checked above.
  EXPECT_STREQ(r.GetCohortLabelLastVar(-1), "B");
  EXPECT_STREQ(r.GetCohortLabelLastVar(0), "A");
  r.SetCohortBadDescription(KnString("too few points"));
  // The getter puts the two asterisks in front; callers pass the bare text.
  EXPECT_STREQ(r.GetCohortBadDescription(), "** too few points");
}

TEST(knCalcData, ParallelWhenTheLastPermutationPValueExceedsAlpha) {
  struct Case {
    bool good;
    double perm;
    bool parallel;
  } cases[] = {{true, 0.2, true}, {true, 0.05, false}, {true, 0.01, false}, {false, 0.2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perm);
    knCalcData r;
    knFTest first(0, 1);
    first.SetAlpha(0.05);
    // The first test has a p-value of 0.9, far above alpha, so the cases that expect false would
    // fail if the first test were consulted instead of the last.
    first.SetPermPVal(0.9);
    knFTest last(0, 1);
    last.SetAlpha(0.05);
    last.SetPermPVal(c.perm);
    r.AddFTest(first);
    r.AddFTest(last);
    r.SetIsThisAGoodCohort(c.good);
    EXPECT_EQ(r.IsComparisonParallel(), c.parallel);
  }
}

// A record with n models of minK, minK + 1, ... trendknots.
knCalcData RecordOfModels(int minK, int n, int16_t best) {
  knCalcData r;
  for (int k = minK; k < minK + n; ++k) {
    knTable t;
    // The error sum carries the trendknot count, which lets a test tell which model it got: with
    // minK 1 and n 3 the models hold 101, 102 and 103.
    t.SetSSE(100.0 + k);
    for (int j = 0; j < k; ++j) t.AddTrendknot(1995.0 + 5 * j, 1990.0, 2020.0, true);
    r.AddModel(t);
  }
  r.SetBestFit(best);
  return r;
}

// The best fit counts trendknots; its model sits at best - minK, and a count
// no model has (or none selected) gives no model.
TEST(knCalcData, BestFitModelIndexIsThePositionOfTheModelWithThatManyTrendknots) {
  struct Case {
    int minK, models;
    int16_t best;
    int32_t index;
  } cases[] = {{0, 4, 0, 0}, {0, 4, 2, 2}, {1, 3, 1, 0}, {1, 3, 2, 1}, {1, 3, 3, 2}, {2, 1, 2, 0},
               {1, 3, 0, -1}, {1, 3, 4, -1}, {0, 3, -1, -1}, {0, 0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "minK " << c.minK << " models " << c.models << " best " << c.best);
    const knCalcData r = RecordOfModels(c.minK, c.models, c.best);
    EXPECT_EQ(r.GetBestFit(), c.best);
    EXPECT_EQ(r.GetBestFitModelIndex(), c.index);
    if (c.index >= 0) {
      EXPECT_EQ(r.GetModel(c.index).GetNumTrendknots(), static_cast<uint32_t>(c.best));
    }
  }
}

// The file holds the best fit as a number of trendknots; read back it finds
// the same model.
TEST_F(knCalcDataFile, StoredBestFitStaysANumberOfTrendknots) {
  const knCalcData r = RecordOfModels(1, 3, 2);
  const std::string bytes = BytesOf(r);
  int16_t stored = 0;
  // The best fit is the first field of a record, two bytes long.
  std::memcpy(&stored, bytes.data(), sizeof stored);
  EXPECT_EQ(stored, 2);
  knCalcData back;
  ReadFrom(bytes, back, 5.4, 5.4);
  EXPECT_EQ(back.GetBestFit(), 2);
  ASSERT_EQ(back.GetBestFitModelIndex(), 1);
  // Position 1 holds the model of 2 trendknots, whose error sum is 100 + 2.
  EXPECT_EQ(back.GetModel(1).GetSSE(), 102.0);
}

TEST_F(knCalcDataFile, RecordReadsBackEveryStoredBlockAtTheCurrentVersion) {
  const knCalcData r = FullRecord();
  const std::string bytes = BytesOf(r);
  knCalcData back;
  EXPECT_EQ(ReadFrom(bytes, back, 5.4, 5.4), static_cast<int64_t>(bytes.size()));
  // Writing the record again and comparing the bytes covers every saved field at once, including
  // those without a check of their own below.
  EXPECT_EQ(BytesOf(back), bytes);
  EXPECT_EQ(back.GetPHI(), 0.25);
  EXPECT_EQ(back.GetNumModels(), 2);
  EXPECT_EQ(back.GetModel(1).GetSSE(), 0.5);
  EXPECT_STREQ(back.GetCohortLabelFull(), "Male \\ White");
  EXPECT_STREQ(back.GetCohortBadDescription(), "** none");
  EXPECT_EQ(back.GetVarCovarMatrix().GetNumElements(), 2u);
  EXPECT_EQ(back.GetClusterPairs().GetNumElements(), 3u);
  EXPECT_EQ(back.GetClusterPairs()[2][1], 6);
  EXPECT_EQ(back.GetInitialClusterCompression()[0].meanCount, 2.0);
  EXPECT_EQ(back.GetBestFitModels().GetNumElements(), 1u);
  EXPECT_EQ(back.GetBestFitModels()[0].GetSSE(), 9.0);
  ASSERT_NE(back.GetClusterMADWDResults(), nullptr);
  EXPECT_TRUE(*back.GetClusterMADWDResults() == *r.GetClusterMADWDResults());
  // Not saved: the weight matrix.
  EXPECT_EQ(back.GetWeightMatrix(), nullptr);
}

TEST_F(knCalcDataFile, ClusterPairsAreStoredWithoutACount) {
  knCalcData none = FullRecord();
  // The number and the list must be cleared together, since Write rejects a record whose pair
  // count differs from its number of clusters.
  none.SetBestNumClusters(0);
  none.SetClusterPairs(KnVector<KnVector<int32_t>>());
  // Three pairs of Longs and nothing else.
  EXPECT_EQ(BytesOf(FullRecord()).size(), BytesOf(none).size() + 3 * 8);
}

TEST_F(knCalcDataFile, ClusterPairsNotMatchingBestNumClustersAreRefused) {
  // The reader reads BestNumClusters pairs: another number would misalign
  // the rest of the record.
  knCalcData r = FullRecord();
  r.SetBestNumClusters(2);
  const std::string path = PathOf("bad.bin");
  KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
  EXPECT_EQ(MessageOf([&] { r.Write(&out); }), "The record holds 3 cluster pairs for 2 clusters; it cannot be stored.");
  out.Close();
  // The check runs before the first byte goes out, so a refused record leaves the file empty and
  // not half written.
  EXPECT_EQ(tktest::ReadFileBytes(path).size(), 0u);
}

TEST_F(knCalcDataFile, OlderRecordsHoldOnlyTheBlocksOfTheirVersion) {
  // PHI is present for P > 3.54, or for F >= 3.42 with P < 3.44.
  struct Case {
    double F, P;
    bool phi;
  } cases[] = {{3.45, 3.5, false}, {3.42, 3.43, true}, {3.45, 3.6, true}, {3.41, 3.43, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.F);
    Bytes b;
    // The best fit comes first and PHI follows only in the versions that have it. Were the eight
    // PHI bytes expected wrongly, each later field would be read from the wrong place and the
    // consumed size would not match.
    b.I16(2);
    if (c.phi) b.F64(0.7);
    b.I16(0).I16(0).Bool(false).Bool(false).Str("why").I16(1).Str("A");
    knCalcData r;
    EXPECT_EQ(ReadFrom(b.b, r, c.F, c.P), static_cast<int64_t>(b.b.size()));
    EXPECT_EQ(r.GetPHI(), c.phi ? 0.7 : 0.0);
    EXPECT_EQ(r.GetBestFit(), 2);
    EXPECT_FALSE(r.GetIsThisAGoodCohort());
    EXPECT_STREQ(r.GetCohortBadDescription(), "** why");
    EXPECT_STREQ(r.GetCohortLabelFull(), "A");
  }

  // 4.75: the MADWD block without the variance-covariance block before it.
  Bytes b;
  // P is 5.0 in the read below, above 3.54, so this record carries PHI, here 0.1.
  b.I16(0).F64(0.1).I16(0).I16(0).Bool(false).Bool(true).Str("").I16(0);
  b.Bool(true).Bool(false).Bool(true);
  // The selected-model block: the test number, the two best trendknot counts for BIC and BIC3, the
  // two deltas, the threshold and the D value.
  b.I32(1).I16(2).I16(3).F64(1.0).F64(2.0).F64(10.0).F64(200.0);
  // The MADWD block: the flag, the value, then one result row of two numbers, 8 and 9. Each row is
  // preceded by its own length.
  b.Bool(true).F64(0.5).I16(1).I16(2).F64(8.0).F64(9.0);
  knCalcData r;
  EXPECT_EQ(ReadFrom(b.b, r, 4.75, 5.0), static_cast<int64_t>(b.b.size()));
  EXPECT_TRUE(r.IsCohortJumpRun());
  EXPECT_FALSE(r.IsCohortComparabilityRun());
  EXPECT_TRUE(r.IsCohortHadPointFiveAddedToZeroCount());
  EXPECT_EQ(r.GetSelectedModelBIC3BestKNNum(), 3);
  EXPECT_EQ(r.GetSelectedModelDValue(), 200.0);
  EXPECT_EQ(r.GetVarCovarMatrix().GetNumElements(), 0u);
  ASSERT_EQ(r.GetMADWDResults().GetNumElements(), 1u);
  EXPECT_EQ(r.GetMADWDResults()[0][1], 9.0);
}

TEST_F(knCalcDataFile, DamagedCountsAreReportedAsCorrupt) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"negative model count", Bytes().I16(0).F64(0.0).I16(-1)},
      {"model count beyond the file", Bytes().I16(0).F64(0.0).I16(30000)},
      {"record cut short", Bytes().I16(0).F64(0.0).I16(0).I16(1).Bool(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    knCalcData r;
    const std::string message = MessageOf([&] { ReadFrom(c.bytes.b, r, 5.4, 5.4); });
    EXPECT_TRUE(message.find("corrupt") != std::string::npos || message.find("Corrupt") != std::string::npos)
        << message;
  }
}

TEST(knCalcData, CopyConstructionLeavesOwnedResultsBehindAssignmentCopiesThem) {
  const knCalcData source = FullRecord();
  ASSERT_NE(source.GetWeightMatrix(), nullptr);
  const knCalcData copy(source);
  EXPECT_EQ(copy.GetWeightMatrix(), nullptr);
  EXPECT_EQ(copy.GetBestFitModels().GetNumElements(), 0u);
  EXPECT_EQ(copy.GetClusterMADWDResults(), nullptr);
  EXPECT_EQ(copy.GetNumModels(), 2);
  // This flag survives copy construction although the weight matrix does not, so a set flag alone
  // does not promise a non-null GetWeightMatrix.
  EXPECT_TRUE(copy.GetHasVarCovar());

  knCalcData assigned;
  assigned = source;
  ASSERT_NE(assigned.GetWeightMatrix(), nullptr);
  // Different addresses show that assignment made its own matrix and does not share the source's.
  EXPECT_NE(assigned.GetWeightMatrix(), source.GetWeightMatrix());
  ASSERT_NE(assigned.GetClusterMADWDResults(), nullptr);
  EXPECT_NE(assigned.GetClusterMADWDResults(), source.GetClusterMADWDResults());
}

TEST(knCalcData, AssignedRecordsOwnTheirBestFitModelsIndependently) {
  // Regression: the best-fit models were raw pointers copied by assignment,
  // so destroying either record freed the models the other still used.
  auto source = std::make_unique<knCalcData>(FullRecord());
  knCalcData target;
  target = *source;
  knCalcData chained;
  chained = target;
  source.reset();
  // After the first record is destroyed and the second overwritten, the third must stand on its
  // own; reading its graph matrix below touches memory that shared storage would have lost.
  target = knCalcData();
  ASSERT_EQ(chained.GetBestFitModels().GetNumElements(), 1u);
  EXPECT_EQ(chained.GetBestFitModels()[0].GetSSE(), 9.0);
  EXPECT_EQ(chained.GetBestFitModels()[0].GetGraphMatrix().Nrows(), 3);
  // Self-assignment must leave the models in place, which fails if the old contents are released
  // before the source is read.
  chained = chained;
  EXPECT_EQ(chained.GetBestFitModels().GetNumElements(), 1u);
}

TEST(knCalcData, WeightMatrixIsTheInverseOfTheUsersMatrix) {
  // References: numpy.linalg.inv of V, and of V / outer(exp(y), exp(y)).
  const double V[3][3] = {{4, 2, 0.6}, {2, 5, 1}, {0.6, 1, 3}};
  const double linear[3][3] = {{0.31390134529147984, -0.1210762331838565, -0.02242152466367713},
                               {-0.1210762331838565, 0.2609865470852018, -0.06278026905829595},
                               {-0.02242152466367713, -0.06278026905829596, 0.35874439461883406}};
  // On the log scale each weight is the linear one times exp(y_i + y_j). For the first entry this
  // is 0.3139 * exp(0.2) = 0.3834; for the last, 0.3587 * exp(-0.4) = 0.2405.
  const double logScale[3][3] = {{0.38339996892920136, -0.2206152807647702, -0.02028783448511118},
                                 {-0.2206152807647702, 0.7094349884139751, -0.08474449913033202},
                                 {-0.02028783448511119, -0.08474449913033202, 0.24047355911592433}};
  knCalcData::DoubleRows rows;
  for (const auto& r : V) {
    KnVector<double> row;
    for (double v : r) row.AddElement(v);
    rows.AddElement(row);
  }
  kn::ColumnVector y(3);
  y(1) = 0.1;
  y(2) = 0.5;
  y(3) = -0.2;
  for (bool bLog : {false, true}) {
    SCOPED_TRACE(bLog);
    knCalcData r;
    ASSERT_TRUE(r.SetVarianceCovarianceMatrix(rows, y, bLog));
    EXPECT_TRUE(r.GetHasVarCovar());
    EXPECT_TRUE(r.GetIsThisAGoodCohort());
    ASSERT_NE(r.GetWeightMatrix(), nullptr);
    const kn::Matrix& W = *r.GetWeightMatrix();
    // The reference arrays count from 0 and the matrix class from 1, hence the i + 1 and j + 1.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_REL_NEAR(W(i + 1, j + 1), bLog ? logScale[i][j] : linear[i][j], 1e-12);
  }
}

TEST(knCalcData, SingularOrIndefiniteVarianceCovarianceMatrixMarksTheCohortBad) {
  // Regression: the matrix was inverted without looking at the rank, so a
  // singular or indefinite matrix gave meaningless weights reported as valid.
  struct Case {
    const char* what;
    double m[2][2];
  } cases[] = {{"singular", {{1, 2}, {2, 4}}}, {"indefinite", {{1, 2}, {2, 1}}}, {"zero", {{0, 0}, {0, 0}}}};
  kn::ColumnVector y(2);
  y = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    knCalcData::DoubleRows rows;
    for (const auto& r : c.m) {
      KnVector<double> row;
      for (double v : r) row.AddElement(v);
      rows.AddElement(row);
    }
    knCalcData r;
    EXPECT_FALSE(r.SetVarianceCovarianceMatrix(rows, y, false));
    EXPECT_EQ(r.GetWeightMatrix(), nullptr);
    EXPECT_FALSE(r.GetIsThisAGoodCohort());
    EXPECT_NE(std::string(r.GetCohortBadDescription()).find("not positive definite"), std::string::npos);
  }
  // The second row is empty, so the rows do not form a square matrix. The call returns false,
  // marks the cohort bad and leaves the record without variance-covariance data.
  knCalcData::DoubleRows ragged;
  KnVector<double> row;
  row.AddElement(1.0);
  ragged.AddElement(row);
  ragged.AddElement(KnVector<double>());
  knCalcData r;
  EXPECT_FALSE(r.SetVarianceCovarianceMatrix(ragged, y, false));
  EXPECT_FALSE(r.GetIsThisAGoodCohort());
  EXPECT_FALSE(r.GetHasVarCovar());
}

TEST(knCalcData, ExcludedPointGoesIntoEveryGraphAtItsPlace) {
  // Graph x values 2000, 2001, 2002; fitted = 0.5 + 0.01 x (exp on the log
  // scale) from the only segment.
  struct Case {
    double x;
    bool log;
    int row;  // 1-based row of the new point
  } cases[] = {{2001.5, false, 3}, {2005.0, true, 4}, {1990.0, false, 1}, {2001.0, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    knCalcData r;
    r.AddModel(SmallModel(1.0));
    r.AddModel(SmallModel(2.0));
    // The x and the next value go into columns 1 and 2 and the last argument into column 4. Column
    // 3 is computed from the segment, so for 2001.5 it is 0.5 + 20.015 = 20.515.
    r.InsertGraphPoint(c.log, c.x, 99.0, 0.3);
    for (int m = 0; m < 2; ++m) {
      const kn::Matrix& g = r.GetModel(m).GetGraphMatrix();
      ASSERT_EQ(g.Nrows(), 4);
      EXPECT_EQ(r.GetModel(m).GetNObs(), 4);
      EXPECT_EQ(g(c.row, 1), c.x);
      EXPECT_EQ(g(c.row, 2), 99.0);
      // For x 1990, which lies before the segment's range, the expected value still comes from
      // this only segment: 0.5 + 19.9 = 20.4.
      const double fitted = 0.5 + 0.01 * c.x;
      EXPECT_REL_NEAR(g(c.row, 3), c.log ? std::exp(fitted) : fitted, 1e-15);
      EXPECT_EQ(g(c.row, 4), 0.3);
      // An x equal to a graph x has no row strictly around it: it goes first.
      if (c.x != 2001.0) {
        for (int i = 2; i <= 4; ++i) EXPECT_LE(g(i - 1, 1), g(i, 1));
      }
    }
  }
}

TEST(knCalcData, ComparisonPointIsPlacedInsideItsCohortsBlock) {
  // Rows 1-3: first cohort (2000..2002), rows 4-6: second cohort.
  knCalcData r;
  knTable t = SmallModel(1.0);
  kn::Matrix g(6, 4);
  for (int i = 1; i <= 6; ++i) {
    g(i, 1) = 2000.0 + (i - 1) % 3;
    g(i, 2) = g(i, 3) = g(i, 4) = i;
  }
  t.SetGraphMatrix(g);
  r.AddModel(t);
  // The second argument picks the second cohort and the third gives the 3 rows of the first. The
  // search covers rows 4 to 6, where 2001.5 belongs between 2001 in row 5 and 2002 in row 6, so it
  // becomes row 6.
  r.InsertComparisonGraphPoint(false, true, 3, 2001.5, 50.0, 0.0);
  const kn::Matrix& out = r.GetModel(0).GetGraphMatrix();
  ASSERT_EQ(out.Nrows(), 7);
  EXPECT_EQ(out(6, 1), 2001.5);
  EXPECT_EQ(out(6, 2), 50.0);
  EXPECT_EQ(out(5, 1), 2001.0);
  EXPECT_EQ(out(2, 1), 2001.0);  // the first block is untouched
  // Now the first cohort is chosen. 2005 lies past its last x, so it goes after row 3 and stays
  // ahead of the second block, although that block starts again at 2000.
  r.InsertComparisonGraphPoint(false, false, 3, 2005.0, 51.0, 0.0);
  EXPECT_EQ(r.GetModel(0).GetGraphMatrix()(4, 1), 2005.0);
}

}  // namespace
