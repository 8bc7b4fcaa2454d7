/*
 * Tests CommandLine::parse. It takes its own options in both the "--key value" and the
 * "--key=value" form, and passes the program name and any unknown arguments on to Qt in their
 * order. It also applies the defaults when an option is absent and reports bad values through
 * error.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

// The char pointers point into args, which outlives the parse call.
CommandLine parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return CommandLine::parse(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OwnOptionsAreTakenAndTheRestGoesToQt) {
    CommandLine c = parse({"kelR27N", "--board", "sim", "--root=/tmp/x", "-platform", "vnc",
                           "--startup-delay", "0", "--listen", "127.0.0.1"});
    EXPECT_TRUE(c.error.empty());
    EXPECT_EQ(c.listen, "127.0.0.1");
    EXPECT_EQ(c.board, "sim");
    EXPECT_EQ(c.root, "/tmp/x");
    EXPECT_EQ(c.startupDelayMs, 0);
    EXPECT_EQ(c.qtArgs, (std::vector<std::string>{"kelR27N", "-platform", "vnc"}));
}

TEST(CommandLine, DefaultsAreThoseOfTheBox) {
    CommandLine c = parse({"kelR27N", "-platform", "linuxfb"});
    EXPECT_EQ(c.board, "device");
    EXPECT_EQ(c.root, "/");
    EXPECT_EQ(c.startupDelayMs, -1);
    EXPECT_EQ(c.listen, "");  // every interface
}

TEST(CommandLine, BadValuesAreErrors) {
    EXPECT_FALSE(parse({"k", "--board", "fpga"}).error.empty());
    EXPECT_FALSE(parse({"k", "--root"}).error.empty());
    // An unknown board, --root without a value and a delay that is not a number each set error.
    EXPECT_FALSE(parse({"k", "--startup-delay", "soon"}).error.empty());
}

}  // namespace
