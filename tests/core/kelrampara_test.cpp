#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "core/atomic_file.h"
#include "core/factory_table.h"
#include "core/global.h"
#include "core/scaler_request.h"
#include "core/syncupdate.h"
#include "tests/core/image_fixture.h"
#include "tests/support/file_faults.h"

namespace {

struct WordCase {
    int offset;
    uint16_t expected;
};

TEST(KelRamPara, FirstStartLoadsFactoryValues) {
    ImageFixture f;
    const WordCase cases[] = {
        {770, 100},   {896, 1920},  {900, 60},    {920, 3840},    {922, 2160},
        {1378, 1920}, {1380, 1080}, {1412, 1920}, {1472, 0x0002}, {1472 + 390, 0x0002},
        {2176, 100},  {2184, 2},    {2190, 64},   {2238, 15},     {2270, 1},
        {2272, 1},    {2280, 1},    {2286, 1920}, {2272 + 26, 0}, {2272 + 26 * 5 + 8, 1},
        {2816, 60},   {2878, 60},   {1376, 0},  // canvas reserved word: cleared at every start
    };
    for (const auto& c : cases) EXPECT_EQ(f.image().word(c.offset), c.expected) << c.offset;
    EXPECT_EQ(std::memcmp(f.image().ram_para, f.image().ram_para_shadow, 4096), 0);
    for (int m = 0; m < 16; ++m) EXPECT_FALSE(f.image().KelUserModeSaved(m));
}

TEST(KelRamPara, StartClearsRunTimeWordsAndLoadsDescriptorBlock) {
    ImageFixture f;
    f.image().setWord(2116, 1);
    f.image().ram_para[869] = 9;
    f.image().setWord(1376, 5);
    f.image().ram_para_save();
    SyncUpdate::pInstance()->para_sync(1);
    KelRamPara& k = f.restart();
    EXPECT_EQ(k.word(2116), 0);
    EXPECT_EQ(k.ram_para[869], 0);
    EXPECT_EQ(k.word(1376), 0);
    const uint8_t head[] = {0x80, 0x1F, 0x07, 0, 0,    0,    0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0, 0xC3, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xFF};
    EXPECT_EQ(std::memcmp(k.local_reg + 37, head, sizeof head), 0);
    EXPECT_EQ(k.local_reg[1060], 0xFF);
}

TEST(KelRamPara, ImageWritesAreBoundedByTheImage) {
    ImageFixture f;
    KelRamPara& k = f.image();
    const uint8_t two[] = {0x11, 0x22};
    EXPECT_EQ(k.KelRamParaDeal(two, 1, 4095), 0);
    EXPECT_EQ(k.ram_para[4095], 0x11);
    EXPECT_EQ(k.KelRamParaDeal(two + 1, 2, 4095), 1);
    EXPECT_EQ(k.ram_para[4095], 0x11);
    EXPECT_EQ(k.KelRamParaDeal(two, 0, 4096), 0);
    EXPECT_EQ(k.KelRamParaDeal(two, 2, 0xFFFFFFFF), 1);
}

TEST(KelRamPara, UserModeWritesPickModeByAddress) {
    ImageFixture f;
    KelRamPara& k = f.image();
    const uint8_t data[] = {1, 2, 3, 4};
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x3005), 0);
    EXPECT_EQ(std::memcmp(k.ram_user_mode[2] + 5, data, 4), 0);
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x0005), 1);   // mode 0
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x11005), 1);  // mode 17
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x10FFE), 1);  // runs past mode 16's record
    EXPECT_EQ(k.KelModeUserRamParaDeal(data, 4, 0x10FFC), 0);
}

TEST(KelRamPara, SaveRequestStoresTheModeAndSurvivesRestart) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.setWord(2272 + 10, 123);  // window 0 x
    k.setWord(KelRamPara::kModeSaveRequest, 5);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(k.word(KelRamPara::kCurrentMode), 5);
    EXPECT_EQ(k.word(KelRamPara::kModeSaveRequest), 0);
    QByteArray file = f.root.readFile("/data/modes/custom_mode5");
    ASSERT_EQ(file.size(), 4096);
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xAA);

    KelRamPara& again = f.restart();
    EXPECT_TRUE(again.KelUserModeSaved(4));
    EXPECT_EQ(again.word(KelRamPara::kCurrentMode), 0);  // run-time word, cleared at start
    EXPECT_EQ(again.ram_user_mode[4][2 + 2272 + 10 - 896], 123);
}

TEST(KelRamPara, DamagedModeFilesReadAsEmpty) {
    ImageFixture f;
    QByteArray good(4096, 0);
    good[0] = good[1] = static_cast<char>(0xAA);
    f.root.writeFile("/data/modes/custom_mode1", good);
    f.root.writeFile("/data/modes/custom_mode2", good.left(4000));           // torn
    f.root.writeFile("/data/modes/custom_mode3", good + QByteArray(10, 0));  // oversized
    KelRamPara& k = f.restart();
    EXPECT_TRUE(k.KelUserModeSaved(0));
    EXPECT_FALSE(k.KelUserModeSaved(1));
    EXPECT_FALSE(k.KelUserModeSaved(2));
    EXPECT_EQ(k.ram_user_mode[1][0], 0xFF);
}

struct IndexCase {
    int start, direction, expected;
};

TEST(KelRamPara, UserModeIndexSearchesAndWraps) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.ram_user_mode[0][0] = k.ram_user_mode[0][1] = 0xAA;
    k.ram_user_mode[3][0] = k.ram_user_mode[3][1] = 0xAA;
    k.ram_user_mode[7][0] = 0xAA;  // half a marker is not stored
    const IndexCase cases[] = {
        {3, 1, 0},    {0, 1, 3},    {5, 1, 0},    {3, 0, 0},   {0, 0, 3},
        {2, 0, 0},    {3, 2, 3},    {1, 2, 3},    {4, 2, 0},   {16, 2, 0},
        {17, 2, 256}, {16, 1, 256}, {16, 0, 256}, {5, 7, 256}, {-1, 2, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(k.KelUserModeIndex(c.start, c.direction), c.expected)
            << c.start << " dir " << c.direction;
    std::memset(k.ram_user_mode, 0xFF, sizeof k.ram_user_mode);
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
    EXPECT_EQ(k.KelGetCropID(2, 1), 1);
    EXPECT_EQ(k.KelGetCropID(2, 2), 2);
    EXPECT_EQ(k.KelGetCropID(2, 3), 0);
    EXPECT_EQ(k.KelGetSourceNum(2, 40), 2);
    EXPECT_EQ(k.word(1472), 0x8002);
    EXPECT_EQ(k.word(1482), 0x8102);

    CROP_PARA got{};
    int index = -1;
    k.KelGetCropPara(2, 2, got, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(got.para[3], 640);

    // Window 3 shows the second crop; its source is found through the crop entry.
    k.KelSetImageSource(2, 2, 3);
    EXPECT_EQ(k.word(2272 + 26 * 3 + 8), 0x8001);
    int isCrop = 0, cropIndex = 0;
    EXPECT_EQ(KelRamPara::KelGetImageSource(k.ram_para, 3, isCrop, cropIndex, 0), 2);
    EXPECT_EQ(isCrop, 1);
    EXPECT_EQ(cropIndex, 1);
    EXPECT_EQ(ScalerRequest::take(), 1);

    k.KelDeleteCrop(2, 1);
    k.KelCropSourceInit();
    k.KelDeleteCrop(2, 1);  // the former second crop is now the first
    k.KelCropSourceInit();
    EXPECT_EQ(k.KelGetCropID(2, 1), 0);
    // The window's crop is gone: re-selecting it falls back to source word 0.
    k.KelSetImageSource(1, 2, 3);
    EXPECT_EQ(k.word(2272 + 26 * 3 + 8), 0);
}

TEST(KelRamPara, CropIdsOfOutOfRangeSourcesAreRefused) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.setWord(1472, 0x80FF);  // in use, source 255: outside the bit map
    k.KelCropSourceInit();
    EXPECT_EQ(k.KelGetCropID(255, 1), 0);
    EXPECT_EQ(k.KelAddCropID(-1), 0);
    CROP_PARA crop{{0, 0, 0, 1, 1}};
    k.KelAddNewCrop(7, crop);
    EXPECT_EQ(k.word(1482), 0x0002);
}

TEST(KelRamPara, PersistWritesOnlyWhenTheImageChanged) {
    ImageFixture f;
    KelRamPara& k = f.image();
    int writes = 0;
    AtomicFile::setFaultInjector([&](const QString& p, AtomicFile::Step step) {
        if (step == AtomicFile::Step::Write && p.endsWith("ram_device_info")) ++writes;
        return 0;
    });
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(writes, 0);
    k.setWord(2176, 42);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(k.shadowWord(2176), 42);
    AtomicFile::setFaultInjector(nullptr);
    EXPECT_EQ(f.restart().word(2176), 42);
}

TEST(KelRamPara, InterruptedWriteKeepsTheOldFileAndRetries) {
    ImageFixture f;
    KelRamPara& k = f.image();
    QByteArray before = f.root.readFile("/data/ram_device_info");
    k.setWord(2178, 77);
    AtomicFile::setFaultInjector([](const QString&, AtomicFile::Step step) {
        return step == AtomicFile::Step::Write ? EIO : 0;
    });
    SyncUpdate::pInstance()->para_sync(1);
    AtomicFile::setFaultInjector(nullptr);
    EXPECT_EQ(f.root.readFile("/data/ram_device_info"), before);
    EXPECT_EQ(k.shadowWord(2178), 50);  // not persisted, so not taken into the shadow

    SyncUpdate::pInstance()->para_sync(1);  // the next change notice writes it
    EXPECT_EQ(f.restart().word(2178), 77);
}

// A save on a full data folder must leave the parameter file and the user
// mode file as they were, so the next start finds the last saved values.
TEST(KelRamPara, FullDiskKeepsTheSavedFiles) {
    ImageFixture f;
    SmallFileSystem fs(f.root.path("/data"), 64);
    if (!fs.mounted()) GTEST_SKIP() << fs.why().toStdString();
    KelRamPara& k = f.restart();
    k.setWord(868, 5);  // store user mode 5
    SyncUpdate::pInstance()->para_sync(1);
    const QByteArray param = f.root.readFile("/data/ram_device_info");
    const QByteArray mode = f.root.readFile("/data/modes/custom_mode5");
    ASSERT_EQ(param.size(), 4096);
    ASSERT_EQ(mode.size(), 4096);
    ASSERT_TRUE(fs.fill());

    k.setWord(2176, 42);
    k.setWord(868, 5);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(f.root.readFile("/data/ram_device_info"), param);
    EXPECT_EQ(f.root.readFile("/data/modes/custom_mode5"), mode);
    EXPECT_EQ(k.shadowWord(2176), 100);  // not saved, so not taken as saved
    KelRamPara& again = f.restart();
    EXPECT_EQ(again.word(2176), 100);
    EXPECT_TRUE(again.KelUserModeSaved(4));
}

TEST(KelRamPara, ShortParameterFileIsNotLoaded) {
    ImageFixture f;
    f.root.writeFile("/data/ram_device_info", QByteArray(100, char(0xAA)));
    KelRamPara k;
    k.load();
    EXPECT_EQ(k.word(1378), 0);
    EXPECT_EQ(k.word(2176), 0);
}

TEST(KelRamPara, FactoryResetRestoresFileAndImage) {
    ImageFixture f;
    KelRamPara& k = f.image();
    k.setWord(2176, 1);
    k.ram_para_save();
    SyncUpdate::pInstance()->para_sync(1);
    k.ram_para_reset();
    EXPECT_EQ(k.word(2176), 100);
    EXPECT_EQ(k.shadowWord(2176), 100);
    QByteArray file = f.root.readFile("/data/ram_device_info");
    EXPECT_EQ(file, QByteArray(reinterpret_cast<const char*>(factoryParameterFile().data()), 4096));
}

TEST(KelRamPara, LanguageChangeIsNoticed) {
    ImageFixture f;
    KelRamPara& k = f.image();
    EXPECT_EQ(k.KelLanguageChanged(), 0);
    k.ram_para[768] = 2;
    EXPECT_EQ(k.KelLanguageChanged(), 1);
    EXPECT_EQ(g_language, 2);
}

TEST(KelRamPara, EdidTimingPerPort) {
    ImageFixture f;
    KelRamPara& k = f.image();
    ScalerRequest::take();
    k.KelSetEDIDPara(5, 1280, 720, 50);
    EXPECT_EQ(k.word(926), 1280);
    EXPECT_EQ(k.word(928), 720);
    EXPECT_EQ(k.word(930), 50);
    EXPECT_EQ(ScalerRequest::take(), 1);
    k.KelSetEDIDPara(6, 1, 1, 1);  // no such port
    EXPECT_EQ(k.word(932), f.image().word(932));
    EXPECT_EQ(ScalerRequest::take(), 0);
}

}  // namespace
