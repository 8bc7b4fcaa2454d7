// Kernel device events as the USB watcher reads them, and the codes the
// panel gets for each.
#include "transport/usb_event.h"

#include <gtest/gtest.h>

#include "hal/sim/usb_stick.h"

namespace {

// The kernel's form: the summary line, then KEY=VALUE entries, each ended by a NUL.
std::string event(const std::string& summary, const std::string& subsystem = "block") {
    // For "add@/x" this builds "add@/x\0ACTION=add\0DEVPATH=/x\0SUBSYSTEM=block\0SEQNUM=1042\0":
    // the action is the part before '@' and the path is the part after it.
    std::string text = summary;
    for (const std::string& key : {std::string("ACTION=") + summary.substr(0, summary.find('@')),
                                   "DEVPATH=" + summary.substr(summary.find('@') + 1),
                                   "SUBSYSTEM=" + subsystem, std::string("SEQNUM=1042")}) {
        text += '\0';
        text += key;
    }
    return text + '\0';
}

// The stick's disk: the path ends in block/sda, so "/sda1" under it is the stick's first
// partition.
const std::string kDisk =
    "/devices/platform/soc/usb0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";

TEST(UsbEvent, CodesOfEachEvent) {
    // A stick ready for use gives 102 followed by the plain added code 100.
    const std::vector<int> none, added{100}, removed{101}, stickReady{102, 100};
    struct Case {
        const char* name;
        std::string text;
        bool driverLoaded;
        // The cases show that stickReady needs an add of a one-digit sda partition directly under
        // a block component in the summary line, with the driver loaded. Other adds give only
        // added, other removes give removed, other actions give nothing, and malformed or
        // oversized text gives nothing.
        std::vector<int> codes;
    } cases[] = {
        {"stick's partition", event("add@" + kDisk + "/sda1"), true, stickReady},
        {"partition 9", event("add@" + kDisk + "/sda9"), true, stickReady},
        {"partition without the storage driver", event("add@" + kDisk + "/sda1"), false, added},
        {"the stick's disk itself", event("add@" + kDisk), true, added},
        {"partition 10 is not one digit", event("add@" + kDisk + "/sda10"), true, added},
        {"second disk", event("add@/devices/x/block/sdb/sdb1"), true, added},
        {"sda1 not under block", event("add@/devices/x/sda/sda1"), true, added},
        {"block after the partition", event("add@/devices/x/sda1/block"), true, added},
        {"summary line alone", "add@/devices/x/block/sda/sda1", true, stickReady},
        {"the partition name only in a later entry",
         "add@/devices/x/block/sda\0DEVNAME=/block/sda/sda1" + std::string(1, '\0'), true, added},
        {"keyboard plugged",
         event("add@/devices/platform/soc/usb0/usb1/1-2/1-2:1.0/0003:1234:5678.0001/input/input3",
               "input"),
         true, added},
        {"keyboard pulled", event("remove@/devices/platform/soc/usb0/usb1/1-2", "usb"), true,
         removed},
        {"stick's partition pulled", event("remove@" + kDisk + "/sda1"), true, removed},
        {"change", event("change@" + kDisk), true, none},
        {"bind", event("bind@/devices/platform/soc/usb0/usb1/1-1", "usb"), true, none},
        {"action without @", "add/devices/x/block/sda/sda1", true, none},
        {"no @ at all", "hello world", true, none},
        {"@ but no path", "add@", true, none},
        {"path not from the root", "add@devices/x/block/sda/sda1", true, none},
        {"empty", "", true, none},
        {"NUL first", std::string(1, '\0') + "add@/devices/x", true, none},
        {"binary junk", std::string("\xff\0\x01@/\xfe/block/sda1", 17), true, none},
        {"longer than the kernel sends", "add@" + kDisk + "/sda1" + std::string(5000, 'x'), true,
         none},
        {"a long one the kernel could send",
         "add@/devices/" + std::string(3000, 'y') + "/block/sda/sda1", true, stickReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // The callback counts how often the code asks whether the driver is loaded.
        const std::vector<int> codes = usbEventCodes(c.text, [&] {
            ++asked;
            return c.driverLoaded;
        });
        EXPECT_EQ(codes, c.codes);
        // The driver is looked for only when a partition of the stick's disk came.
        EXPECT_LE(asked, 1);
    }
    // With no callback, the stick's partition is treated as if no driver were loaded: added only.
    EXPECT_EQ(usbEventCodes(event("add@" + kDisk + "/sda1"), nullptr), added);
}

// The simulated stick raises what a real one does: plugging gives the panel
// one stick-ready code among the added ones, pulling only removals.
TEST(UsbEvent, TheSimulatedStickReadsAsARealOne) {
    using hal::sim::UsbStick;
    // The sequence is passed in and advanced, one number per event text.
    unsigned sequence = 7;
    std::vector<int> plugged, pulled;
    for (const std::string& e : UsbStick::eventTexts(UsbStick::Action::Plug, sequence))
        for (int code : usbEventCodes(e, [] { return true; })) plugged.push_back(code);
    for (const std::string& e : UsbStick::eventTexts(UsbStick::Action::Pull, sequence))
        for (int code : usbEventCodes(e, [] { return true; })) pulled.push_back(code);
    // Plugging yields three events, the third of which gives 102 and 100 together. Pulling yields
    // three removals.
    EXPECT_EQ(plugged, (std::vector<int>{100, 100, 102, 100}));
    EXPECT_EQ(pulled, (std::vector<int>{101, 101, 101}));
    // Six events starting at 7 leave the sequence at 13.
    EXPECT_EQ(sequence, 13u);
}

}  // namespace
