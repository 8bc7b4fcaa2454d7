#pragma once
#include <cstdint>

// Where each receiving card of one port sits in the LED screen: the grid of
// cabinets the port's cable runs through and the order it runs in.
struct line_type {
    uint16_t width = 0;    // W: cabinet width in pixels
    uint16_t height = 0;   // H: cabinet height in pixels
    uint16_t xOffset = 0;  // added to every position
    uint16_t yOffset = 0;
    uint8_t port = 0;     // output port 0-5
    uint8_t rows = 0;     // R
    uint8_t columns = 0;  // N
    uint8_t route = 0;    // 1-16; anything else is no route
};

namespace SmartMapping_route {
constexpr int kRoutes = 16;
// Largest screen coordinate a card's position can carry (16 bits).
constexpr uint32_t kLargestCoordinate = 0xFFFF;
}  // namespace SmartMapping_route

// Position (before the offsets) of card k, 0-based in chain order, with row
// 0 at the top and column 0 at the left. False, and (0, 0), when the route
// is none, the grid is empty or k lies past the grid.
//
// Routes 1-8 reverse direction on every line (row-major 1-4, column-major
// 5-8); 9-16 run every line the same way: row-major 9 (from the bottom
// right), 10 (top left), 11 (bottom left), 12 (top right); column-major 13
// (bottom right), 14 (top left), 15 (bottom left), 16 (top right).
bool get_rcvcard_x_y(const line_type& layout, int k, uint16_t* x, uint16_t* y);

// Why a layout cannot be mapped (the first reason found), or None: it needs
// a route of 1-16, at least one row and column, a cabinet of at least one
// pixel, a port of 0-5, and the far cabinet's corner plus the offset within
// 16 bits.
enum class LayoutProblem { None, Route, Grid, CabinetSize, Port, Reach };
LayoutProblem line_type_problem(const line_type& layout);

// The layout of the smart-mapping job that runs (the manager thread's copy,
// taken when the job starts).
extern line_type g_line_type;
