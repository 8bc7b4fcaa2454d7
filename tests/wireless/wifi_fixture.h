#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <memory>
#include <string>
#include <vector>

#include "core/config_engine.h"
#include "core/global.h"
#include "tests/support/test_root.h"
#include "wireless/r27_wifi_config.h"
#include "wireless/wifi_files.h"

// A WiFi manager on a fresh simulated board, its switch and its replies in
// the test's hands; the thread is not started, the test runs the steps.
class WifiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        delete ConfigEngine::p_config;
        ConfigEngine::p_config = nullptr;
        ConfigEngine::pInstance();
        g_str_wifi_ip = "192.168.22.101";
        R27_WIFI_CONFIG::Hooks hooks;
        hooks.switchedOff = [this] { return off; };
        hooks.send = [this](const QByteArray& reply, const sockaddr_in&) {
            replies.push_back(reply.toStdString());
        };
        wifi = std::make_unique<R27_WIFI_CONFIG>(hooks);
        root.board().clearShellLog();
    }

    std::string ask(const std::string& text) {
        return wifi->answer(QByteArray::fromStdString(text)).toStdString();
    }
    QByteArray hostapd() { return root.readFile(WifiFiles::kHostapdPath); }
    QByteArray udhcpd() { return root.readFile(WifiFiles::kUdhcpdPath); }
    std::vector<std::string> shell() { return root.board().shellLog(); }
    // The shell commands without the "sync"s between them.
    std::vector<std::string> daemonCommands() {
        std::vector<std::string> out;
        for (const std::string& c : shell())
            if (c != "sync") out.push_back(c);
        return out;
    }
    std::string path(const char* absolute) { return root.path(absolute).toStdString(); }

    TestRoot root;
    bool off = false;
    std::vector<std::string> replies;
    std::unique_ptr<R27_WIFI_CONFIG> wifi;
};
