// The machine state page: what it shows (serial number, versions, inputs,
// output links), following a change of the links, and its keys.
#include "ui/machinestate.h"

#include "core/net_identity.h"
#include "ledout/fpga_manage.h"
#include "tests/ui/input_page_fixture.h"
#include "ui/language.h"

namespace {

class MachineStateTest : public InputPageTest {
protected:
    void SetUp() override {
        InputPageTest::SetUp();
        registerMachineStatePage();
        Pages::registerFactory(PageId::Main, [](QWidget* parent) -> QWidget* {
            return new StandInPage(PageId::Main, parent);
        });
        fpga.resetState();
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        const uint8_t version[] = {0x05, 0x13, 0x12, 0x24};
        for (int i = 0; i < 4; ++i) fpga.MCU_REG_func[0][28 + i] = version[i];
        NetIdentity::setBarcode("SN-0042");
    }
    void TearDown() override {
        fpga.resetState();
        NetIdentity::setBarcode("");
        InputPageTest::TearDown();
    }
    MachineState* open() {
        EXPECT_TRUE(showPage(PageId::MachineState, nullptr));
        return qobject_cast<MachineState*>(Pages::open(PageId::MachineState));
    }
    QString text(QWidget* page, const char* name) {
        auto* l = page->findChild<QLabel*>(name);
        return l ? l->text() : QString("<no %1>").arg(name);
    }
    // Which output ports show the link image, as a bit mask.
    int shownLinks(QWidget* page) {
        const QImage online = QPixmap(Language::plainImage("online")).toImage();
        int mask = 0, p = 0;
        for (QLabel* l : page->findChildren<QLabel*>("port_state")) {
            if (l->pixmap(Qt::ReturnByValue).toImage() == online) mask |= 1 << p;
            ++p;
        }
        return mask;
    }
    fpga_manage& fpga = *fpga_manage::pInstance();
};

TEST_F(MachineStateTest, ShowsIdentityVersionsAndLinks) {
    fpga.MCU_REG_func[0][128] = 0x05;  // outputs 1 and 3
    MachineState* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(page, "label_sn"), "SN: SN-0042");
    EXPECT_EQ(text(page, "label_mcu"), "MCU: 11.00");
    EXPECT_EQ(text(page, "label_fpga"), "FPGA: 05.13.12.2024");
    EXPECT_EQ(text(page, "label_software"), "Software: 11.02.00  2024.07.28");
    EXPECT_EQ(shownLinks(page), 0x05);

    // The links are read again only when the sync says they changed.
    fpga.MCU_REG_func[0][128] = 0x22;
    page->syncUpdate(0);
    EXPECT_EQ(shownLinks(page), 0x05);
    page->syncUpdate(MachineState::kPortStateChanged);
    EXPECT_EQ(shownLinks(page), 0x22);

    // A sending card that is not running shows no link at all.
    fpga.MCU_REG_func[0][fpga_manage::kRegState] = 0;
    page->syncUpdate(MachineState::kPortStateChanged);
    EXPECT_EQ(shownLinks(page), 0);
}

TEST_F(MachineStateTest, NoSerialNumberNoLine) {
    NetIdentity::setBarcode("");
    MachineState* page = open();
    EXPECT_EQ(text(page, "label_sn"), "");
}

TEST_F(MachineStateTest, LanguageAndKeys) {
    MachineState* page = open();
    g_language = 0;
    page->language_changed();
    EXPECT_EQ(text(page, "label_title"), QString::fromUtf8("设备信息"));
    EXPECT_TRUE(text(page, "label_software").startsWith(QString::fromUtf8("软件")));

    // OK, Left and Right change nothing; Back returns to the main window.
    for (int key : {PanelKey::Ok, PanelKey::Left, PanelKey::Right}) {
        press(key);
        EXPECT_EQ(Pages::open(PageId::MachineState), page);
        EXPECT_EQ(int(g_page_focus), PageId::MachineState);
    }
    press(PanelKey::Back);
    EXPECT_EQ(Pages::open(PageId::MachineState), nullptr);
    EXPECT_EQ(int(g_page_focus), PageId::Main);
}

}  // namespace
