/*
 * Marks which of the four border bands hold the point, then turns that combination into one hit
 * area; only the corner results take account of mirroring.
 */
#include "forms/knFrameHitTest.h"

knHitArea knFrameHitTest(knPoint p, knSize client, int edge, bool mirrored) {
  const int w = client.width;
  const int h = client.height;
  if (h < edge) return knHitArea::Default;
  const bool left = p.x <= edge;
  // With a width of 100 and an edge of 6, x from 94 up counts as right and x up to 6 as left, even
  // beyond the client area.
  const bool right = p.x >= w - edge;
  const bool top = p.y <= edge;
  const bool bottom = p.y >= h - edge;
  // First match wins, corners before edges.
  if (left && top) return mirrored ? knHitArea::TopRight : knHitArea::TopLeft;
  if (right && top) return mirrored ? knHitArea::TopLeft : knHitArea::TopRight;
  if (left && bottom) return mirrored ? knHitArea::BottomRight : knHitArea::BottomLeft;
  if (right && bottom) return mirrored ? knHitArea::BottomLeft : knHitArea::BottomRight;
  if (left) return knHitArea::Left;
  if (top) return knHitArea::Top;
  if (right) return knHitArea::Right;
  if (bottom) return knHitArea::Bottom;
  return knHitArea::Default;
}
