// Commands that move whole files: put, get, delete-packages.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/kelctl/commands.h"
#include "tools/kelctl/file_transfer.h"

namespace kelctl {

// Passed to usageError for each command-line error of runPut; errors reading the file are reported
// without it.
const char* const kPutHelp =
    "usage: kelctl put TYPE [NAME|N] FILE [--block N] [--activate]\n"
    "uploads FILE to the processor. The processor keeps the blocks until the end, checks\n"
    "the file's MD5 digest and only then writes it; a mismatch leaves the old file. One\n"
    "tool's transfer runs at a time: a processor busy with another refuses (exit 8).\n"
    "TYPE:\n"
    "  app FILE              the application, kept beside the running one; with\n"
    "                        --activate it replaces it and the box restarts 3 s later\n"
    "  kernel FILE           the kernel partition; with --activate the box restarts at once\n"
    "  logo FILE             the boot logo (at most 392844 bytes)\n"
    "  alias FILE            the names of sources, user modes, windows and crops\n"
    "  omenu FILE            the on-screen menu\n"
    "  mode N FILE           the menu file of user mode N (1-16)\n"
    "  recovery [NAME] FILE  a receiving-card recovery package (named QZFX by default)\n"
    "  mapping [NAME] FILE   a smart-mapping package (named QZFR by default)\n"
    "options:\n"
    "  --block N   bytes per request, 1-65576 (default: the most one frame carries over TCP,\n"
    "              16384 over UDP, 1024 over a serial line)\n"
    "  --activate  app, kernel: run the new file (the box restarts). Without it the panel\n"
    "              leaves its update screen and the tool says what to run next\n"
    "  --json      print the result as one JSON object\n"
    "a progress bar goes to stderr when it is a terminal. The processor writes the file\n"
    "before it answers the end; that answer is awaited 60 s unless --timeout is given.\n"
    "exit codes: 0 written, 2 usage, 3-6 link failures, 7 malformed answer, 8 refused\n"
    "            (busy, digest mismatch, unknown type, name refused, cannot be written)\n";

// Passed to usageError for each command-line error of runGet; a failed write of --out is reported
// without it.
const char* const kGetHelp =
    "usage: kelctl get TYPE [NAME|N] [--out FILE] [--block N]\n"
    "reads a file from the processor block by block and checks the bytes against the MD5\n"
    "digest the processor gives at the end; FILE is written only when they match.\n"
    "Without --out the bytes go to stdout.\n"
    "TYPE: alias, omenu, mode N (1-16), recovery [NAME] (QZFX by default),\n"
    "      mapping [NAME] (QZFR by default)\n"
    "options:\n"
    "  --out FILE  where to put the file\n"
    "  --block N   bytes per request, 1-65576 (default: the most one frame carries over TCP,\n"
    "              16384 over UDP, 1024 over a serial line)\n"
    "  --json      print the result as one JSON object (needs --out)\n"
    "exit codes: 0 ok, 2 usage, 3-6 link failures, 7 the bytes do not match the digest or\n"
    "            a malformed answer, 8 no such file, or the processor is busy\n";

// Only the word count is checked, so the sole usage error is an extra word.
const char* const kDeletePackagesHelp =
    "usage: kelctl delete-packages\n"
    "removes every receiving-card package the processor keeps (recovery and smart\n"
    "mapping).\n"
    "exit codes: 0 done, 2 usage, 3-6 link failures, 7 malformed answer, 8 refused\n";

namespace {

using Clock = std::chrono::steady_clock;
// How long runPut waits for the end answer by default, since the processor writes the file before
// it answers. --timeout replaces it.
constexpr int kWriteWaitMs = 60000;

// Blocks a link carries well: a whole frame over TCP; over UDP one that fits
// a datagram even when every byte is escaped; over a serial line one that
// takes a fraction of a second at 115200 bit/s.
size_t defaultBlock(const Options& o) {
    // A serial device wins over --udp when both are set, because it is tested first.
    if (!o.serialDevice.empty()) return 1024;
    if (o.udp) return 16384;
    return kMaxFileBlock;
}

// "--block N" taken out of the words; false on a bad value.
bool takeBlock(std::vector<std::string>& words, size_t& block) {
    std::string value;
    bool found = false;
    // n starts at the default, so without --block the default stays. With --block, a value that
    // fails parsing against kMaxFileBlock, or is 0, makes the call fail and leaves block
    // unchanged.
    unsigned long n = block;
    if (!takeOption(words, "--block", value, found)) return false;
    if (found && (!parseNumber(value, kMaxFileBlock, n) || n == 0)) return false;
    block = n;
    return true;
}

// A bar on stderr when a person watches it there.
Progress progressBar(bool json) {
    // An empty Progress is returned for --json or when stderr is not a terminal. putFile and
    // getFile test it before each call, so nothing is drawn.
    if (json || !::isatty(STDERR_FILENO)) return nullptr;
    return [](uint64_t done, uint64_t total) {
        constexpr int kWidth = 30;
        // Example: 5000 of 20000 bytes fills 7 of 30 cells and shows 25%. A total of 0 is drawn as
        // a full bar at 100%.
        const int filled = total ? static_cast<int>(done * kWidth / total) : kWidth;
        const unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 100;
        // "\r" redraws the same line. "%.*s" takes `filled` characters from the run of 30 '#', and
        // "%*s" pads the rest with spaces so the bar keeps its width.
        std::fprintf(stderr, "\r[%.*s%*s] %3u%%  %llu/%llu bytes", filled,
                     "##############################", kWidth - filled, "", percent,
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
        // The line is ended only at the last call, so later output starts on a fresh line.
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Prints the transfer's own message and turns its status into the exit code.
int transferFailed(const TransferResult& r) {
    std::fprintf(stderr, "kelctl: %s\n", r.error.c_str());
    return exitCode(r.status);
}

// An application or kernel upload puts the panel on its update screen. It
// ends there: with the restart that runs the new file, or, without one, by
// the register that ends the update indication.
constexpr uint8_t kUpdateIndicationRegister = 9;
constexpr uint8_t kSystemControlRegister = 14;
// Bits of the system-control register: an application upload sets kActivateApp to run the new
// file, and a kernel upload sets kRestartNow.
constexpr uint8_t kActivateApp = 0x01;
constexpr uint8_t kRestartNow = 0x02;

// Only these two types put the panel on its update screen, and only they accept --activate.
bool startsUpdate(const FileSpec& spec) { return spec.type == "app" || spec.type == "kernel"; }

// What follows a written application or kernel; the text says what happened.
Status finishUpdate(Client& client, const FileSpec& spec, bool activate, std::string& said) {
    // The client is pointed at the local address for the register writes, whatever destination the
    // transfer used.
    client.setDestination(kLocalAddress);
    if (!activate) {
        said = spec.type == "app"
                   ? "kept beside the running one; to run it: kelctl write-reg 9 16, then "
                     "kelctl write-reg 14 1 (the box restarts)"
                   : "the box runs it after a restart: kelctl write-reg 14 2";
        // Without --activate, only the update indication is cleared (register 9 set to 0). The new
        // file stays unused, and `said` tells the user how to run it.
        return client.writeRegister(kUpdateIndicationRegister, 0);
    }
    // Either bit leads to a restart, so nothing is sent after this write.
    const uint8_t bit = spec.type == "app" ? kActivateApp : kRestartNow;
    said = spec.type == "app" ? "activated; the box restarts in 3 s" : "the box restarts now";
    return client.writeRegister(kSystemControlRegister, bit, bit);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    // Opened in binary so the bytes arrive unchanged. An empty file gives empty data and true;
    // false comes only when the file cannot be opened or the read goes bad.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int runPut(const Options& o) {
    // The command word itself is dropped. Options are then taken out of w, leaving only the type,
    // the optional name or number, and the file.
    std::vector<std::string> w(o.words.begin() + 1, o.words.end());
    size_t block = defaultBlock(o);
    if (!takeBlock(w, block)) return usageError("--block needs 1-65576", kPutHelp);
    const bool activate = takeFlag(w, "--activate");
    // Any option still in w after --block and --activate is unknown.
    if (!firstOption(w).empty()) return usageError("unknown option " + firstOption(w), kPutHelp);
    if (w.size() < 2) return usageError("put TYPE [NAME|N] FILE", kPutHelp);
    // The file is always the last word. The words before it go to parseFileSpec, which rejects
    // missing or extra ones.
    const std::string path = w.back();
    w.pop_back();
    FileSpec spec;
    std::string why;
    if (!parseFileSpec(w, false, spec, why)) return usageError(why, kPutHelp);
    if (activate && !startsUpdate(spec))
        return usageError("--activate is for app and kernel", kPutHelp);
    std::vector<uint8_t> data;
    // The file is read and its size checked before any link is opened, so an unreadable or
    // oversized file costs no connection.
    if (!readWholeFile(path, data)) return usageError("cannot read " + path);
    if (data.size() > kMaxFileSize)
        return usageError(path + " is larger than the processor's 5 MiB transfer buffer");

    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    // The time covers the transfer only: it starts after the link is open and is read before
    // finishUpdate.
    const Clock::time_point start = Clock::now();
    // With --timeout, the given value also bounds the end answer; otherwise the end waits
    // kWriteWaitMs.
    const int endWait = o.timeoutGiven ? static_cast<int>(o.timeoutMs) : kWriteWaitMs;
    TransferResult r = putFile(client, static_cast<uint16_t>(o.destination), spec, data, block,
                               progressBar(o.json), endWait);
    if (r.status != Status::Ok) return transferFailed(r);
    const double seconds = secondsSince(start);
    std::string next;
    // For app and kernel the file is already written when finishUpdate runs. So its failure is
    // reported as written-but-not-ended, while the exit code comes from the failed register write.
    if (startsUpdate(spec)) {
        s = finishUpdate(client, spec, activate, next);
        if (s != Status::Ok) {
            std::fprintf(stderr, "kelctl: put %s: written, but the update screen was not ended\n",
                         spec.describe().c_str());
            return failed(s, client);
        }
    }
    // next is empty for types other than app and kernel. That gives "next":"" in JSON and no
    // trailing clause in the text line.
    if (o.json)
        std::printf(
            "{\"command\":\"put\",\"file\":%s,\"bytes\":%zu,\"md5\":\"%s\",\"seconds\":%.3f,"
            "\"next\":%s}\n",
            jsonText(spec.describe()).c_str(), data.size(), hexText(r.digest).c_str(), seconds,
            jsonText(next).c_str());
    else
        std::printf("put %s: %zu bytes, md5 %s, %.2f s%s%s\n", spec.describe().c_str(), data.size(),
                    hexText(r.digest).c_str(), seconds, next.empty() ? "" : "; ", next.c_str());
    return 0;
}

int runGet(const Options& o) {
    std::vector<std::string> w(o.words.begin() + 1, o.words.end());
    size_t block = defaultBlock(o);
    if (!takeBlock(w, block)) return usageError("--block needs 1-65576", kGetHelp);
    if (!firstOption(w).empty()) return usageError("unknown option " + firstOption(w), kGetHelp);
    FileSpec spec;
    std::string why;
    // true marks a read, so app, kernel and logo are refused here.
    if (!parseFileSpec(w, true, spec, why)) return usageError(why, kGetHelp);
    // Without --out the file's bytes go to stdout, which leaves no room for a JSON line there.
    if (o.json && o.out.empty()) return usageError("get --json needs --out FILE", kGetHelp);

    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    const Clock::time_point start = Clock::now();
    std::vector<uint8_t> data;
    TransferResult r = getFile(client, static_cast<uint16_t>(o.destination), spec, data, block,
                               progressBar(o.json));
    if (r.status != Status::Ok) return transferFailed(r);
    const double seconds = secondsSince(start);
    // The summary goes to stderr so that stdout carries the file's bytes alone.
    if (o.out.empty()) {
        if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "kelctl: cannot write to stdout\n");
            // A short write or a failed flush gives exit code 1.
            return 1;
        }
        std::fprintf(stderr, "get %s: %zu bytes, md5 %s\n", spec.describe().c_str(), data.size(),
                     hexText(r.digest).c_str());
        return 0;
    }
    // --out is written only after getFile returned Ok, which includes the digest check, so a
    // mismatch leaves an existing file untouched. trunc replaces any earlier content.
    std::ofstream out(o.out, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    out.close();
    // Tested after close so that errors from the final flush are caught as well.
    if (!out) return usageError("cannot write " + o.out);
    if (o.json)
        std::printf(
            "{\"command\":\"get\",\"file\":%s,\"out\":%s,\"bytes\":%zu,\"md5\":\"%s\","
            "\"seconds\":%.3f}\n",
            jsonText(spec.describe()).c_str(), jsonText(o.out).c_str(), data.size(),
            hexText(r.digest).c_str(), seconds);
    else
        std::printf("get %s: %zu bytes to %s, md5 %s, %.2f s\n", spec.describe().c_str(),
                    data.size(), o.out.c_str(), hexText(r.digest).c_str(), seconds);
    return 0;
}

int runDeletePackages(const Options& o) {
    // Exactly the command word: delete-packages accepts nothing after it.
    if (o.words.size() != 1)
        return usageError("delete-packages takes no arguments", kDeletePackagesHelp);
    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    TransferResult r = deletePackages(client, static_cast<uint16_t>(o.destination));
    if (r.status != Status::Ok) return transferFailed(r);
    if (o.json)
        std::printf("{\"command\":\"delete-packages\",\"done\":true}\n");
    else
        std::printf("every receiving-card package removed\n");
    return 0;
}

}  // namespace kelctl
