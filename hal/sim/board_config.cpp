/*
 * Builds the simulated board's description from JSON. parse checks the nesting depth and then the
 * syntax with Qt's parser. readObject walks each object against a table of Keys whose Reader
 * closures write straight into a BoardConfig copy that starts from builtIn(). The Readers for
 * numbers, flags, text, fixed-size number lists, entry lists and nested objects compose, and each
 * passes down a dotted path such as "outputs[2].cards", so the first fault is reported with its
 * place. The result is copied out only when all the text was accepted, so on an error the caller's
 * config is left as it was.
 */
#include "hal/sim/board_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <functional>

#include "common/json_nesting.h"
#include "common/regular_file.h"

namespace hal::sim {

namespace {

// The 1 MiB cap on a description file.
constexpr size_t kMaxFileSize = 1 << 20;

// Reads one JSON value into its place; on a fault names it in `error`.
using Reader = std::function<bool(const QJsonValue&, const std::string& at, std::string& error)>;

// One allowed key of an object: its JSON name, the Reader that stores its value, and whether
// readObject reports it as missing when absent.
struct Key {
    const char* name;
    Reader read;
    bool required = false;
};

// A short wording of the value actually found, for messages. Text is cut to 20 characters, and a
// 3-element array gives "a list of 3".
std::string describe(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return "text \"" + v.toString().left(20).toStdString() + "\"";
        case QJsonValue::Double:
            return QString::number(v.toDouble()).toStdString();
        case QJsonValue::Bool:
            return v.toBool() ? "true" : "false";
        case QJsonValue::Array:
            return "a list of " + std::to_string(v.toArray().size());
        case QJsonValue::Object:
            return "an object";
        default:
            return "null";
    }
}

// Always returns false, so readers can return it directly. An empty path (the top level) is named
// "the description".
bool fault(std::string& error, const std::string& at, const std::string& what) {
    error = (at.empty() ? std::string("the description") : at) + ": " + what;
    return false;
}

bool wrongType(std::string& error, const std::string& at, const std::string& expected,
               const QJsonValue& v) {
    return fault(error, at, "expected " + expected + ", not " + describe(v));
}

// Builds the path used in messages: join("outputs[1]", "cards") gives "outputs[1].cards" and
// join("", "uid") gives "uid".
std::string join(const std::string& at, const std::string& key) {
    return at.empty() ? key : at + "." + key;
}

// The closure holds a reference to `target`, so the target must outlive every call of the returned
// Reader.
template <class T>
Reader whole(T& target, double lo, double hi) {
    return [&target, lo, hi](const QJsonValue& v, const std::string& at, std::string& error) {
        // JSON numbers are doubles. 3.5 fails the floor test and 70000 fails a 0..65535 range,
        // while 3.0 is stored as 3. A non-number is rejected by the isDouble test before its value
        // matters.
        const double d = v.toDouble();
        if (!v.isDouble() || d != std::floor(d) || d < lo || d > hi) {
            char range[64];
            // The bounds print without decimals, e.g. "a whole number 0..255".
            std::snprintf(range, sizeof range, "a whole number %.0f..%.0f", lo, hi);
            return wrongType(error, at, range, v);
        }
        target = static_cast<T>(d);
        return true;
    };
}

template <class T>
Reader wholeList(T* target, int count, double lo, double hi) {
    return [target, count, lo, hi](const QJsonValue& v, const std::string& at, std::string& error) {
        const QJsonArray list = v.toArray();
        // A wrong element count rejects the whole list, e.g. a uid of two numbers. toArray gives
        // an empty array for a non-array value, which the isArray test rejects.
        if (!v.isArray() || list.size() != count)
            return wrongType(error, at, "a list of " + std::to_string(count) + " numbers", v);
        // Elements are checked and stored one by one, so a fault at element 2 leaves elements 0
        // and 1 already written into the working copy.
        for (int i = 0; i < count; ++i)
            if (!whole(target[i], lo, hi)(list[i], at + "[" + std::to_string(i) + "]", error))
                return false;
        return true;
    };
}

Reader flag(bool& target) {
    return [&target](const QJsonValue& v, const std::string& at, std::string& error) {
        if (!v.isBool()) return wrongType(error, at, "true or false", v);
        target = v.toBool();
        return true;
    };
}

Reader text(std::string& target) {
    return [&target](const QJsonValue& v, const std::string& at, std::string& error) {
        if (!v.isString()) return wrongType(error, at, "text", v);
        target = v.toString().toStdString();
        return true;
    };
}

// An object holds only the keys it may hold: a typo'd key would otherwise
// leave its setting at the default without a word.
bool readObject(const QJsonValue& v, const std::string& at, const std::vector<Key>& keys,
                std::string& error) {
    if (!v.isObject()) return wrongType(error, at, "an object", v);
    const QJsonObject object = v.toObject();
    // Unknown keys are checked across the whole object first, so a misspelt key is reported before
    // any value is read.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const Key& k : keys) known = known || it.key() == k.name;
        if (!known) return fault(error, join(at, it.key().toStdString()), "unknown key");
    }
    // Keys are read in table order, not document order, and reading stops at the first fault,
    // whose message is left in `error`.
    for (const Key& k : keys) {
        if (!object.contains(k.name)) {
            if (k.required) return fault(error, join(at, k.name), "missing");
            continue;
        }
        if (!k.read(object.value(k.name), join(at, k.name), error)) return false;
    }
    return true;
}

template <class T>
using EntryReader = std::function<bool(const QJsonValue&, const std::string&, T&, std::string&)>;

// A list of entries replaces the built-in list.
template <class T>
Reader listOf(std::vector<T>& target, EntryReader<T> readEntry) {
    // Entries go into a fresh vector and replace the target only when every entry passed, so a bad
    // entry leaves the built-in list in place. An empty JSON list yields an empty list.
    return [&target, readEntry](const QJsonValue& v, const std::string& at, std::string& error) {
        if (!v.isArray()) return wrongType(error, at, "a list", v);
        const QJsonArray list = v.toArray();
        std::vector<T> entries;
        for (int i = 0; i < list.size(); ++i) {
            // Each entry starts from the type's member defaults, not from the built-in entry at
            // the same index.
            T entry;
            if (!readEntry(list[i], at + "[" + std::to_string(i) + "]", entry, error)) return false;
            entries.push_back(entry);
        }
        target = std::move(entries);
        return true;
    };
}

bool readInput(const QJsonValue& v, const std::string& at, InputConfig& s, std::string& error) {
    const bool ok = readObject(v, at,
                               {{"port", whole(s.port, 0, kInputPorts - 1), true},
                                {"name", text(s.name)},
                                {"signal", flag(s.signal)},
                                {"width", whole(s.width, 0, 8192)},
                                {"height", whole(s.height, 0, 8192)},
                                {"refresh", whole(s.refresh, 0, 240)},
                                {"interlaced", flag(s.interlaced)}},
                               error);
    // An input without a "name" key is named after its port counted from 1, so port 2 gives "IN3".
    // The check looks at the raw object, so an explicitly empty name is kept.
    if (ok && !v.toObject().contains("name")) s.name = "IN" + std::to_string(s.port + 1);
    return ok;
}

bool readOutput(const QJsonValue& v, const std::string& at, OutputConfig& o, std::string& error) {
    return readObject(v, at,
                      {{"port", whole(o.port, 0, 11), true},
                       {"cards", whole(o.cards, 0, 4094)},
                       {"dropEvery", whole(o.faults.dropEvery, 0, 1000000)},
                       {"garbage", flag(o.faults.garbage)},
                       {"delayMs", whole(o.faults.delayMs, 0, 60000)},
                       {"silentCard", whole(o.faults.silentCard, -1, 4093)},
                       {"identity", whole(o.identity, 0, 254)},
                       {"replaced", whole(o.replaced, -1, 4093)}},
                      error);
}

bool readMtd(const QJsonValue& v, const std::string& at, MtdConfig& m, std::string& error) {
    // The optional keys get their defaults before reading: a missing eraseSize is 64 KiB and a
    // missing writeSize is 1.
    m.eraseSize = 64u << 10;
    m.writeSize = 1;
    if (!readObject(v, at,
                    {{"device", text(m.device), true},
                     {"size", whole(m.size, 1, 0xFFFFFFFF), true},
                     {"eraseSize", whole(m.eraseSize, 1, 0xFFFFFFFF)},
                     {"writeSize", whole(m.writeSize, 1, 0xFFFFFFFF)}},
                    error))
        return false;
    // Size 8388608 with eraseSize 65536 is 128 blocks and passes, while size 100000 fails. A zero
    // divisor cannot occur because eraseSize has a lower bound of 1.
    if (m.size % m.eraseSize != 0)
        return fault(error, at, "size must be a whole number of erase blocks (eraseSize)");
    return true;
}

// The sending card's FPGA and flash: how they behave and fail.
Reader fpgaKeys(FpgaBehaviour& f) {
    // Every key is optional, and an absent one keeps the built-in behaviour.
    return [&f](const QJsonValue& v, const std::string& at, std::string& error) {
        return readObject(v, at,
                          {{"silent", flag(f.silent)},
                           {"video", flag(f.videoPresent)},
                           {"videoWidth", whole(f.videoWidth, 0, 65535)},
                           {"videoHeight", whole(f.videoHeight, 0, 65535)},
                           {"videoMeasure", whole(f.videoMeasure, 0, 0xFFFFFFFF)},
                           {"version", wholeList(f.version, 4, 0, 255)}},
                          error);
    };
}

Reader flashKeys(FlashBehaviour& fl) {
    // Durations are in microseconds, capped at ten seconds.
    constexpr double kMaxUs = 10e6;
    return [&fl](const QJsonValue& v, const std::string& at, std::string& error) {
        return readObject(v, at,
                          {{"sectorEraseUs", whole(fl.sectorEraseUs, 0, kMaxUs)},
                           {"blockEraseUs", whole(fl.blockEraseUs, 0, kMaxUs)},
                           {"pageProgramUs", whole(fl.pageProgramUs, 0, kMaxUs)},
                           {"busyForever", flag(fl.busyForever)},
                           {"failVerify", flag(fl.failVerify)}},
                          error);
    };
}

Reader sensorKeys(SensorConfig& sensor) {
    return [&sensor](const QJsonValue& v, const std::string& at, std::string& error) {
        return readObject(
            v, at,
            {{"port", whole(sensor.port, 0, 5), true}, {"level", whole(sensor.level, 1, 16)}},
            error);
    };
}

// The three switches sit directly in BoardConfig rather than in a sub-struct.
Reader optionKeys(BoardConfig& c) {
    return [&c](const QJsonValue& v, const std::string& at, std::string& error) {
        return readObject(
            v, at, {{"wifi", flag(c.wifi)}, {"lte", flag(c.lte)}, {"knob", flag(c.knob)}}, error);
    };
}

// Nesting is measured before the parser sees the text (see json_nesting.h).
bool parse(const std::string& text, QJsonValue& out, std::string& error) {
    // The depth is checked on the raw text before Qt's parser sees it.
    if (!jsonNestingWithin(text)) {
        error = jsonNestingFault();
        return false;
    }
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString().toStdString() + " at offset " +
                std::to_string(parseError.offset);
        return false;
    }
    // A root array is passed on as a value. readObject rejects it in fromJson, while
    // inputsFromJson accepts it as the bare list of inputs.
    out = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    return true;
}

}  // namespace

// The board used as the base every description overrides. It has six inputs, only the first with a
// signal; the first four run at 1920x1080 and the last two at 3840x2160, all at 60 Hz. It has four
// outputs with four cards on the first only, and two 8 MiB flash partitions with 64 KiB erase
// blocks.
BoardConfig BoardConfig::builtIn() {
    BoardConfig config;
    const char* names[] = {"HDMI1", "HDMI2", "HDMI3", "HDMI4", "HDMI5", "HDMI6"};
    for (int p = 0; p < kInputPorts; ++p) {
        InputConfig in;
        in.port = p;
        in.name = names[p];
        in.signal = p == 0;
        in.width = p < 4 ? 1920 : 3840;
        in.height = p < 4 ? 1080 : 2160;
        in.refresh = 60;
        config.inputs.push_back(in);
    }
    // The aggregate order is port, cards, faults; identity and replaced keep their member
    // defaults.
    for (int p = 0; p < 4; ++p) config.outputs.push_back({p, p == 0 ? 4 : 0, CardFaults{}});
    config.mtds.push_back({"/dev/mtd8", 8u << 20, 64u << 10, 1});
    config.mtds.push_back({"/dev/mtd10", 8u << 20, 64u << 10, 1});
    return config;
}

bool BoardConfig::fromJson(const std::string& text, BoardConfig& out, std::string& error) {
    QJsonValue root;
    if (!parse(text, root, error)) return false;
    // Starting from builtIn() means an omitted key keeps its built-in value, while a given list
    // replaces the built-in list whole.
    BoardConfig c = builtIn();
    if (!readObject(root, "",
                    {{"uid", wholeList(c.uid, 3, 0, 0xFFFFFFFF)},
                     {"inputs", listOf<InputConfig>(c.inputs, readInput)},
                     {"outputs", listOf<OutputConfig>(c.outputs, readOutput)},
                     {"mtd", listOf<MtdConfig>(c.mtds, readMtd)},
                     {"fpga", fpgaKeys(c.fpga)},
                     {"flash", flashKeys(c.flash)},
                     {"sensor", sensorKeys(c.sensor)},
                     {"options", optionKeys(c)}},
                    error))
        return false;
    // Reached only after every key passed.
    out = c;
    return true;
}

bool BoardConfig::inputsFromJson(const std::string& text, std::vector<InputConfig>& out,
                                 std::string& error) {
    QJsonValue root;
    if (!parse(text, root, error)) return false;
    std::vector<InputConfig> inputs;
    Reader list = listOf<InputConfig>(inputs, readInput);
    // A bare list is read under the path "inputs", so its messages match those from a full
    // description. An object must have the "inputs" key and no other.
    bool ok = root.isArray() ? list(root, "inputs", error)
                             : readObject(root, "", {{"inputs", list, true}}, error);
    if (ok) out = inputs;
    return ok;
}

bool BoardConfig::fromFile(const std::string& path, BoardConfig& out, std::string& error) {
    std::string text, why;
    // The limit passed is one byte over the cap, and the size test below then rejects any text
    // longer than kMaxFileSize.
    switch (readRegularFile(path, text, kMaxFileSize + 1, &why)) {
        case FileRead::Ok:
            break;
        case FileRead::Missing:
            error = "cannot open " + path;
            return false;
        case FileRead::NotRegular:
            error = path + " is not a regular file";
            return false;
        case FileRead::Failed:
            error = "cannot read " + path + ": " + why;
            return false;
    }
    if (text.size() > kMaxFileSize) {
        error = path + " is larger than 1 MiB";
        return false;
    }
    return fromJson(text, out, error);
}

}  // namespace hal::sim
