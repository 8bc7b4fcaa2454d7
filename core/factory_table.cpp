/*
 * Builds the 4096-byte factory parameter file once and hands out a reference to it. factoryImage
 * sets the factory values of the persistent fields in a ParamImage. build puts the two 0xAA marker
 * bytes first and then copies image offsets 768 to 4095 behind them. Table bytes 3330 to 4095 stay
 * zero.
 */
#include "core/factory_table.h"

#include "core/param_image.h"

namespace {

namespace M = ImageMap;

// The factory values of the persistent part, by field.
ParamImage factoryImage() {
    ParamImage b;
    b.set(M::kPersistedSetting770, 100);
    for (int port = 0; port < M::kEdidPorts; ++port) {
        // Ports 4 and 5 offer 3840x2160, and ports 0 to 3 offer 1920x1080, all at 60.
        const bool uhd = port >= 4;
        b.set(M::edidTiming(port).width, uhd ? 3840 : 1920);
        b.set(M::edidTiming(port).height, uhd ? 2160 : 1080);
        b.set(M::edidTiming(port).refresh, 60);
    }
    b.set(M::kLedWidth, 1920);
    b.set(M::kLedHeight, 1080);
    b.set(M::kOutputLinks, 1);
    b.set(M::kOutputChannels, 1);
    b.set(M::kChannelWidth, 1920);
    b.set(M::kChannelHeight, 1080);
    for (int n : {0, 1}) {
        // Only width and height are set for each rectangle; x and y keep the image's starting
        // values.
        b.set(M::screenRect(n).width, 1920);
        b.set(M::screenRect(n).height, 1080);
    }
    for (int i = 0; i < M::kCropEntries; ++i) {
        // Word 0 of 0x0002 has bit 15 clear, so every factory crop entry is unused and
        // KelCropSourceInit skips it.
        b.set(M::crop(i).word0, 0x0002);
        b.set(M::crop(i).width, 1920);
        b.set(M::crop(i).height, 1080);
    }
    b.set(M::kBrightness, 100);
    b.set(M::kContrast, 50);
    b.set(M::kSharpness, 10);
    b.set(M::kSaturation, 50);
    b.set(M::kColourTempType, 2);
    b.set(M::kColourTempRed, 64);
    b.set(M::kColourTempGreen, 64);
    b.set(M::kColourTempBlue, 64);
    // Entries 0 to 14 get the values 1 to 15.
    for (int i = 0; i < M::kOrderedListLength; ++i) b.set(M::orderedList(i), i + 1);
    b.set(M::kPersistedSetting2270, 1);
    for (int w = 0; w < M::kWindowCount; ++w) {
        // Only window 0 is shown at the factory; all six windows take source 1.
        b.set(M::window(w).enable, w == 0 ? 1 : 0);
        b.set(M::window(w).source, 1);
        b.set(M::window(w).width, 1920);
        b.set(M::window(w).height, 1080);
    }
    for (int i = 0; i < M::kFadePairs; ++i) {
        b.set(M::fade(i).in, 60);
        b.set(M::fade(i).out, 60);
    }
    return b;
}

std::array<uint8_t, 4096> build() {
    std::array<uint8_t, 4096> t{};
    // Each image offset goes to table index offset minus 766: offset 768 lands at t[2], and offset
    // 4095 lands at t[3329].
    t[0] = t[1] = 0xAA;
    const ParamImage image = factoryImage();
    for (int at = ParamFile::kPersistStart; at < M::kSize; ++at)
        t[at - ParamFile::kImageOffset] = image.data()[at];
    return t;
}

}  // namespace

const std::array<uint8_t, 4096>& factoryParameterFile() {
    // A function-local static is built on the first call and shared afterwards; C++11 makes its
    // initialisation happen once, even across threads.
    static const std::array<uint8_t, 4096> table = build();
    return table;
}
