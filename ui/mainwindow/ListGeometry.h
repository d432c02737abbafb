#pragma once

// The station list's geometry, in pixels at 96 dpi.

namespace arvel {

// The frame around the list (picBox), in the window's client area.
inline constexpr int kFrameLeft = 4;
inline constexpr int kFrameTop = 170;
inline constexpr int kFrameWidth = 624;
inline constexpr int kFrameHeight = 255;
inline constexpr int kFrameBorder = 2; // sunken, on every side
// The frame's inner area: the window the surface slides in.
inline constexpr int kViewWidth = kFrameWidth - 2 * kFrameBorder;
inline constexpr int kViewHeight = kFrameHeight - 2 * kFrameBorder;

// The drawing surface of the rows (ListPicture).
inline constexpr int kListWidth = 603;

// The scroll bar, over the inner area's right-hand part beside the surface.
inline constexpr int kScrollLeft = kFrameLeft + kFrameBorder + kListWidth;
inline constexpr int kScrollTop = kFrameTop + kFrameBorder;
inline constexpr int kScrollWidth = kViewWidth - kListWidth;
inline constexpr int kScrollHeight = kViewHeight;
inline constexpr int kScrollMaximum = 32767; // until a section sets its own

// Row r begins at y = kRowPitch * r; the offsets below are from that top.
inline constexpr int kRowPitch = 18;
inline constexpr int kRowRight = kListWidth - 1; // the last pixel of boxes and lines
inline constexpr int kRowBoxBottom = 16;         // the box's last line
inline constexpr int kSeparatorOffset = 17;
inline constexpr int kTextTop = 1;
inline constexpr int kColumnLeft[] = {4, 194, 344, 494};

inline constexpr int kRowsInView = 14;
// The bottom row in view lies this many rows below the top one.
inline constexpr int kLastRowInView = kRowsInView - 1;
// The inner area shows them exactly, the last one without its separator.
static_assert(kRowsInView * kRowPitch == kViewHeight + 1);
inline constexpr int kPageStep = 13;

} // namespace arvel
