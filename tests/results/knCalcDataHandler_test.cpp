/*
 * Checks how a knCalcDataHandler keeps a list of knCalcData records, picks the best-fit model of
 * each and shares the picks with all the records. Record builds the inputs so that a model's SSE
 * reveals its position, which lets the tests tell which model was picked. Records are added before
 * the Store calls, since those work on the records already held.
 */
#include "results/knCalcDataHandler.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::MessageOf;

// A record with n models of minK, minK + 1, ... trendknots whose SSE is
// base + model position, best fit b (a number of trendknots).
knCalcData* Record(int n, double base, int16_t b, int minK = 0) {
  auto* r = new knCalcData();
  for (int i = 0; i < n; ++i) {
    knTable t;
    t.SetSSE(base + i);
    // The model at position i gets minK + i trendknots. Record(3, 10.0, 1, 1) thus holds models
    // with 1, 2 and 3 trendknots and SSEs of 10, 11 and 12.
    for (int j = 0; j < minK + i; ++j) t.AddTrendknot(2000.0 + j, 1999.0, 2021.0, true);
    r->AddModel(t);
  }
  r->SetBestFit(b);
  return r;
}

// With one record held, 0 is the only valid index; -1 and 1 lie just outside on either side.
TEST(knCalcDataHandler, OutOfRangeIndexGivesNullNotAnError) {
  knCalcDataHandler h(0);
  h.AddCalcData(Record(1, 0.0, 0));
  EXPECT_NE(h.GetCalcData(0), nullptr);
  EXPECT_EQ(h.GetCalcData(-1), nullptr);
  EXPECT_EQ(h.GetCalcData(1), nullptr);
}

TEST(knCalcDataHandler, BestFitOfEachClusterIsSharedWithEveryRecord) {
  knCalcDataHandler h(0);
  h.AddCalcData(Record(2, 10.0, 1));
  h.AddCalcData(Record(2, 20.0, 0));
  KnVector<KnVector<KnString>> labels(1, 0, KnVector<KnString>(1, 0, KnString("0-14")));
  h.SetAllClusterAgeGroupLabels(labels);
  h.StoreAllClusterAgeGroupLabels();
  // The argument 7 comes back below as the cohort number of each record.
  h.StoreBestFitEachCluster(7);
  ASSERT_EQ(h.GetBestFitModelsAll().GetNumElements(), 2u);
  // Best fit 1 with a minimum of 0 is position 1, so the SSE is 10 + 1 = 11; the second record's
  // best fit 0 gives 20.
  EXPECT_EQ(h.GetBestFitModelsAll()[0].GetSSE(), 11.0);
  EXPECT_EQ(h.GetBestFitModelsAll()[1].GetSSE(), 20.0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const knCalcData* r = h.GetCalcData(i);
    EXPECT_EQ(r->GetCohortNumber(), 7);
    ASSERT_EQ(r->GetBestFitModels().GetNumElements(), 2u);
    EXPECT_EQ(r->GetBestFitModels()[0].GetSSE(), 11.0);
    EXPECT_EQ(r->GetBestFitModels()[1].GetSSE(), 20.0);
    EXPECT_EQ(r->GetAllClusterAgeGroupLabels()[0][0], KnString("0-14"));
  }
  // The copy holds copies of the records.
  const knCalcDataHandler copy(h);
  ASSERT_EQ(copy.GetNumCalcData(), 2);
  EXPECT_NE(copy.GetCalcData(0), h.GetCalcData(0));
  EXPECT_EQ(copy.GetCalcData(1)->GetModel(0).GetSSE(), 20.0);
}

// The best fit is a number of trendknots: above a minimum of 0 its model
// is not at that position.
TEST(knCalcDataHandler, BestFitModelIsTheOneWithThatManyTrendknots) {
  knCalcDataHandler h(0);
  h.AddCalcData(Record(3, 10.0, 1, 1));  // k = 1, 2, 3: position 0
  h.AddCalcData(Record(3, 20.0, 3, 1));  // position 2
  h.AddCalcData(Record(1, 30.0, 2, 2));  // minimum = maximum = 2
  h.StoreBestFitEachCluster(0);
  ASSERT_EQ(h.GetBestFitModelsAll().GetNumElements(), 3u);
  EXPECT_EQ(h.GetBestFitModelsAll()[0].GetSSE(), 10.0);
  // Best fit 3 less the minimum of 1 is position 2, so the SSE is 20 + 2 = 22. Used directly as a
  // position, 3 would lie past the last of the three models.
  EXPECT_EQ(h.GetBestFitModelsAll()[1].GetSSE(), 22.0);
  EXPECT_EQ(h.GetBestFitModelsAll()[2].GetSSE(), 30.0);
}

TEST(knCalcDataHandler, BestFitOutsideTheModelsIsRefused) {
  struct Case {
    int minK;
    int16_t best;
  };
  // Two models each: k = 0, 1 or k = 1, 2.
  for (const Case& c : {Case{0, 2}, Case{1, 0}, Case{0, -1}}) {
    SCOPED_TRACE(c.best);
    knCalcDataHandler h(0);
    h.AddCalcData(Record(2, 0.0, c.best, c.minK));
    EXPECT_EQ(MessageOf([&] { h.StoreBestFitEachCluster(0); }),
              "Best Fit Model number (" + std::to_string(c.best) +
                  ") conflicts with the number of models (2 in the CalcData object.");
  }
}

class knCalcDataHandlerFile : public tktest::TempDir {};

TEST_F(knCalcDataHandlerFile, WritesAHeldRecordAndRefusesOthers) {
  knCalcDataHandler h(0);
  h.AddCalcData(Record(1, 3.0, 0));
  const std::string path = PathOf("r.bin");
  KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
  h.WriteCalcData(0, &out);
  // The refused call comes after the good write and on the same open file, so the read below also
  // shows that the record already written stays readable.
  EXPECT_EQ(MessageOf([&] { h.WriteCalcData(1, &out); }),
            "Requested calc data object number:  1 is not a valid number for this cohort.  The number of calc data "
            "objects for the cohort is:  1");
  out.Close();
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  knCalcData back;
  back.Read(&in, 5.4, 5.4);
  EXPECT_EQ(back.GetModel(0).GetSSE(), 3.0);
}

}  // namespace
