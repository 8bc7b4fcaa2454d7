#pragma once

// The LED screen size typed on the panel and how it reaches the image.
namespace LedSize {
constexpr int kMinSide = 64;
constexpr int kMaxSide = 8188;
// Largest screen when the width is typed, and when a height within the
// side limits is typed.
constexpr long kMaxPixels = 3932160;
constexpr long kMaxPixelsTypedHeight = 13000000;
// The other side when a side over the limit was typed and the pair would
// be too large.
constexpr int kFallbackSide = 480;

struct Size {
    int width;
    int height;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// The size after `typed` was entered as the width (height as it is) or as
// the height: each side is held within 64-8188 and the other side is
// reduced to keep the screen within its pixel limit.
Size typedWidth(long typed, int height);
Size typedHeight(long typed, int width);

// Writes the LED screen words and both screen rectangles for the scaler.
// When the size differs from the one stored, window 1 is made to cover the
// screen, windows 2-6 are switched off and the sending card is asked to
// take the new size; true then.
bool apply(int width, int height);
}  // namespace LedSize
