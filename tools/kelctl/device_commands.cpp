// Commands on the processor's identity: discovery, information, Ethernet
// settings, bar code and clock.
#include <cstdio>
#include <ctime>

#include "tools/kelctl/commands.h"
#include "tools/kelctl/device_requests.h"

namespace kelctl {

const char* const kDiscoverHelp =
    "usage: kelctl discover [--broadcast ADDR] [--port P] [--timeout MS] [--json]\n"
    "finds every processor that answers a discovery sent as a UDP broadcast to ADDR\n"
    "(255.255.255.255: this PC's networks; 127.255.255.255 finds the simulated boards on this\n"
    "PC) on port P (5008), waiting MS milliseconds (1000) for answers. Prints one line per\n"
    "processor: the address it answered from, its Ethernet address, control port, MAC\n"
    "address, bar code and chip identifier (--json: one JSON object per line).\n"
    "exit codes: 0 ok (also when nobody answered: the list is empty), 2 usage,\n"
    "            4 the datagrams could not be sent\n";

const char* const kInfoHelp =
    "usage: kelctl [--host H --port P | --udp | --serial DEV] info [--json]\n"
    "prints the processor's identity: Ethernet address, mask, gateway, MAC address, control\n"
    "port, bar code and chip identifier.\n";

const char* const kSetIpHelp =
    "usage: kelctl [link options] set-ip ADDRESS MASK GATEWAY [PORT]\n"
    "gives the processor's Ethernet port a new address, subnet mask and gateway, and the TCP\n"
    "control port PORT (unchanged when left out). The processor checks them and refuses\n"
    "(exit 8) an address it could not use; a new port takes effect after the processor\n"
    "restarts by itself three seconds later.\n";

const char* const kBarcodeHelp =
    "usage: kelctl [link options] barcode [TEXT]\n"
    "without TEXT prints the processor's bar code; with TEXT stores it (exit 8 when the\n"
    "processor could not store it).\n";

const char* const kSetTimeHelp =
    "usage: kelctl [link options] set-time [YYYY-MM-DD HH:MM:SS]\n"
    "sets the processor's clock to the given local time, or to this PC's clock.\n";

namespace {

// In JSON mode the whole identity goes through toJson. Otherwise the answering address appears
// only when set, padded to 15 columns, and bar code and chip appear only when hasInfo is set.
void printIdentity(const DeviceIdentity& id, bool json) {
    if (json) {
        std::printf("%s\n", toJson(id).c_str());
        return;
    }
    if (!id.answeredFrom.empty()) std::printf("%-15s ", id.answeredFrom.c_str());
    std::printf("address %s mask %s gateway %s mac %s port %u", id.ip.c_str(), id.mask.c_str(),
                id.gateway.c_str(), id.mac.c_str(), id.port);
    if (id.hasInfo) std::printf(" barcode \"%s\" chip %s", id.barcode.c_str(), id.chipId.c_str());
    std::printf("\n");
}

// One request with its answer, refused when the status byte is not 0.
Status ask(Client& client, const std::vector<uint8_t>& body, Answer& answer) {
    // A refusal or a missing status byte returns without setting an error text on the client.
    Status s = client.transact(body, answer);
    if (s != Status::Ok) return s;
    if (!answer.hasStatus()) return Status::Malformed;
    return answer.status() == 0 ? Status::Ok : Status::Refused;
}

int refusedOr(Status s, const Client& client, const char* what) {
    // Because ask leaves no text for a refusal, a fixed message naming what was refused is printed
    // instead of the client's error.
    if (s == Status::Refused) return failedWith(s, what);
    return failed(s, client);
}

bool readBarcode(Client& client, std::string& text, Status& s) {
    Answer answer;
    if ((s = ask(client, readBarcodeBody(), answer)) != Status::Ok) return false;
    const auto& b = answer.body;
    // The answer must hold at least 14 bytes with 31 at offset 11. The text is everything from
    // offset 14, so it may be empty.
    if (b.size() < 14 || b[11] != 31) {
        s = Status::Malformed;
        return false;
    }
    text.assign(b.begin() + 14, b.end());
    return true;
}

}  // namespace

int runDiscover(const Options& o) {
    // A copy, since takeOption removes what it takes.
    std::vector<std::string> w = o.words;
    std::string broadcast = "255.255.255.255";
    bool given = false;
    if (!takeOption(w, "--broadcast", broadcast, given))
        return usageError("--broadcast needs an address", kDiscoverHelp);
    if (w.size() != 1) return usageError("discover takes no arguments", kDiscoverHelp);
    std::vector<DeviceIdentity> found;
    std::string error;
    // Discovery has its own defaults: the UDP control port and a 1000 ms wait, unless --port or
    // --timeout was given.
    Status s = discover(broadcast, o.portGiven ? static_cast<uint16_t>(o.port) : kUdpControlPort,
                        o.timeoutGiven ? static_cast<int>(o.timeoutMs) : 1000, found, error);
    // A Usage result is shown with discover's own text and this command's help.
    if (s == Status::Usage) return usageError(error, kDiscoverHelp);
    if (s != Status::Ok) return failedWith(s, error);
    for (const DeviceIdentity& id : found) printIdentity(id, o.json);
    // The count goes to stderr so stdout holds only the list; JSON mode leaves it out.
    if (!o.json) std::fprintf(stderr, "%zu processor(s) answered\n", found.size());
    // Nobody answering is still exit 0 with an empty list.
    return 0;
}

int runInfo(const Options& o) {
    if (o.words.size() != 1) return usageError("info takes no arguments", kInfoHelp);
    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    Answer answer;
    DeviceIdentity id;
    if ((s = ask(client, deviceInfoBody(), answer)) != Status::Ok) return failed(s, client);
    // A parse failure has no client error text, so a fixed message is printed.
    if (!parseDeviceInfoAnswer(answer, id))
        return failedWith(Status::Malformed, "not a device-information answer");
    // The information holds the bar code's first 16 bytes; the whole one is asked for.
    if (!readBarcode(client, id.barcode, s)) return failed(s, client);
    printIdentity(id, o.json);
    return 0;
}

int runSetIp(const Options& o) {
    const auto& w = o.words;
    std::array<uint8_t, 4> ip{}, mask{}, gateway{};
    unsigned long port = 0;
    // Needs three addresses and an optional port of 1 to 65535; a port of 0 is refused.
    if (w.size() < 4 || w.size() > 5 || !parseAddress(w[1], ip) || !parseAddress(w[2], mask) ||
        !parseAddress(w[3], gateway) ||
        (w.size() == 5 && (!parseNumber(w[4], 0xFFFF, port) || !port)))
        return usageError("set-ip ADDRESS MASK GATEWAY [PORT 1-65535]", kSetIpHelp);
    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    Answer answer;
    // Without a port the current one is read with a discovery request, so the settings request
    // carries it unchanged.
    if (w.size() == 4) {
        DeviceIdentity now;
        if ((s = ask(client, searchBody(), answer)) != Status::Ok) return failed(s, client);
        if (!parseSearchAnswer(answer, now))
            return failedWith(Status::Malformed, "not a discovery answer");
        port = now.port;
    }
    s = ask(client, ipSetBody(ip, mask, gateway, static_cast<uint16_t>(port)), answer);
    if (s != Status::Ok)
        return refusedOr(s, client, "the processor refused these settings (see its log)");
    // The printed settings are the argument words as typed, not values read back from the
    // processor.
    if (o.json)
        std::printf("{\"ip\":\"%s\",\"mask\":\"%s\",\"gateway\":\"%s\",\"port\":%lu}\n",
                    w[1].c_str(), w[2].c_str(), w[3].c_str(), port);
    else
        std::printf("settings stored: %s mask %s gateway %s port %lu\n", w[1].c_str(), w[2].c_str(),
                    w[3].c_str(), port);
    return 0;
}

int runBarcode(const Options& o) {
    const auto& w = o.words;
    // Accepts no text or one nonempty text; an empty argument is a usage error rather than a
    // request to store nothing.
    if (w.size() > 2 || (w.size() == 2 && w[1].empty()))
        return usageError("barcode [TEXT]", kBarcodeHelp);
    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    std::string text;
    if (w.size() == 2) {
        Answer answer;
        s = ask(client, setBarcodeBody(w[1]), answer);
        if (s != Status::Ok)
            return refusedOr(s, client, "the processor could not store the bar code");
        // The stored text is echoed as given, without reading it back.
        text = w[1];
    } else if (!readBarcode(client, text, s)) {
        return failed(s, client);
    }
    if (o.json) {
        DeviceIdentity id;
        std::string quoted = "\"";
        // Only quotes and backslashes are escaped for JSON. quoted already opens with its quote,
        // and the format adds the closing one.
        for (char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        std::printf("{\"barcode\":%s\"}\n", quoted.c_str());
    } else {
        std::printf("%s\n", text.c_str());
    }
    return 0;
}

int runSetTime(const Options& o) {
    const auto& w = o.words;
    std::tm t{};
    // Without arguments the PC's own local time is used and needs no range check.
    if (w.size() == 1) {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    } else if (w.size() == 3 &&
               std::sscanf((w[1] + " " + w[2]).c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon,
                           &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) == 6 &&
               t.tm_year >= 2000 && t.tm_year <= 2099 && t.tm_mon >= 1 && t.tm_mon <= 12 &&
               t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 && t.tm_hour < 24 &&
               t.tm_min >= 0 && t.tm_min < 60 && t.tm_sec >= 0 && t.tm_sec < 60) {
        // The date and time arrive as two words, joined with a blank for sscanf. Accepted values
        // are then moved to struct tm's conventions, years counted from 1900 and months from 0, so
        // year 2000 becomes 100 and month 1 becomes 0.
        t.tm_year -= 1900;
        t.tm_mon -= 1;
    } else {
        // Fewer or more words, a text sscanf cannot read as six numbers, or any field out of range
        // all end here.
        return usageError("set-time [YYYY-MM-DD HH:MM:SS] (years 2000-2099)", kSetTimeHelp);
    }
    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    Answer answer;
    s = ask(client, clockBody(t), answer);
    if (s != Status::Ok) return refusedOr(s, client, "the processor refused the date");
    char text[32];
    // The echoed time is formatted from t after conversion, so it reads as given or as the PC's
    // clock.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    if (o.json)
        std::printf("{\"time\":\"%s\"}\n", text);
    else
        std::printf("clock set to %s\n", text);
    return 0;
}

}  // namespace kelctl
