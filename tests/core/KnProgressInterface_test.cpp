/*
 * Checks the order in which SetRange and SetSubrange move the two bounds, so that the minimum does
 * not pass the maximum between the calls. BoundRecorder logs the setter calls and supplies the
 * current maximum on which the choice depends. One table drives both tests, since range and
 * subrange follow the same rule.
 */
#include "core/KnProgressInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnNullProgress.h"

namespace {

// Records the order in which SetRange and SetSubrange call the bound setters.
class BoundRecorder : public KnNullProgress {
 public:
  int32_t GetMaximum() override { return iMaximum; }
  int32_t GetSubrangeMaximum() override { return iSubrangeMaximum; }
  // The value is logged but not stored, so the maximum that the code under test reads stays at its
  // preset value.
  void SetMaximum(int32_t v) override { vCalls.push_back("max=" + std::to_string(v)); }
  void SetMinimum(int32_t v) override { vCalls.push_back("min=" + std::to_string(v)); }
  void SetSubrangeMaximum(int32_t v) override { vCalls.push_back("max=" + std::to_string(v)); }
  void SetSubrangeMinimum(int32_t v) override { vCalls.push_back("min=" + std::to_string(v)); }

  int32_t iMaximum = 100;
  int32_t iSubrangeMaximum = 100;
  std::vector<std::string> vCalls;
};

// A new range and the setter calls it must cause. Going from a maximum of 100 to [200, 300] has to
// raise the maximum first, as a minimum of 200 would exceed 100; for [10, 20] the minimum goes
// first, as a maximum of 20 could fall below the old minimum.
struct OrderCase {
  const char* name;
  int32_t iMinimum;
  int32_t iMaximum;
  std::vector<std::string> expected;
};

// The current maximum (of the range, or of the subrange) is 100 in every case.
const OrderCase kOrderCases[] = {
    {"RangeWhollyAboveSetsMaximumFirst", 200, 300, {"max=300", "min=200"}},
    {"OverlappingRangeSetsMinimumFirst", 10, 20, {"min=10", "max=20"}},
    {"MinimumEqualToCurrentMaximumSetsMaximumFirst", 100, 150, {"max=150", "min=100"}},
};

}  // namespace

TEST(KnProgressInterface, SetRangeOrdersItsCallsSoEveryIntermediateRangeIsValid) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    BoundRecorder r;
    r.SetRange(c.iMinimum, c.iMaximum);
    EXPECT_EQ(r.vCalls, c.expected);
  }
}

TEST(KnProgressInterface, SetSubrangeOrdersItsCallsAgainstTheSubrangeMaximum) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    BoundRecorder r;
    r.iMaximum = 1000;  // only the subrange maximum may decide
    r.SetSubrange(c.iMinimum, c.iMaximum);
    EXPECT_EQ(r.vCalls, c.expected);
  }
}
