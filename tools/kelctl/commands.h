#pragma once
// Every command of kelctl, one function each; main.cpp lists them in its table.
#include "tools/kelctl/cli.h"

namespace kelctl {

// Parameter RAM, registers and raw frames (ram_commands.cpp).
int runReadRam(const Options& o);
int runWriteRam(const Options& o);
int runReadReg(const Options& o);
int runWriteReg(const Options& o);
int runRaw(const Options& o);
// A cloud text command on the 4G module's line (cloud_command.cpp).
int runCloud(const Options& o);
extern const char* const kCloudHelp;
int runPassThrough(const Options& o);
extern const char* const kReadRamHelp;
extern const char* const kWriteRamHelp;
extern const char* const kReadRegHelp;
extern const char* const kWriteRegHelp;
extern const char* const kRawHelp;
extern const char* const kPassThroughHelp;

// The simulated board's back doors (sim_commands.cpp).
int runCanvas(const Options& o);
int runKey(const Options& o);
int runUsb(const Options& o);
extern const char* const kCanvasHelp;
extern const char* const kKeyHelp;
extern const char* const kUsbHelp;

// The processor's identity (device_commands.cpp).
int runDiscover(const Options& o);
int runInfo(const Options& o);
int runSetIp(const Options& o);
int runBarcode(const Options& o);
int runSetTime(const Options& o);
extern const char* const kDiscoverHelp;
extern const char* const kInfoHelp;
extern const char* const kSetIpHelp;
extern const char* const kBarcodeHelp;
extern const char* const kSetTimeHelp;

// Whole files to and from the processor (file_commands.cpp).
int runPut(const Options& o);
int runGet(const Options& o);
int runDeletePackages(const Options& o);
extern const char* const kPutHelp;
extern const char* const kGetHelp;
extern const char* const kDeletePackagesHelp;

}  // namespace kelctl
