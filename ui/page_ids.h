#pragma once

// The number of each page in g_page_focus: which page is on screen and so
// which one a parameter sync refreshes.
namespace PageId {
enum : int {
    Home = 0,
    Main = 1,
    MachineState = 2,
    InputChoose = 3,
    CustomMode = 4,
    Option = 5,
    OutputSet = 6,
    InputCut = 7,
    EdidSet = 8,
    ImageLayout = 9,
    LinkOption = 10,
    ImageQuality = 11,
    AdvancedOption = 12,
    LedSet = 13,
    NetSet = 14,
    LcdShow = 15,
    TestChart = 16,
    OtherSetup = 17,
    Factory = 18,
    Quality = 19,
    Temperature = 20,
    LinkCom = 21,
    LinkWlan = 22,
    FactoryAge = 23,
    SmartMapping = 24,
    RcvRecovery = 25,
    FirmwareUsbGrade = 26,
    Count = 27,
};
}  // namespace PageId
