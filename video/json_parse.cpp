/*
 * Keeps the user's alias names for four lists (sources, user modes, windows, crops), both in
 * memory and in a JSON file under "namelist.<key>". Json_analysis loads the file into lists_. It
 * falls back to defaults() when the file is missing, in which case the defaults are also written,
 * and when the file is oversized, too deeply nested or unparsable, in which case the file is left
 * alone. get_json_alias_para reads only the memory copy. set_alias edits a copy, writes the whole
 * file, and adopts the copy only after the write succeeds. One mutex guards lists_; write() takes
 * no lock itself.
 */
#include "video/json_parse.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "common/json_nesting.h"
#include "core/atomic_file.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "video/input_ports.h"

namespace pt = boost::property_tree;

const char* const JsonParse::kKeys[4] = {"source", "usermode", "win", "crop"};

JsonParse* JsonParse::pInstance() {
    static JsonParse instance;
    return &instance;
}

// Each entry's did is its position as text and valid stays "off"; e.g. the usermode list is "User
// Mode 1".."User Mode 3" with did "0".."2". The source list has one entry per InputPorts source.
std::vector<std::vector<ALIAS_PARA>> JsonParse::defaults() {
    std::vector<std::vector<ALIAS_PARA>> lists(4);
    auto add = [&](int list, const std::string& name) {
        ALIAS_PARA a;
        a.did = std::to_string(lists[list].size());
        a.name = name;
        lists[list].push_back(a);
    };
    for (int s = 0; s < InputPorts::kSourceCount; ++s) add(0, InputPorts::sourceName(s));
    for (int i = 1; i <= 3; ++i) add(1, "User Mode " + std::to_string(i));
    for (int i = 1; i <= 2; ++i) add(2, "Window " + std::to_string(i));
    for (int i = 1; i <= 3; ++i) add(3, "Crop " + std::to_string(i));
    return lists;
}

int JsonParse::keyIndex(const std::string& key) const {
    for (int i = 0; i < 4; ++i)
        if (key == kKeys[i]) return i;
    return -1;
}

bool JsonParse::write(const std::vector<std::vector<ALIAS_PARA>>& lists) {
    pt::ptree root;
    for (int i = 0; i < 4; ++i) {
        pt::ptree list;
        for (const auto& a : lists[i]) {
            pt::ptree e;
            e.put("did", a.did);
            e.put("valid", a.valid);
            e.put("name", a.name);
            // Children with empty keys are written by write_json as JSON array elements; valid is
            // written as its string.
            list.push_back({"", e});
        }
        root.add_child(std::string("namelist.") + kKeys[i], list);
    }
    std::ostringstream out;
    pt::write_json(out, root);
    return AtomicFile::write(Paths::map(kPath), QByteArray::fromStdString(out.str()));
}

bool JsonParse::Json_create() {
    bool ok = write(defaults());
    debugPrint(ok ? "\n create Json OK !!!" : "\n open filed !!!");
    return ok;
}

bool JsonParse::Json_analysis() {
    QByteArray text;
    // The limit is one above kMaxFileSize, so the size check below can tell an oversized file from
    // one exactly at the limit.
    if (!AtomicFile::read(Paths::map(kPath), text, kMaxFileSize + 1)) {
        std::lock_guard<std::mutex> lock(mutex_);
        lists_ = defaults();
        Json_create();
        // Returns false even when the default file was just created.
        return false;
    }
    const char* fault = nullptr;
    std::string detail;
    auto lists = defaults();
    if (text.size() > kMaxFileSize) {
        fault = "too large";
    } else if (!jsonNestingWithin(
                   std::string_view(text.constData(), static_cast<size_t>(text.size())))) {
        fault = "unreadable";
        detail = jsonNestingFault();
    } else {
        try {
            pt::ptree root;
            std::istringstream in(text.toStdString());
            pt::read_json(in, root);
            for (int i = 0; i < 4; ++i) {
                auto list = root.get_child_optional(std::string("namelist.") + kKeys[i]);
                // A list absent from the file keeps its defaults; a list that is present replaces
                // them entirely, even when it is empty.
                if (!list) continue;
                lists[i].clear();
                for (const auto& item : *list) {
                    ALIAS_PARA a;
                    // A missing did becomes the entry's position, a missing valid "off" and a
                    // missing name empty.
                    a.did = item.second.get<std::string>("did", std::to_string(lists[i].size()));
                    a.valid = item.second.get<std::string>("valid", "off");
                    a.name = item.second.get<std::string>("name", "");
                    lists[i].push_back(a);
                }
            }
        } catch (const pt::ptree_error& e) {
            fault = "unreadable";
            detail = e.what();
            debugPrint("json error: %s", e.what());
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // On any fault, everything parsed is dropped, so part of a file is never mixed with the
    // defaults.
    if (fault) {
        writeLogMsg(2, QString("alias names %1 %2 %3: defaults in use, file kept")
                           .arg(kPath, fault, QString::fromStdString(detail)));
        lists_ = defaults();
        return false;
    }
    lists_ = lists;
    return true;
}

int JsonParse::get_json_alias_para(ALIAS_PARA* out, const std::string& key, int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int k = keyIndex(key);
    // Returns 1 for a null out, an unknown key or an index outside the loaded list.
    if (!out || k < 0 || index < 0 || index >= static_cast<int>(lists_[k].size())) return 1;
    *out = lists_[k][index];
    return 0;
}

bool JsonParse::set_alias(const std::string& key, int index, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    int k = keyIndex(key);
    if (k < 0 || index < 0) return false;
    // Edits a copy so that a failed write leaves the memory state unchanged.
    auto lists = lists_;
    auto& list = lists[k];
    // An index equal to the size appends a new entry with did = index; e.g. a three-entry crop
    // list accepts 3 and refuses 4.
    if (index > static_cast<int>(list.size())) return false;  // one past the end may be added
    if (index == static_cast<int>(list.size())) {
        ALIAS_PARA a;
        a.did = std::to_string(index);
        list.push_back(a);
    }
    auto factory = defaults()[k];
    // Clearing a name restores the default name at that position, or an empty name past the
    // defaults, and marks the entry "off".
    std::string fallback = size_t(index) < factory.size() ? factory[index].name : std::string();
    list[index].name = name.empty() ? fallback : name;
    list[index].valid = name.empty() ? "off" : "on";
    if (!write(lists)) {
        writeLogMsg(1, QString("cannot write %1").arg(kPath));
        return false;
    }
    lists_ = lists;
    return true;
}
