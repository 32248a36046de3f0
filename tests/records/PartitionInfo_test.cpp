/*
 * Checks how a partition owns its clusters, residual sums and polymorphic fits when it is copied,
 * reset or released. A fake fits holder takes the place of real fits, so cloning and the forwarded
 * release can be observed without fitting a model. One helper builds the filled partition that the
 * tests start from.
 */
#include "records/PartitionInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A stand-in for the fits of the model fitting actions.
class FakeFits : public ClusterFitsHolder {
 public:
  explicit FakeFits(int32_t n) : n_(n) {}
  // Returns a new object of the derived type, which lets a partition copy its fits through the
  // base pointer.
  std::unique_ptr<ClusterFitsHolder> Clone() const override { return std::make_unique<FakeFits>(*this); }
  int32_t GetNumFits() const override { return n_; }
  void release_StorageDataInfo() override { released_ = true; }
  bool released_ = false;

 private:
  int32_t n_;
};

PartitionInfo MakePartition() {
  PartitionInfo p;
  p.capcapClusters.initialize(2, nullptr);
  p.capcapClusters[0].initialize(1, nullptr);
  p.capcapClusters[0][0] = 1;
  p.capcapClusters[1].initialize(2, nullptr);
  p.capcapClusters[1][0] = 2;
  p.capcapClusters[1][1] = 3;
  p.pClusterFits = std::make_unique<FakeFits>(2);
  p.cvClusterRSS.ReSize(2);
  p.cvClusterRSS(1) = 0.5;
  p.cvClusterRSS(2) = 1.5;
  p.dQ = 2.0;
  return p;
}

TEST(PartitionInfo, DefaultIsWorseThanAnyFittedPartition) {
  const PartitionInfo p;
  // With positive infinity as the start value, any finite dQ compares as smaller, so a search for
  // the minimum needs no special first case.
  EXPECT_TRUE(std::isinf(p.dQ) && p.dQ > 0);
  EXPECT_GT(p.dQ, 1e308);
  EXPECT_EQ(p.capcapClusters.Size.Dimension1, 0);
  EXPECT_EQ(p.pClusterFits, nullptr);
  EXPECT_EQ(p.cvClusterRSS.Nrows(), 0);
}

TEST(PartitionInfo, CopiesAreDeepIncludingTheFits) {
  const PartitionInfo source = MakePartition();
  PartitionInfo copy(source);
  PartitionInfo assigned;
  assigned = source;
  for (PartitionInfo* p : {&copy, &assigned}) {
    ASSERT_EQ(p->capcapClusters.Size.Dimension1, 2);
    EXPECT_EQ(p->capcapClusters[1][1], 3);
    ASSERT_NE(p->pClusterFits, nullptr);
    // Different addresses show that the fits were cloned, not shared with the source.
    EXPECT_NE(p->pClusterFits.get(), source.pClusterFits.get());
    EXPECT_EQ(p->pClusterFits->GetNumFits(), 2);
    EXPECT_EQ(p->cvClusterRSS(2), 1.5);
    EXPECT_EQ(p->dQ, 2.0);
    p->capcapClusters[1][1] = 9;
    p->cvClusterRSS(2) = 9.0;
  }
  EXPECT_EQ(source.capcapClusters[1][1], 3);
  EXPECT_EQ(source.cvClusterRSS(2), 1.5);
  // Self-assignment must not release the members before copying them; the 9 written in the loop
  // has to survive.
  assigned = assigned;
  EXPECT_EQ(assigned.capcapClusters[1][1], 9);
}

TEST(PartitionInfo, IntegerAssignmentResetsAndArraysUseIt) {
  PartitionInfo p = MakePartition();
  p = 0;
  EXPECT_TRUE(std::isinf(p.dQ));
  EXPECT_EQ(p.capcapClusters.Size.Dimension1, 0);
  EXPECT_EQ(p.pClusterFits, nullptr);
  EXPECT_EQ(p.cvClusterRSS.Nrows(), 0);
  p._delete_Pointer();  // a second release frees nothing twice

  OneDimensionArray<PartitionInfo> best(3);
  // One filled element between two default ones makes the array copy handle both null and non-null
  // fits.
  best[1] = MakePartition();
  OneDimensionArray<PartitionInfo> copy(best);
  EXPECT_TRUE(std::isinf(copy[0].dQ));
  EXPECT_EQ(copy[1].dQ, 2.0);
  EXPECT_EQ(copy[1].capcapClusters[1][0], 2);
}

TEST(PartitionInfo, ReleaseStorageDataReachesTheFits) {
  PartitionInfo p = MakePartition();
  p.release_StorageDataInfo();
  // The downcast is valid because MakePartition stored a FakeFits.
  EXPECT_TRUE(static_cast<FakeFits*>(p.pClusterFits.get())->released_);
  EXPECT_EQ(p.dQ, 2.0);
  PartitionInfo empty;
  // A partition without fits has a null pointer, which the release must tolerate.
  EXPECT_NO_THROW(empty.release_StorageDataInfo());
}

}  // namespace
