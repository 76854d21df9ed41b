// Where the main window puts its channel views: six layouts of one to four channels, or the active
// channel alone while maximised. Pure arithmetic, so tests check it without a window.
#pragma once

#include <array>
#include <cstdint>

namespace zorvat {

inline constexpr int kLayoutCount = 6;

// left, top, right, bottom (right and bottom exclusive); all zero: not placed.
struct TLayoutRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TLayoutRect&) const = default;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Layout 0 gives 1, layouts 1 and 2 give 2, 3 and 4 give 3, 5 gives 4; any other value 1.
int LayoutViewCount(int layout);

// The four view rectangles in a client area of width x height: halves are width / 2 and height / 2 with
// the fraction dropped, so the right-hand and lower views take the odd pixel.
std::array<TLayoutRect, 4> ComputeLayoutRects(int layout, bool maximized, int activeIndex, int width,
                                              int height);

} // namespace zorvat
