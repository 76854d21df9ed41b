// Where the six layouts put the channel views, and the maximised view.
#include "app/MainLayout.h"

#include <gtest/gtest.h>

namespace zorvat::test {
namespace {

using R = TLayoutRect;

TEST(MainLayout, EveryLayoutPlacesItsViewsAndDropsTheFractionOfOddHalves) {
    // W = 801, H = 599: w = 400, h = 299; the right and lower views take the odd pixel.
    const struct {
        int Layout;
        int Count;
        std::array<R, 4> Expected;
    } cases[] = {
        {0, 1, {R{0, 0, 801, 599}, R{}, R{}, R{}}},
        {1, 2, {R{0, 0, 801, 299}, R{0, 299, 801, 599}, R{}, R{}}},
        {2, 2, {R{0, 0, 400, 599}, R{400, 0, 801, 599}, R{}, R{}}},
        {3, 3, {R{0, 0, 801, 299}, R{0, 299, 400, 599}, R{400, 299, 801, 599}, R{}}},
        {4, 3, {R{0, 0, 400, 599}, R{400, 0, 801, 299}, R{400, 299, 801, 599}, R{}}},
        {5, 4, {R{0, 0, 400, 299}, R{400, 0, 801, 299}, R{0, 299, 400, 599}, R{400, 299, 801, 599}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutViewCount(c.Layout), c.Count) << "layout " << c.Layout;
        const auto rects = ComputeLayoutRects(c.Layout, false, 0, 801, 599);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rects[i], c.Expected[i]) << "layout " << c.Layout << ", view " << i;
        }
        // The views tile the area: their areas add up to it.
        int area = 0;
        for (const R& r : rects)
            area += r.Width() * r.Height();
        EXPECT_EQ(area, 801 * 599) << "layout " << c.Layout;
    }
}

TEST(MainLayout, MaximisedActiveViewFillsTheAreaAndTheOthersStayEmpty) {
    const auto rects = ComputeLayoutRects(5, true, 2, 640, 481);
    EXPECT_EQ(rects[2], (R{0, 0, 640, 481}));
    EXPECT_EQ(rects[0], R{});
    EXPECT_EQ(rects[1], R{});
    EXPECT_EQ(rects[3], R{});
}

TEST(MainLayout, UnknownLayoutsCountOneView) {
    for (int layout : {-1, 6, 100})
        EXPECT_EQ(LayoutViewCount(layout), 1) << layout;
}

} // namespace
} // namespace zorvat::test
