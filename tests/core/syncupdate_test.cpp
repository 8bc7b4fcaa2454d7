/*
 * Drives SyncUpdate::pInstance()->para_sync over the image that an ImageFixture sets up, then
 * checks what it leaves behind: calls to the installed page refresher, g_language, the mode
 * records and menu files under /data/modes, and the save request. The singleton and g_page_focus
 * outlive each test, so a test that changes them puts them back before its asserts.
 */
#include "core/syncupdate.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/global.h"
#include "tests/core/image_fixture.h"

namespace {

TEST(SyncUpdate, RefreshesThePageOnScreen) {
    ImageFixture f;
    std::vector<std::pair<int, int>> calls;
    SyncUpdate::pInstance()->setPageRefresher(
        [&](int page, int code) { calls.emplace_back(page, code); });
    g_page_focus = 7;
    SyncUpdate::pInstance()->para_sync(3);
    g_page_focus = 21;  // a page without a refresh: only the language is followed
    f.image().set(ImageMap::kLanguage, 1);
    SyncUpdate::pInstance()->para_sync(1);
    g_page_focus = 0;
    // Removed because the refresher captures the local `calls` by reference, and the singleton
    // would keep it after this test returns.
    SyncUpdate::pInstance()->setPageRefresher(nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(7, 3));
    EXPECT_EQ(g_language, 1);
}

TEST(SyncUpdate, ReconcileRewritesHalfMarkedModesAndDeletesTheRest) {
    ImageFixture f;
    KelRamPara& k = f.image();
    // Mode 1, as a PC tool uploaded it: one marker byte 0xAA, none 0xFF and
    // its own layout -> rewritten whole, with that layout, not the live one.
    const uint8_t halfMarked[] = {0xAA, 0x00};
    k.KelModeUserRamParaDeal(halfMarked, 2, 0x1000);
    // Mode 1's record is written from 0x1000 with its two marker bytes first, so a field lies 2 +
    // (its image offset − kModePartStart) bytes into it.
    const int xInRecord = 2 + ImageMap::window(0).x.offset - ImageMap::kModePartStart;
    // 0x1234 in little-endian order, read back byte by byte below.
    const uint8_t x[] = {0x34, 0x12};
    k.KelModeUserRamParaDeal(x, 2, 0x1000 + static_cast<uint32_t>(xInRecord));
    // Mode 2: stored with a custom menu -> both files deleted.
    f.root.writeFile("/data/modes/custom_mode2", QByteArray(4096, 0));
    f.root.writeFile("/data/modes/MO02.json", "{}");
    const uint8_t withFF[] = {0xAA, 0xFF};
    k.KelModeUserRamParaDeal(withFF, 2, 0x2000);
    const uint8_t menuOn[] = {1, 0};
    k.KelModeUserRamParaDeal(menuOn, 2,
                             0x2000 + 2 + ImageMap::kOsdEnable.offset - ImageMap::kModePartStart);
    // No save is requested, so the files checked below come from reconciling the stored modes.
    k.set(ImageMap::kModeSaveRequest, 0);
    SyncUpdate::pInstance()->para_sync(2);

    QByteArray mode1 = f.root.readFile("/data/modes/custom_mode1");
    ASSERT_EQ(mode1.size(), 4096);
    EXPECT_EQ(static_cast<uint8_t>(mode1[0]), 0xAA);
    EXPECT_EQ(static_cast<uint8_t>(mode1[1]), 0xAA);
    EXPECT_EQ(static_cast<uint8_t>(mode1[xInRecord]), 0x34);
    EXPECT_EQ(static_cast<uint8_t>(mode1[xInRecord + 1]), 0x12);
    EXPECT_FALSE(QFile::exists(f.root.path("/data/modes/custom_mode2")));
    EXPECT_FALSE(QFile::exists(f.root.path("/data/modes/MO02.json")));
    EXPECT_EQ(k.modeRecord(1)[0], 0xFF);
}

TEST(SyncUpdate, ModeMenuFileIsNamedInHex) {
    EXPECT_TRUE(KelRamPara::modeMenuPath(0).endsWith("/data/modes/MO01.json"));
    // The name holds index + 1 in lowercase hex: 9 gives 0a and 15 gives 10.
    EXPECT_TRUE(KelRamPara::modeMenuPath(9).endsWith("/data/modes/MO0a.json"));
    EXPECT_TRUE(KelRamPara::modeMenuPath(15).endsWith("/data/modes/MO10.json"));
}

TEST(SyncUpdate, SaveWithMenuCopiesTheMenuFile) {
    ImageFixture f;
    f.root.writeFile("/data/configs/omenu.json", "{\"menu\":1}");
    f.image().set(ImageMap::kOsdEnable, 1);
    // A request of 10 lands in MO0a.json, the name that modeMenuPath(9) gives, so requests count
    // modes from 1.
    f.image().set(ImageMap::kModeSaveRequest, 10);
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_EQ(f.root.readFile("/data/modes/MO0a.json"), "{\"menu\":1}");
}

TEST(SyncUpdate, SaveRequestBeyondSixteenIsDropped) {
    ImageFixture f;
    f.image().set(ImageMap::kModeSaveRequest, 40);
    SyncUpdate::pInstance()->para_sync(1);
    // A request above 16 is cleared without switching the current mode.
    EXPECT_EQ(f.image().get(ImageMap::kModeSaveRequest), 0u);
    EXPECT_EQ(f.image().get(ImageMap::kCurrentMode), 0u);
}

}  // namespace
