#pragma once
// The hit test of a document frame: which edge or corner of the frame a
// point of its client area resizes. The frame keeps its native decorations
// on Linux, so the window manager resizes it; this rule is what a frame
// without them answers, and what the hook of a child near the edge defers
// to.

#include "forms/knFrameKind.h"

enum class knHitArea {
  Default = 0,  // the default processing (not an edge)
  Left = 10,
  Right = 11,
  Top = 12,
  TopLeft = 13,
  TopRight = 14,
  Bottom = 15,
  BottomLeft = 16,
  BottomRight = 17,
};

// p in client coordinates of a client area of the given size; edge is the
// width of the resizing border. A client lower than the edge gets Default.
// In a mirrored (right-to-left) layout the corners swap sides.
knHitArea knFrameHitTest(knPoint p, knSize client, int edge = 6, bool mirrored = false);
