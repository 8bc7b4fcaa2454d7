// The output port page: the link and area of each port, four ports a page.
#include "ui/netset.h"

#include "tests/ui/settings_page_fixture.h"
#include "ui/language.h"

namespace {

class NetSetTest : public SettingsPageTest {
protected:
    // Port p drives the area (100p + 1, 100p + 2, 100p + 3, 100p + 4).
    void SetUp() override {
        SettingsPageTest::SetUp();
        for (int p = 0; p < fpga_manage::kPorts; ++p) {
            int at[4];
            fpga_manage::get_eth_param_addr(p, &at[0], &at[1], &at[2], &at[3]);
            for (int k = 0; k < 4; ++k) {
                const int v = 100 * p + k + 1;
                fpga.MCU_RAM_PARA_func[0][at[k]] = static_cast<uint8_t>(v);
                fpga.MCU_RAM_PARA_func[0][at[k] + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
        fpga.MCU_REG_func[0][128] = 0x22;  // links on ports 2 and 6
    }
    void TearDown() override {
        fpga.MCU_REG_func[0][128] = 0;
        SettingsPageTest::TearDown();
    }
    static QString area(int p) {
        return QString("%1,%2,%3,%4")
            .arg(100 * p + 1)
            .arg(100 * p + 2)
            .arg(100 * p + 3)
            .arg(100 * p + 4);
    }
    // Which shown port buttons have the link image, as a bit mask.
    static int shownLinks(netset* page) {
        const QImage up = QPixmap(Language::plainImage("online_up")).toImage();
        int mask = 0;
        for (int i = 0; i < netset::kShown; ++i) {
            auto* button = page->findChild<QPushButton*>(QString("LED%1Button").arg(i + 1));
            for (QLabel* l : button->findChildren<QLabel*>())
                if (l->pixmap(Qt::ReturnByValue).toImage() == up) mask |= 1 << i;
        }
        return mask;
    }
};

TEST_F(NetSetTest, PortsAreasAndLinksFourAPage) {
    netset* page = openFrom<netset>(PageId::OutputSet, PageId::NetSet);
    ASSERT_NE(page, nullptr);
    struct Step {
        const char* keys;
        int port;
        int first;
        int links;  // shown buttons with a link
    };
    const Step steps[] = {
        {"", 0, 0, 0x2},  {"R", 1, 0, 0x2}, {"RRR", 4, 4, 0x2}, {"R", 5, 4, 0x2},
        {"R", 0, 0, 0x2}, {"L", 5, 4, 0x2}, {"O", 5, 4, 0x2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        keys(s.keys);
        EXPECT_EQ(page->selectedPort(), s.port);
        EXPECT_EQ(page->firstShown(), s.first);
        EXPECT_EQ(page->areaText(), area(s.port));
        EXPECT_EQ(shownLinks(page), s.links);
        EXPECT_EQ(int(g_page_focus), PageId::NetSet);
    }
    // Only two ports on the second page.
    EXPECT_FALSE(page->findChild<QPushButton*>("LED3Button")->isVisibleTo(page));
    keys("B");
    EXPECT_EQ(Pages::open(PageId::NetSet), nullptr);
    EXPECT_EQ(int(g_page_focus), PageId::OutputSet);
}

TEST_F(NetSetTest, ASyncShowsLinksAsTheCardReportsThem) {
    netset* page = openFrom<netset>(PageId::OutputSet, PageId::NetSet);
    fpga.MCU_REG_func[0][128] = 0x09;
    sync(11);
    EXPECT_EQ(shownLinks(page), 0x9);
    // A sending card that is not running reports no link.
    fpga.MCU_REG_func[0][fpga_manage::kRegState] = 0;
    sync(11);
    EXPECT_EQ(shownLinks(page), 0);
}

}  // namespace
