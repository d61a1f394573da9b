#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "app/screen_placement.h"

namespace {

// A clock window with its title bar: 116 x 139 outer pixels.
constexpr SIZE clockSize{116, 139};

constexpr RECT wholeScreen{0, 0, 1024, 768};
constexpr RECT belowTopTaskbar{0, 40, 1024, 768};
constexpr RECT aboveBottomTaskbar{0, 0, 1024, 738};
constexpr RECT rightOfPrimary{1024, 0, 2304, 1024};
constexpr RECT leftOfPrimary{-1280, -200, 0, 824};

struct Layout {
    const char* name;
    std::vector<RECT> workAreas;
    POINT topLeft;
    SIZE size;
    bool shows;
};

// Failures name the layout rather than dumping its bytes.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class StartPlacement : public testing::TestWithParam<Layout> {};

TEST_P(StartPlacement, KeepsEveryPlaceThatShowsSomeOfTheWindow)
{
    const Layout& layout = GetParam();
    EXPECT_EQ(showsOnSomeWorkArea(layout.topLeft, layout.size, layout.workAreas), layout.shows);
}

const Layout layouts[] = {
    {"centred_on_one_screen", {wholeScreen}, {453, 314}, clockSize, true},
    {"partly_off_the_top_left", {wholeScreen}, {-50, -20}, clockSize, true},
    {"far_right_and_below", {wholeScreen}, {5000, 5000}, clockSize, false},
    {"far_left", {wholeScreen}, {-5000, 300}, clockSize, false},
    // Each edge of one screen: just off it, then one pixel on it.
    {"off_the_left_edge", {wholeScreen}, {-116, 300}, clockSize, false},
    {"one_pixel_on_the_left_edge", {wholeScreen}, {-115, 300}, clockSize, true},
    {"off_the_right_edge", {wholeScreen}, {1024, 300}, clockSize, false},
    {"one_pixel_on_the_right_edge", {wholeScreen}, {1023, 300}, clockSize, true},
    {"off_the_top_edge", {wholeScreen}, {400, -139}, clockSize, false},
    {"one_pixel_on_the_top_edge", {wholeScreen}, {400, -138}, clockSize, true},
    {"off_the_bottom_edge", {wholeScreen}, {400, 768}, clockSize, false},
    {"one_pixel_on_the_bottom_edge", {wholeScreen}, {400, 767}, clockSize, true},
    {"off_past_the_corner", {wholeScreen}, {1024, 768}, clockSize, false},
    {"one_pixel_on_the_corner", {wholeScreen}, {1023, 767}, clockSize, true},
    // The work area, not the monitor, counts: a window wholly behind a taskbar is lost too.
    {"behind_a_top_taskbar", {belowTopTaskbar}, {400, 40 - 139}, clockSize, false},
    {"one_pixel_below_a_top_taskbar", {belowTopTaskbar}, {400, 41 - 139}, clockSize, true},
    {"behind_a_bottom_taskbar", {aboveBottomTaskbar}, {400, 738}, clockSize, false},
    // Two monitors side by side.
    {"on_the_second_monitor", {aboveBottomTaskbar, rightOfPrimary}, {1500, 300}, clockSize, true},
    {"the_second_monitor_removed", {aboveBottomTaskbar}, {1500, 300}, clockSize, false},
    {"across_both_monitors", {aboveBottomTaskbar, rightOfPrimary}, {1000, 300}, clockSize, true},
    {"below_the_shorter_monitor_beside_the_taller", {aboveBottomTaskbar, rightOfPrimary}, {500, 900}, clockSize,
     false},
    {"beside_the_taller_monitor", {aboveBottomTaskbar, rightOfPrimary}, {1100, 900}, clockSize, true},
    {"past_the_second_monitor", {aboveBottomTaskbar, rightOfPrimary}, {2304, 300}, clockSize, false},
    // A monitor left of the primary one, with negative coordinates.
    {"on_the_left_monitor", {leftOfPrimary, wholeScreen}, {-700, -150}, clockSize, true},
    {"one_pixel_on_the_left_monitor", {leftOfPrimary, wholeScreen}, {-1280 - 115, 300}, clockSize, true},
    {"off_the_left_monitor", {leftOfPrimary, wholeScreen}, {-1280 - 116, 300}, clockSize, false},
    {"above_the_left_monitor", {leftOfPrimary, wholeScreen}, {-700, -200 - 139}, clockSize, false},
    {"the_left_monitor_removed", {wholeScreen}, {-700, -150}, clockSize, false},
    // Whatever 32-bit numbers are stored, the far edges do not wrap round onto a screen.
    {"largest_position", {wholeScreen}, {INT_MAX, INT_MAX}, clockSize, false},
    {"smallest_position", {wholeScreen}, {INT_MIN, INT_MIN}, clockSize, false},
    {"largest_position_on_a_monitor_at_the_far_end", {RECT{INT_MAX - 200, 0, INT_MAX, 768}}, {INT_MAX - 1, 300},
     clockSize, true},
    {"no_work_area_at_all", {}, {453, 314}, clockSize, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, StartPlacement, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// Where the start puts a window stored at `stored`: the centre stands for the one that the
// clock works out from the desktop.
struct StoredPlace {
    const char* name;
    std::vector<RECT> workAreas;
    POINT stored;
    SIZE size;
    POINT placed;
};

void PrintTo(const StoredPlace& place, std::ostream* out) { *out << place.name; }

constexpr POINT centre{454, 314};

class StartPlaceOf : public testing::TestWithParam<StoredPlace> {};

TEST_P(StartPlaceOf, KeepsWhatStillShowsAndMovesOnlyTheCoordinateThatMisses)
{
    const StoredPlace& place = GetParam();
    const POINT placed = startPlace(place.stored, place.size, place.workAreas, centre);
    EXPECT_EQ(placed.x, place.placed.x);
    EXPECT_EQ(placed.y, place.placed.y);
}

const StoredPlace storedPlaces[] = {
    {"on_the_screen", {wholeScreen}, {453, 314}, clockSize, {453, 314}},
    {"partly_off_the_top_left", {wholeScreen}, {-50, -20}, clockSize, {-50, -20}},
    // Both coordinates off: nothing of the stored place is worth keeping.
    {"far_right_and_below", {wholeScreen}, {5000, 5000}, clockSize, centre},
    {"smallest_position", {wholeScreen}, {INT_MIN, INT_MIN}, clockSize, centre},
    {"largest_position", {wholeScreen}, {INT_MAX, INT_MAX}, clockSize, centre},
    {"the_left_monitor_removed", {wholeScreen}, {-700, -150}, clockSize, centre},
    {"no_work_area_at_all", {}, {0, 300}, clockSize, centre},
    // One coordinate off: it alone moves, just far enough to bring the whole height or width in.
    {"far_above", {wholeScreen}, {0, INT_MIN}, clockSize, {0, 0}},
    {"far_below", {wholeScreen}, {0, INT_MAX}, clockSize, {0, 768 - 139}},
    {"far_left", {wholeScreen}, {-5000, 300}, clockSize, {0, 300}},
    {"far_right", {wholeScreen}, {5000, 300}, clockSize, {1024 - 116, 300}},
    {"just_off_the_bottom_edge", {wholeScreen}, {400, 768}, clockSize, {400, 768 - 139}},
    {"partly_off_the_left_and_far_above", {wholeScreen}, {-100, -1000}, clockSize, {-100, 0}},
    {"behind_a_top_taskbar", {belowTopTaskbar}, {400, 40 - 139}, clockSize, {400, 40}},
    {"taller_than_the_work_area", {RECT{0, 0, 1024, 100}}, {300, 5000}, clockSize, {300, 0}},
    // Two monitors: the one the shorter move away takes it.
    {"the_second_monitor_removed", {aboveBottomTaskbar}, {1500, 300}, clockSize, {1024 - 116, 300}},
    {"below_the_shorter_monitor_up_onto_it", {aboveBottomTaskbar, rightOfPrimary}, {500, 900}, clockSize,
     {500, 738 - 139}},
    {"below_the_shorter_monitor_across_onto_the_taller", {aboveBottomTaskbar, rightOfPrimary}, {900, 1000},
     clockSize, {1024, 1000}},
    {"below_the_taller_monitor", {aboveBottomTaskbar, rightOfPrimary}, {1100, 1200}, clockSize,
     {1100, 1024 - 139}},
    {"far_right_of_both", {aboveBottomTaskbar, rightOfPrimary}, {9000, 300}, clockSize, {2304 - 116, 300}},
    {"above_the_left_monitor", {leftOfPrimary, wholeScreen}, {-700, -200 - 139}, clockSize, {-700, -200}},
};

INSTANTIATE_TEST_SUITE_P(StoredPlaces, StartPlaceOf, testing::ValuesIn(storedPlaces),
                         [](const testing::TestParamInfo<StoredPlace>& param) { return std::string(param.param.name); });

// What the platform reports here: at least one monitor, each with a work area inside it.
TEST(MonitorWorkAreas, OneWorkAreaPerMonitorAtLeast)
{
    const std::vector<RECT> areas = monitorWorkAreas();
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas.size(), static_cast<size_t>(GetSystemMetrics(SM_CMONITORS)));
    for (const RECT& area : areas) {
        EXPECT_LT(area.left, area.right);
        EXPECT_LT(area.top, area.bottom);
    }
}

}  // namespace
