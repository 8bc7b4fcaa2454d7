#pragma once
#include <QString>
#include <mutex>
#include <string>
#include <vector>

// One user-given name of "/data/configs/alias.json".
struct ALIAS_PARA {
    std::string did;            // the index, as text
    std::string valid = "off";  // "off": the user has not named it
    std::string name;
};

// The names the user gives sources, user modes, windows and crops. A
// missing file is created with the defaults; a malformed or oversized one is
// left alone (defaults in use, a log line) until the user names something.
class JsonParse {
public:
    static constexpr const char* kPath = "/data/configs/alias.json";
    static constexpr qint64 kMaxFileSize = 256 * 1024;
    static const char* const kKeys[4];  // "source", "usermode", "win", "crop"

    static JsonParse* pInstance();

    // Writes the default file; true when written.
    bool Json_create();
    // Reads the file into memory; true when it was read as it is.
    bool Json_analysis();
    // Entry `index` of list `key`; 0 found, 1 no such entry.
    int get_json_alias_para(ALIAS_PARA* out, const std::string& key, int index) const;
    // The user names an entry (empty name: back to unnamed); the file is
    // written whole. false for an unknown list or index, or a failed write.
    bool set_alias(const std::string& key, int index, const std::string& name);

    static std::vector<std::vector<ALIAS_PARA>> defaults();

private:
    int keyIndex(const std::string& key) const;
    bool write(const std::vector<std::vector<ALIAS_PARA>>& lists);
    mutable std::mutex mutex_;
    std::vector<std::vector<ALIAS_PARA>> lists_ = defaults();
};
