#pragma once
#include <sys/stat.h>

// Putting a new application in place of the running one: it was written
// beside it ("kelR27N2"), is moved over it in one rename, and runs after the
// next reboot. Shared by the upload commands and the USB upgrade.
namespace AppInstall {
constexpr const char* kRunningApp = "/data/app/kelR27N";
constexpr const char* kNewApp = "/data/app/kelR27N2";

// Everything under the application folder becomes readable, writable and
// executable for all, the folder included; links are never followed.
void openUpAppFolder();
// One entry of the opened folder `folder` that its listing showed as a plain
// file (`listed`, links not followed) becomes 0777, changed through a
// descriptor opened without following a link. Whatever took its place since
// (a link, another file) is left alone, and so is a file of more than one
// link: the application never puts one there, and its other name may lie
// outside the folder.
void openUpListedFile(int folder, const char* name, const struct stat& listed);
// Renames the new application over the running one: a power cut leaves the
// old or the new file, never none. False (logged) when there is none or it
// is no plain file of the data folder.
bool activateUploadedApp();
// The launcher settings name the standard application.
bool writeLoaderSettings();
}  // namespace AppInstall
