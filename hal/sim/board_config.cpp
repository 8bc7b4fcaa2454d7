#include "hal/sim/board_config.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <sstream>

namespace hal::sim {

namespace pt = boost::property_tree;

namespace {
// A key that is there must have the right type (a plain default would hide a typo'd value).
template <class T>
void readKey(const pt::ptree& tree, const char* path, T& value) {
    if (auto child = tree.get_child_optional(path)) value = child->get_value<T>();
}

// The sending card's FPGA and flash: how they behave and fail.
bool readChips(const pt::ptree& root, BoardConfig& config, std::string& error) {
    FpgaBehaviour& f = config.fpga;
    readKey(root, "fpga.silent", f.silent);
    readKey(root, "fpga.video", f.videoPresent);
    readKey(root, "fpga.videoWidth", f.videoWidth);
    readKey(root, "fpga.videoHeight", f.videoHeight);
    readKey(root, "fpga.videoMeasure", f.videoMeasure);
    if (auto version = root.get_child_optional("fpga.version")) {
        int i = 0;
        for (auto& v : *version) {
            if (i < 4) f.version[i++] = v.second.get_value<uint8_t>();
        }
        if (i != 4) {
            error = "fpga.version: four bytes (registers 28..31)";
            return false;
        }
    }
    FlashBehaviour& fl = config.flash;
    readKey(root, "flash.sectorEraseUs", fl.sectorEraseUs);
    readKey(root, "flash.blockEraseUs", fl.blockEraseUs);
    readKey(root, "flash.pageProgramUs", fl.pageProgramUs);
    readKey(root, "flash.busyForever", fl.busyForever);
    readKey(root, "flash.failVerify", fl.failVerify);
    return true;
}
}  // namespace

BoardConfig BoardConfig::builtIn() {
    BoardConfig config;
    const char* names[] = {"HDMI1", "HDMI2", "HDMI3", "HDMI4", "HDMI5", "HDMI6"};
    for (int p = 0; p < 6; ++p) {
        InputConfig in;
        in.port = p;
        in.name = names[p];
        in.signal = p == 0;
        in.width = p < 4 ? 1920 : 3840;
        in.height = p < 4 ? 1080 : 2160;
        in.refresh = 60;
        config.inputs.push_back(in);
    }
    for (int p = 0; p < 4; ++p) config.outputs.push_back({p, p == 0 ? 4 : 0, CardFaults{}});
    config.mtds.push_back({"/dev/mtd8", 8u << 20, 64u << 10, 1});
    config.mtds.push_back({"/dev/mtd10", 8u << 20, 64u << 10, 1});
    return config;
}

bool BoardConfig::fromJson(const std::string& text, BoardConfig& out, std::string& error) {
    BoardConfig config = builtIn();
    try {
        pt::ptree root;
        std::istringstream in(text);
        pt::read_json(in, root);
        if (auto uid = root.get_child_optional("uid")) {
            int i = 0;
            for (auto& v : *uid) {
                if (i < 3) config.uid[i++] = v.second.get_value<uint32_t>();
            }
        }
        if (auto inputs = root.get_child_optional("inputs")) {
            config.inputs.clear();
            for (auto& v : *inputs) {
                InputConfig s;
                s.port = v.second.get<int>("port");
                s.name = v.second.get<std::string>("name", "IN" + std::to_string(s.port + 1));
                s.signal = v.second.get<bool>("signal", false);
                s.width = v.second.get<int>("width", 0);
                s.height = v.second.get<int>("height", 0);
                s.refresh = v.second.get<int>("refresh", 0);
                s.interlaced = v.second.get<bool>("interlaced", false);
                config.inputs.push_back(s);
            }
        }
        if (auto outputs = root.get_child_optional("outputs")) {
            config.outputs.clear();
            for (auto& v : *outputs) {
                OutputConfig o;
                o.port = v.second.get<int>("port");
                o.cards = v.second.get<int>("cards", 0);
                readKey(v.second, "dropEvery", o.faults.dropEvery);
                readKey(v.second, "garbage", o.faults.garbage);
                readKey(v.second, "delayMs", o.faults.delayMs);
                if (o.port < 0 || o.port > 11 || o.cards < 0 || o.cards > 4094) {
                    error = "outputs: port must be 0..11 and cards 0..4094";
                    return false;
                }
                config.outputs.push_back(o);
            }
        }
        if (auto mtds = root.get_child_optional("mtd")) {
            config.mtds.clear();
            for (auto& v : *mtds) {
                MtdConfig m;
                m.device = v.second.get<std::string>("device");
                m.size = v.second.get<uint32_t>("size");
                m.eraseSize = v.second.get<uint32_t>("eraseSize", 64u << 10);
                m.writeSize = v.second.get<uint32_t>("writeSize", 1);
                if (m.eraseSize == 0 || m.writeSize == 0 || m.size % m.eraseSize != 0) {
                    error = "mtd " + m.device + ": size must be a multiple of a non-zero eraseSize";
                    return false;
                }
                config.mtds.push_back(m);
            }
        }
        if (!readChips(root, config, error)) return false;
        config.wifi = root.get<bool>("options.wifi", config.wifi);
        config.lte = root.get<bool>("options.lte", config.lte);
        config.knob = root.get<bool>("options.knob", config.knob);
    } catch (const pt::ptree_error& e) {
        error = e.what();
        return false;
    }
    out = config;
    return true;
}

bool BoardConfig::fromFile(const std::string& path, BoardConfig& out, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return fromJson(ss.str(), out, error);
}

}  // namespace hal::sim
