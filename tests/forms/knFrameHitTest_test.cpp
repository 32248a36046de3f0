/*
 * Checks which resize edge or corner a point of the client area belongs to. A table of points is
 * run twice, plainly and with mirroring on, which swaps left and right for the corners but not for
 * the side edges.
 */
#include "forms/knFrameHitTest.h"

#include <gtest/gtest.h>

namespace {

TEST(knFrameHitTest, EdgesAndCornersOfA200By100Client) {
  const knSize client{200, 100};
  struct Case {
    knPoint p;
    knHitArea expected;
    knHitArea mirrored;
  };
  using H = knHitArea;
  // With an edge of 6, coordinates 0 to 6 count as near: (6,6) is a corner, (7,6) only the top and
  // (7,7) neither. On the right the zone has begun by 194, which is 200 - 6.
  const Case cases[] = {
      {{0, 0}, H::TopLeft, H::TopRight},         {{6, 6}, H::TopLeft, H::TopRight},
      {{7, 6}, H::Top, H::Top},                  {{100, 0}, H::Top, H::Top},
      {{199, 0}, H::TopRight, H::TopLeft},       {{194, 6}, H::TopRight, H::TopLeft},
      {{0, 99}, H::BottomLeft, H::BottomRight},  {{199, 99}, H::BottomRight, H::BottomLeft},
      {{3, 50}, H::Left, H::Left},               {{197, 50}, H::Right, H::Right},
      {{100, 95}, H::Bottom, H::Bottom},         {{100, 50}, H::Default, H::Default},
      {{7, 7}, H::Default, H::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    EXPECT_EQ(knFrameHitTest(c.p, client), c.expected);
    EXPECT_EQ(knFrameHitTest(c.p, client, 6, true), c.mirrored);
  }
}

TEST(knFrameHitTest, AClientLowerThanTheEdgeIsNotResized) {
  // A height of 5 is less than the edge of 6, so even the corner point gives Default.
  EXPECT_EQ(knFrameHitTest({0, 0}, {200, 5}), knHitArea::Default);
}

}  // namespace
