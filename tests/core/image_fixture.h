#pragma once
#include "core/config_engine.h"
#include "core/kelrampara.h"
#include "tests/support/test_root.h"

// A device on a fresh root: settings and parameter file created as at first
// start, and a freshly loaded parameter image published as the singleton.
class ImageFixture {
public:
    ImageFixture() { restart(); }
    // As after a power cycle: everything is read again from the files.
    KelRamPara& restart() {
        delete ConfigEngine::p_config;
        ConfigEngine::p_config = nullptr;
        ConfigEngine::pInstance();
        delete KelRamPara::p_kelrampara_config;
        KelRamPara::p_kelrampara_config = nullptr;
        return *KelRamPara::pInstance();
    }
    KelRamPara& image() { return *KelRamPara::pInstance(); }
    TestRoot root;
};
