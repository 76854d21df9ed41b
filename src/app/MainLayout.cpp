/*
 * Turns a layout number, the maximised flag and the client size into up to four view rectangles,
 * and a layout into its view count. Neighbouring views share an edge coordinate, so none overlaps
 * and none leaves a gap.
 */
#include "app/MainLayout.h"

namespace zorvat {

int LayoutViewCount(int layout) {
    switch (layout) {
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
        return 3;
    case 5:
        return 4;
    default:
        return 1;
    }
}

std::array<TLayoutRect, 4> ComputeLayoutRects(int layout, bool maximized, int activeIndex, int width,
                                              int height) {
    std::array<TLayoutRect, 4> r{};
    const int W = width;
    const int H = height;
    const int w = W / 2;
    const int h = H / 2;
    // Maximised: only the active slot gets the whole area; an index outside 0..3 leaves all four
    // unplaced.
    if (maximized) {
        if (activeIndex >= 0 && activeIndex < 4)
            r[static_cast<std::size_t>(activeIndex)] = {0, 0, W, H};
        return r;
    }
    switch (layout) {
    case 0:
        r[0] = {0, 0, W, H};
        break;
    case 1:
        r[0] = {0, 0, W, h};
        r[1] = {0, h, W, H};
        break;
    case 2:
        r[0] = {0, 0, w, H};
        r[1] = {w, 0, W, H};
        break;
    // Example on 801 x 601: w = 400, h = 300; the top view is 801 x 300, the lower views 400 x 301
    // and 401 x 301.
    case 3:
        r[0] = {0, 0, W, h};
        r[1] = {0, h, w, H};
        r[2] = {w, h, W, H};
        break;
    case 4:
        r[0] = {0, 0, w, H};
        r[1] = {w, 0, W, h};
        r[2] = {w, h, W, H};
        break;
    case 5:
        r[0] = {0, 0, w, h};
        r[1] = {w, 0, W, h};
        r[2] = {0, h, w, H};
        r[3] = {w, h, W, H};
        break;
    // An unknown layout places nothing, though LayoutViewCount reports 1 for it.
    default:
        break;
    }
    return r;
}

} // namespace zorvat
