/*
 * Places receiving cards of a rectangular cabinet grid by a route number 1-16 and checks a layout
 * before use. kRoute gives each route its major axis and a Walk for each axis. place mirrors an
 * index when the walk, or the snake parity of the other axis's line, says backward.
 * get_rcvcard_x_y splits card k into row and column, places each, and scales by the cabinet width
 * and height. line_type_problem reports the first problem in a fixed order.
 */
#include "ledout/smart_mapping.h"

namespace {
// How one axis is walked: forwards (0 first), backwards, or reversing on
// every other line of the other axis (starting forwards or backwards).
enum class Walk : uint8_t { Forward, Backward, SnakeForward, SnakeBackward };

struct Route {
    bool columnMajor;
    Walk x;  // snake parity from the row
    Walk y;  // snake parity from the column
};

// Indexed by route - 1; the trailing numbers are the route numbers.
constexpr Route kRoute[SmartMapping_route::kRoutes] = {
    {false, Walk::SnakeBackward, Walk::Backward},  // 1
    {false, Walk::SnakeForward, Walk::Backward},   // 2
    {false, Walk::SnakeBackward, Walk::Forward},   // 3
    {false, Walk::SnakeForward, Walk::Forward},    // 4
    {true, Walk::Backward, Walk::SnakeBackward},   // 5
    {true, Walk::Backward, Walk::SnakeForward},    // 6
    {true, Walk::Forward, Walk::SnakeForward},     // 7
    {true, Walk::Forward, Walk::SnakeBackward},    // 8
    {false, Walk::Backward, Walk::Backward},       // 9
    {false, Walk::Forward, Walk::Forward},         // 10
    {false, Walk::Forward, Walk::Backward},        // 11
    // The one straight row-major corner the others leave out: top right.
    {false, Walk::Backward, Walk::Forward},  // 12
    {true, Walk::Backward, Walk::Backward},  // 13
    {true, Walk::Forward, Walk::Forward},    // 14
    {true, Walk::Forward, Walk::Backward},   // 15
    {true, Walk::Backward, Walk::Forward},   // 16
};

int place(Walk walk, int index, int size, int otherLine) {
    bool backward = walk == Walk::Backward;
    if (walk == Walk::SnakeForward) backward = otherLine % 2 == 1;
    if (walk == Walk::SnakeBackward) backward = otherLine % 2 == 0;
    return backward ? size - 1 - index : index;
}
}  // namespace

line_type g_line_type;

// Route 4 with 2 rows, 3 columns, 64x32 cabinets and k = 3: r = 1, c = 0. X mirrors on odd row 1
// to 2, and Y stays 1, giving (128, 32). Offsets are not added, and a false return leaves (0, 0).
bool get_rcvcard_x_y(const line_type& layout, int k, uint16_t* x, uint16_t* y) {
    *x = *y = 0;
    const int rows = layout.rows;
    const int columns = layout.columns;
    if (layout.route < 1 || layout.route > SmartMapping_route::kRoutes || rows == 0 ||
        columns == 0 || k < 0 || k >= rows * columns)
        return false;
    const Route& route = kRoute[layout.route - 1];
    const int r = route.columnMajor ? k % rows : k / columns;
    const int c = route.columnMajor ? k / rows : k % columns;
    const int X = place(route.x, c, columns, r);
    const int Y = place(route.y, r, rows, c);
    *x = static_cast<uint16_t>(X * layout.width);
    *y = static_cast<uint16_t>(Y * layout.height);
    return true;
}

LayoutProblem line_type_problem(const line_type& layout) {
    if (layout.route < 1 || layout.route > SmartMapping_route::kRoutes) return LayoutProblem::Route;
    if (layout.rows == 0 || layout.columns == 0) return LayoutProblem::Grid;
    if (layout.width == 0 || layout.height == 0) return LayoutProblem::CabinetSize;
    if (layout.port > 5) return LayoutProblem::Port;
    // Zero rows or columns are already refused above, so columns - 1 cannot go below zero. For 10
    // columns 128 wide with xOffset 100, right = 9*128 + 100 = 1252.
    const uint32_t right = uint32_t(layout.columns - 1) * layout.width + layout.xOffset;
    const uint32_t bottom = uint32_t(layout.rows - 1) * layout.height + layout.yOffset;
    if (right > SmartMapping_route::kLargestCoordinate ||
        bottom > SmartMapping_route::kLargestCoordinate)
        return LayoutProblem::Reach;
    return LayoutProblem::None;
}
