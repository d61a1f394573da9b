#include "common/display_scale.h"

#include <gtest/gtest.h>

namespace {

const int screenDpis[] = {96, 120, 144, 192};

}  // namespace

TEST(DisplayScale, TheClientAndTheFontOnScreensOf100To200Percent)
{
    struct Case {
        int dpi, client, fontHeight;
    };
    const Case cases[] = {{96, 110, -14}, {120, 138, -18}, {144, 165, -21}, {192, 220, -28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(display_scale::atDpi(display_scale::designFrameSize, c.dpi), c.client);
        EXPECT_EQ(display_scale::atDpi(-14, c.dpi), c.fontHeight);
    }
}

// A stored font height goes to the font dialog in the screen's pixels and comes back from it
// as it was: choosing the same font again stores the same height.
TEST(DisplayScale, AStoredFontHeightSurvivesTheWayThroughTheDialog)
{
    for (int dpi : screenDpis)
        for (int height = -100; height <= 100; ++height)
            EXPECT_EQ(display_scale::toDesign(display_scale::atDpi(height, dpi), dpi), height)
                << height << " at " << dpi << " DPI";
}
