#pragma once
// `kelctl pack`: builds an upgrade package from an application, FPGA images
// and a font, or lists what a package holds (`--list`).
namespace kelctl {
extern const char* kPackUsage;
// argv[0] is "pack"; the exit code.
int runPack(int argc, char** argv);
}  // namespace kelctl
