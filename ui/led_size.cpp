/*
 * Clamps a typed LED width or height to the side and pixel limits, and writes an accepted size
 * into the image the scaler reads.
 */
#include "ui/led_size.h"

#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/param_image.h"
#include "protocol/led_setup.h"
#include "ui/scaler_write.h"

namespace LedSize {
namespace M = ImageMap;

// Example: 9000 typed with height 600 gives 8188x480, because 600*8188 is over 3932160. 2000 typed
// with height 2500 gives 2000x1966, from 3932160/2000.
Size typedWidth(long typed, int height) {
    if (typed > kMaxSide) {
        const bool tooLarge = static_cast<long>(height) * kMaxSide > kMaxPixels;
        return {kMaxSide, tooLarge ? kFallbackSide : height};
    }
    if (typed < kMinSide) return {kMinSide, height};
    const int width = static_cast<int>(typed);
    if (static_cast<long>(height) * width > kMaxPixels)
        return {width, static_cast<int>(kMaxPixels / width)};
    return {width, height};
}

// Mirrors typedWidth, but the in-range case uses the larger kMaxPixelsTypedHeight. For example,
// 4000 typed with width 5000 gives 3250x4000.
Size typedHeight(long typed, int width) {
    if (typed > kMaxSide) {
        const bool tooLarge = static_cast<long>(width) * kMaxSide > kMaxPixels;
        return {tooLarge ? kFallbackSide : width, kMaxSide};
    }
    if (typed < kMinSide) return {width, kMinSide};
    const int height = static_cast<int>(typed);
    if (static_cast<long>(width) * height > kMaxPixelsTypedHeight)
        return {static_cast<int>(kMaxPixelsTypedHeight / height), height};
    return {width, height};
}

bool apply(int width, int height) {
    KelRamPara* ram = KelRamPara::pInstance();
    bool changed = false;
    writeForScaler([&](ParamImage& image) {
        // Each side is cut to 16 bits before it is stored.
        const uint32_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
        image.set(M::kSpliceMode, 0);
        image.set(M::kLedWidth, w);
        image.set(M::kLedHeight, h);
        for (int n = 0; n < 2; ++n) {
            const M::Rect r = M::screenRect(n);
            image.set(r.x, 0);
            image.set(r.y, 0);
            image.set(r.width, w);
            image.set(r.height, h);
        }
        // The change test compares against the persisted words. Both screen rectangles are
        // rewritten on every call, but the windows are rewritten only when the size really
        // changes.
        changed = w != ram->persistedValue(M::kLedWidth) || h != ram->persistedValue(M::kLedHeight);
        if (!changed) return;
        const M::WindowRecord first = M::window(0);
        image.set(first.x, 0);
        image.set(first.y, 0);
        image.set(first.width, w);
        image.set(first.height, h);
        for (int n = 1; n < M::kWindowCount; ++n) image.set(M::window(n).enable, 0);
        // Before the scaler can see the new canvas: it waits for the sending
        // card to blank the screen first.
        LedSetup::requestIfRunning();
    });
    return changed;
}

}  // namespace LedSize
