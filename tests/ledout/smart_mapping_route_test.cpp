// Where the wiring routes put each card of a port: the cabinet grid walked in
// chain order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

#include "ledout/smart_mapping.h"

namespace {

// The ints are narrowed to the field widths: route, rows and columns to 8 bits, and cabinet width
// and height to 16 bits.
line_type grid(int route, int rows, int columns, int w = 1, int h = 1) {
    line_type l;
    l.route = static_cast<uint8_t>(route);
    l.rows = static_cast<uint8_t>(rows);
    l.columns = static_cast<uint8_t>(columns);
    l.width = static_cast<uint16_t>(w);
    l.height = static_cast<uint16_t>(h);
    return l;
}

std::pair<int, int> at(const line_type& l, int k) {
    // Both outputs are preset to 0xAAAA, so a successful call that leaves them unwritten shows up
    // as a mismatch.
    uint16_t x = 0xAAAA, y = 0xAAAA;
    EXPECT_TRUE(get_rcvcard_x_y(l, k, &x, &y)) << "card " << k;
    return {x, y};
}

// Route 10, card 4 on a 2×3 grid is row 1, column 1, which gives (128, 64). Route 1 fills row 1
// from the right (cards 0..2), so card 3 starts row 0 at the left, (0, 0). The route-9 case puts
// the far corner at 3 × 21845 = 65535, the last x that fits 16 bits.
TEST(SmartMappingRoute, WorkedExamples) {
    struct Case {
        int route, rows, columns, w, h, card, x, y;
    } cases[] = {
        {10, 2, 3, 128, 64, 4, 128, 64},  // row-major from the top left
        {1, 2, 3, 128, 64, 0, 256, 64},   // starts bottom right
        {1, 2, 3, 128, 64, 3, 0, 0},      // and snakes back on the next row up
        {7, 3, 2, 128, 64, 3, 128, 128},  // column 1 runs upward
        {14, 1, 1, 500, 300, 0, 0, 0},    // a single cabinet
        {9, 4, 4, 0xFFFF / 3, 1, 0, 3 * (0xFFFF / 3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "route " << c.route << " card " << c.card);
        EXPECT_EQ(at(grid(c.route, c.rows, c.columns, c.w, c.h), c.card), std::make_pair(c.x, c.y));
    }
}

// On a 3×4 grid every route 1..16 must place all 12 cabinets in range with no repeats. For routes
// 1..8, each card must also be exactly one step from the card before it.
TEST(SmartMappingRoute, EveryRoutePlacesEveryCabinetOnceAndSnakesStepToANeighbour) {
    const int rows = 3, columns = 4;
    for (int route = 1; route <= 16; ++route) {
        SCOPED_TRACE(testing::Message() << "route " << route);
        const line_type l = grid(route, rows, columns);
        std::set<std::pair<int, int>> seen;
        for (int k = 0; k < rows * columns; ++k) {
            auto p = at(l, k);
            EXPECT_LT(p.first, columns);
            EXPECT_LT(p.second, rows);
            seen.insert(p);
            if (k > 0 && route <= 8) {
                auto q = at(l, k - 1);
                EXPECT_EQ(std::abs(p.first - q.first) + std::abs(p.second - q.second), 1)
                    << "card " << k << " is not next to card " << k - 1;
            }
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(rows * columns));
    }
}

TEST(SmartMappingRoute, NoPositionWithoutARouteAGridOrPastTheGrid) {
    struct Case {
        const char* name;
        line_type layout;
        int card;
    } cases[] = {
        {"route 0", grid(0, 2, 2), 0},        {"route 17", grid(17, 2, 2), 0},
        {"no rows", grid(10, 0, 2), 0},       {"no columns", grid(10, 2, 0), 0},
        {"past the grid", grid(10, 2, 2), 4}, {"negative card", grid(10, 2, 2), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs are preset to 7 to show that a refused position zeroes them.
        uint16_t x = 7, y = 7;
        EXPECT_FALSE(get_rcvcard_x_y(c.layout, c.card, &x, &y));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
}

TEST(SmartMappingRoute, LayoutChecks) {
    // Each case starts from a valid 4×8 grid of 128×64 cabinets and changes one field.
    auto with = [](auto change) {
        line_type l = grid(10, 4, 8, 128, 64);
        change(l);
        return l;
    };
    struct Case {
        const char* name;
        line_type layout;
        LayoutProblem problem;
    } cases[] = {
        {"fine", with([](line_type&) {}), LayoutProblem::None},
        {"route 0", with([](line_type& l) { l.route = 0; }), LayoutProblem::Route},
        {"route 17", with([](line_type& l) { l.route = 17; }), LayoutProblem::Route},
        {"no rows", with([](line_type& l) { l.rows = 0; }), LayoutProblem::Grid},
        {"zero width", with([](line_type& l) { l.width = 0; }), LayoutProblem::CabinetSize},
        {"port 6", with([](line_type& l) { l.port = 6; }), LayoutProblem::Port},
        // The far cabinet's corner plus the offset must fit 16 bits.
        {"x edge fits", with([](line_type& l) { l.xOffset = 0xFFFF - 7 * 128; }),
         LayoutProblem::None},
        {"x one past", with([](line_type& l) { l.xOffset = 0xFFFF - 7 * 128 + 1; }),
         LayoutProblem::Reach},
        {"y one past", with([](line_type& l) {
             // With 3 rows the last cabinet starts at 2 × 0x8000 = 0x10000, one past 16 bits.
             l.height = 0x8000;
             l.rows = 3;
         }),
         LayoutProblem::Reach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_type_problem(c.layout), c.problem);
    }
}

}  // namespace
