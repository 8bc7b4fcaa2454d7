/*
 * Tests KelRamPara, the 4096-byte parameter image with its snapshot, persisted and applied copies,
 * its user mode records and the crop and EDID entries inside it. ImageFixture starts each test on
 * a fresh root, and restart reloads everything from the files as after a power cycle.
 * SyncUpdate::para_sync performs the saves, and PersistWritesOnlyWhenTheImageChanged checks that
 * it writes the parameter file only after a change. AtomicFile's fault injector makes chosen write
 * steps fail.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <cstring>
#include <thread>

#include "core/atomic_file.h"
#include "core/factory_table.h"
#include "core/global.h"
#include "core/scaler_request.h"
#include "core/syncupdate.h"
#include "tests/core/image_fixture.h"
#include "tests/support/file_faults.h"

namespace {

namespace M = ImageMap;

// The word at a protocol address, as a PC tool reads it.
uint16_t wordAt(const KelRamPara& k, int address) {
    // The two bytes are read little-endian, so the bytes 0x80 and 0x07 give 1920.
    uint8_t b[2] = {};
    k.readBytes(static_cast<uint32_t>(address), 2, b);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

struct WordCase {
    int offset;
    uint16_t expected;
};

// By protocol address: the factory file and what a PC tool reads are fixed
// formats, whatever the field names say.
TEST(KelRamPara, FirstStartLoadsFactoryValues) {
    ImageFixture f;
    // Each case pairs a protocol address with the factory word a PC tool must read there.
    const WordCase cases[] = {
        {770, 100},   {896, 1920},  {900, 60},    {920, 3840},    {922, 2160},
        {1378, 1920}, {1380, 1080}, {1412, 1920}, {1472, 0x0002}, {1472 + 390, 0x0002},
        {2176, 100},  {2184, 2},    {2190, 64},   {2238, 15},     {2270, 1},
        {2272, 1},    {2280, 1},    {2286, 1920}, {2272 + 26, 0}, {2272 + 26 * 5 + 8, 1},
        {2816, 60},   {2878, 60},   {1376, 0},  // canvas reserved word: cleared at every start
    };
    for (const auto& c : cases) EXPECT_EQ(wordAt(f.image(), c.offset), c.expected) << c.offset;
    // After the first start, the snapshot, the persisted copy and the applied copy are all equal.
    EXPECT_TRUE(f.image().snapshot() == f.image().persisted());
    EXPECT_TRUE(f.image().snapshot() == f.image().applied());
    for (int m = 0; m < 16; ++m) EXPECT_FALSE(f.image().KelUserModeSaved(m));
}

TEST(KelRamPara, StartClearsRunTimeWordsAndLoadsDescriptorBlock) {
    ImageFixture f;
    f.image().set(M::kScreenState, 1);
    f.image().set(M::kModeSaveRequestHigh, 9);
    f.image().set(M::kSpliceMode, 5);
    f.image().set(M::kTestPattern, 3);
    f.image().ram_para_save();
    // para_sync stores the edited image, so the restart below reads these values from the file
    // before start clears them.
    SyncUpdate::pInstance()->para_sync(1);
    KelRamPara& k = f.restart();
    EXPECT_EQ(k.get(M::kScreenState), 0u);
    EXPECT_EQ(k.get(M::kModeSaveRequestHigh), 0u);
    EXPECT_EQ(k.get(M::kSpliceMode), 0u);
    EXPECT_EQ(k.get(M::kTestPattern), 0u);
    const uint8_t head[] = {0x80, 0x1F, 0x07, 0, 0,    0,    0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0, 0xC3, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xFF};
    for (size_t i = 0; i < sizeof head; ++i)
        EXPECT_EQ(k.localReg(37 + static_cast<int>(i)), head[i]) << i;
    EXPECT_EQ(k.localReg(1060), 0xFF);
}

// A reader's snapshot never holds half of an edit made on another thread.
TEST(KelRamPara, SnapshotsSeeEditsWholeOrNotAtAll) {
    ImageFixture f;
    KelRamPara& k = f.image();
    // x and width start equal, so snapshots taken before the writer's first edit are not counted
    // as torn.
    k.set(M::window(0).width, k.get(M::window(0).x));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < 20000; ++i)
            k.edit([&](ParamImage& image) {
                // Both fields get the same value inside one edit, so a snapshot where they differ
                // would hold half of that edit.
                image.set(M::window(0).x, i & 0xFFFF);
                image.set(M::window(0).width, i & 0xFFFF);
            });
        done = true;
    });
    int torn = 0;
    while (!done) {
        const ParamImage s = k.snapshot();
        if (s.get(M::window(0).x) != s.get(M::window(0).width)) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(KelRamPara, ImageWritesAreBoundedByTheImage) {
    ImageFixture f;
    KelRamPara& k = f.image();
    const uint8_t two[] = {0x11, 0x22};
    uint8_t last = 0;
    // KelRamParaDeal returns 0 when it writes and 1 when it refuses; byte 4095 is the last byte of
    // the image.
    EXPECT_EQ(k.KelRamParaDeal(two, 1, 4095), 0);
    EXPECT_TRUE(k.readBytes(4095, 1, &last));
    EXPECT_EQ(last, 0x11);
    // Two bytes from 4095 would end at 4097, so the whole write is refused and byte 4095 still
    // holds 0x11.
    EXPECT_EQ(k.KelRamParaDeal(two + 1, 2, 4095), 1);
    EXPECT_TRUE(k.readBytes(4095, 1, &last));
    EXPECT_EQ(last, 0x11);
    EXPECT_FALSE(k.readBytes(4095, 2, &last));
    // An empty write at 4096 is accepted, while the write at 0xFFFFFFFF is refused even though
    // adding the length would wrap to 1.
    EXPECT_EQ(k.KelRamParaDeal(two, 0, 4096), 0);
    EXPECT_EQ(k.KelRamParaDeal(two, 2, 0xFFFFFFFF), 1);
}

TEST(KelRamPara, UserModeWritesPickModeByAddress) {
    ImageFixture f;
    KelRamPara& k = f.image();
    const uint8_t data[] = {1, 2, 3, 4};
    // Bits 12 and up pick mode 1 to 16, whose record is at index mode minus 1, and the low bits
    // give the offset in it: 0x3005 is mode 3, record 2, offset 5.
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x3005), 0);
    EXPECT_EQ(std::memcmp(k.modeRecord(2).data() + 5, data, 4), 0);
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x0005), 1);   // mode 0
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x11005), 1);  // mode 17
    // 0x10FFE is mode 16 at offset 4094, so four bytes would run past the record's 4096 bytes;
    // 0x10FFC ends exactly at 4096.
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x10FFE), 1);  // runs past mode 16's record
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x10FFC), 0);
}

TEST(KelRamPara, SaveRequestStoresTheModeAndSurvivesRestart) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.set(M::window(0).x, 123);
    // Request 5 saves the layout as user mode 5, which is record 4 and the file custom_mode5.
    k.set(M::kModeSaveRequest, 5);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(k.get(M::kCurrentMode), 5u);
    EXPECT_EQ(k.get(M::kModeSaveRequest), 0u);
    QByteArray file = f.root.readFile("/data/modes/custom_mode5");
    ASSERT_EQ(file.size(), 4096);
    // A stored mode file starts with the 0xAA marker.
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xAA);

    KelRamPara& again = f.restart();
    EXPECT_TRUE(again.KelUserModeSaved(4));
    EXPECT_EQ(again.get(M::kCurrentMode), 0u);  // run-time word, cleared at start
    // The record keeps the mode part of the image from byte 2 on, so window 0's x sits at its
    // image offset minus kModePartStart, plus 2.
    EXPECT_EQ(again.modeRecord(4)[2 + M::window(0).x.offset - M::kModePartStart], 123);
}

TEST(KelRamPara, DamagedModeFilesReadAsEmpty) {
    ImageFixture f;
    QByteArray good(4096, 0);
    // A valid record starts with the two marker bytes and is exactly 4096 bytes long.
    good[0] = good[1] = static_cast<char>(0xAA);
    f.root.writeFile("/data/modes/custom_mode1", good);
    f.root.writeFile("/data/modes/custom_mode2", good.left(4000));           // torn
    f.root.writeFile("/data/modes/custom_mode3", good + QByteArray(10, 0));  // oversized
    KelRamPara& k = f.restart();
    EXPECT_TRUE(k.KelUserModeSaved(0));
    EXPECT_FALSE(k.KelUserModeSaved(1));
    EXPECT_FALSE(k.KelUserModeSaved(2));
    // A record that failed to load reads as 0xFF.
    EXPECT_EQ(k.modeRecord(1)[0], 0xFF);
}

struct IndexCase {
    int start, direction, expected;
};

TEST(KelRamPara, UserModeIndexSearchesAndWraps) {
    ImageFixture f;
    KelRamPara& k = f.image();
    const uint8_t marker[] = {0xAA, 0xAA};
    // Markers go to modes 1 and 4, which are records 0 and 3; the one-byte write to mode 8 leaves
    // record 7 unmarked.
    k.KelModeUserRamParaDeal(marker, 2, 0x1000);
    k.KelModeUserRamParaDeal(marker, 2, 0x4000);
    k.KelModeUserRamParaDeal(marker, 1, 0x8000);  // half a marker is not stored
    // Direction 1 finds the next saved record after start, 0 the previous one and 2 the first at
    // or after start, each wrapping round; e.g. start 4 with direction 2 passes 4 to 15 and wraps
    // to 0. The value 256 answers a start of 16 for directions 0 and 1, a start above 16, a
    // negative start, an unknown direction, and the case where no record is saved.
    const IndexCase cases[] = {
        {3, 1, 0},    {0, 1, 3},    {5, 1, 0},    {3, 0, 0},   {0, 0, 3},
        {2, 0, 0},    {3, 2, 3},    {1, 2, 3},    {4, 2, 0},   {16, 2, 0},
        {17, 2, 256}, {16, 1, 256}, {16, 0, 256}, {5, 7, 256}, {-1, 2, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(k.KelUserModeIndex(c.start, c.direction), c.expected)
            << c.start << " dir " << c.direction;
    const uint8_t empty[] = {0xFF, 0xFF};
    // Writing FF FF over each marker unmarks all sixteen records.
    for (uint32_t m = 1; m <= 16; ++m) k.KelModeUserRamParaDeal(empty, 2, m << 12);
    EXPECT_EQ(k.KelUserModeIndex(0, 1), 256);
}

TEST(KelRamPara, CropBookkeeping) {
    ImageFixture f;
    KelRamPara& k = f.image();
    CROP_PARA crop{{0, 10, 20, 640, 360}};
    k.KelAddNewCrop(2, crop);
    k.KelCropSourceInit();
    k.KelAddNewCrop(2, crop);
    k.KelCropSourceInit();
    // Crop IDs count per source in the order the crops were added: the two crops of source 2 get 1
    // and 2, and ID 3 finds nothing.
    EXPECT_EQ(k.KelGetCropID(2, 1), 1);
    EXPECT_EQ(k.KelGetCropID(2, 2), 2);
    EXPECT_EQ(k.KelGetCropID(2, 3), 0);
    EXPECT_EQ(k.KelGetSourceNum(2, 40), 2);
    EXPECT_EQ(k.get(M::crop(0).word0), 0x8002u);
    EXPECT_EQ(k.get(M::crop(1).word0), 0x8102u);

    CROP_PARA got{};
    int index = -1;
    // Crop ID 2 of source 2 sits at entry index 1, and its fourth field, 640, comes back as
    // para[3].
    k.KelGetCropPara(2, 2, got, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(got.para[3], 640);

    // Window 3 shows the second crop; its source is found through the crop entry.
    k.KelSetImageSource(2, 2, 3);
    EXPECT_EQ(k.get(M::window(3).source), 0x8001u);
    int isCrop = 0, cropIndex = 0;
    // The window's source resolves to 2 through crop entry 1, with isCrop set.
    EXPECT_EQ(KelRamPara::KelGetImageSource(k.snapshot(), 3, isCrop, cropIndex), 2);
    EXPECT_EQ(isCrop, 1);
    EXPECT_EQ(cropIndex, 1);
    // Setting the source raised exactly one scaler request.
    EXPECT_EQ(ScalerRequest::take(), 1);

    k.KelDeleteCrop(2, 1);
    k.KelCropSourceInit();
    k.KelDeleteCrop(2, 1);  // the former second crop is now the first
    k.KelCropSourceInit();
    // After both deletes, source 2 has no crop ID 1 left.
    EXPECT_EQ(k.KelGetCropID(2, 1), 0);
    // The window's crop is gone: re-selecting it falls back to source word 0.
    k.KelSetImageSource(1, 2, 3);
    EXPECT_EQ(k.get(M::window(3).source), 0u);
}

TEST(KelRamPara, CropIdsOfOutOfRangeSourcesAreRefused) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.set(M::crop(0).word0, 0x80FF);  // in use, source 255: outside the bit map
    k.KelCropSourceInit();
    // A crop on source 255 gets no ID, and neither does source -1.
    EXPECT_EQ(k.KelGetCropID(255, 1), 0);
    EXPECT_EQ(k.KelAddCropID(-1), 0);
    CROP_PARA crop{{0, 0, 0, 1, 1}};
    k.KelAddNewCrop(7, crop);
    EXPECT_EQ(k.get(M::crop(1).word0), 0x0002u);
}

TEST(KelRamPara, PersistWritesOnlyWhenTheImageChanged) {
    ImageFixture f;
    KelRamPara& k = f.image();
    int writes = 0;
    // The injector only counts writes of the parameter file and lets every step succeed.
    AtomicFile::setFaultInjector([&](const QString& p, AtomicFile::Step step) {
        if (step == AtomicFile::Step::Write && p.endsWith("ram_device_info")) ++writes;
        return 0;
    });
    SyncUpdate::pInstance()->para_sync(1);
    // Nothing changed, so nothing was written.
    EXPECT_EQ(writes, 0);
    k.set(M::kBrightness, 42);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(k.persistedValue(M::kBrightness), 42u);
    AtomicFile::setFaultInjector(nullptr);
    // restart reads the value from the file, so the value was stored.
    EXPECT_EQ(f.restart().get(M::kBrightness), 42u);
}

TEST(KelRamPara, InterruptedWriteKeepsTheOldFileAndRetries) {
    ImageFixture f;
    KelRamPara& k = f.image();
    QByteArray before = f.root.readFile("/data/ram_device_info");
    k.set(M::kContrast, 77);
    // Every write step fails with EIO during this sync.
    AtomicFile::setFaultInjector([](const QString&, AtomicFile::Step step) {
        return step == AtomicFile::Step::Write ? EIO : 0;
    });
    SyncUpdate::pInstance()->para_sync(1);
    AtomicFile::setFaultInjector(nullptr);
    EXPECT_EQ(f.root.readFile("/data/ram_device_info"), before);
    EXPECT_EQ(k.persistedValue(M::kContrast), 50u);  // not persisted, so not taken as such

    SyncUpdate::pInstance()->para_sync(1);  // the next change notice writes it
    EXPECT_EQ(f.restart().get(M::kContrast), 77u);
}

// A save on a full data folder must leave the parameter file and the user
// mode file as they were, so the next start finds the last saved values.
TEST(KelRamPara, FullDiskKeepsTheSavedFiles) {
    ImageFixture f;
    SmallFileSystem fs(f.root.path("/data"), 64);
    if (!fs.mounted()) GTEST_SKIP() << fs.why().toStdString();
    KelRamPara& k = f.restart();
    k.set(M::kModeSaveRequest, 5);  // store user mode 5
    SyncUpdate::pInstance()->para_sync(1);
    const QByteArray param = f.root.readFile("/data/ram_device_info");
    const QByteArray mode = f.root.readFile("/data/modes/custom_mode5");
    ASSERT_EQ(param.size(), 4096);
    ASSERT_EQ(mode.size(), 4096);
    // From here on the data folder has no room left.
    ASSERT_TRUE(fs.fill());

    k.set(M::kBrightness, 42);
    k.set(M::kModeSaveRequest, 5);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(f.root.readFile("/data/ram_device_info"), param);
    EXPECT_EQ(f.root.readFile("/data/modes/custom_mode5"), mode);
    EXPECT_EQ(k.persistedValue(M::kBrightness), 100u);  // not saved, so not taken as saved
    KelRamPara& again = f.restart();
    EXPECT_EQ(again.get(M::kBrightness), 100u);
    // The mode saved before the fill survives the failed second save.
    EXPECT_TRUE(again.KelUserModeSaved(4));
}

TEST(KelRamPara, ShortParameterFileIsNotLoaded) {
    ImageFixture f;
    f.root.writeFile("/data/ram_device_info", QByteArray(100, char(0xAA)));
    // A KelRamPara built directly, not the fixture's singleton, so only what load takes from the
    // short file is seen: LedWidth and Brightness stay 0, holding neither the file's 0xAA bytes
    // nor the factory values.
    KelRamPara k;
    k.load();
    EXPECT_EQ(k.get(M::kLedWidth), 0u);
    EXPECT_EQ(k.get(M::kBrightness), 0u);
}

TEST(KelRamPara, FactoryResetRestoresFileAndImage) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.set(M::kBrightness, 1);
    // ram_para_save and para_sync store brightness 1 on disk before the reset.
    k.ram_para_save();
    SyncUpdate::pInstance()->para_sync(1);
    k.ram_para_reset();
    EXPECT_EQ(k.get(M::kBrightness), 100u);
    EXPECT_EQ(k.persistedValue(M::kBrightness), 100u);
    QByteArray file = f.root.readFile("/data/ram_device_info");
    // The reset writes the factory table over the stored file.
    EXPECT_EQ(file, QByteArray(reinterpret_cast<const char*>(factoryParameterFile().data()), 4096));
}

TEST(KelRamPara, LanguageChangeIsNoticed) {
    ImageFixture f;
    KelRamPara& k = f.image();
    // The call returns 1 once kLanguage differs and copies the new language to g_language.
    EXPECT_EQ(k.KelLanguageChanged(), 0);
    k.set(M::kLanguage, 2);
    EXPECT_EQ(k.KelLanguageChanged(), 1);
    EXPECT_EQ(g_language, 2);
}

TEST(KelRamPara, EdidTimingPerPort) {
    ImageFixture f;
    KelRamPara& k = f.image();
    // Clears any request left over from start, so the count below comes from this call alone.
    ScalerRequest::take();
    k.KelSetEDIDPara(5, 1280, 720, 50);
    EXPECT_EQ(k.get(M::edidTiming(5).width), 1280u);
    EXPECT_EQ(k.get(M::edidTiming(5).height), 720u);
    EXPECT_EQ(k.get(M::edidTiming(5).refresh), 50u);
    EXPECT_EQ(ScalerRequest::take(), 1);
    const ParamImage before = k.snapshot();
    k.KelSetEDIDPara(6, 1, 1, 1);  // no such port
    EXPECT_TRUE(k.snapshot() == before);
    // A refused port leaves the image as it was and raises no request.
    EXPECT_EQ(ScalerRequest::take(), 0);
}

}  // namespace
