#pragma once
#include <QString>

// Every absolute path the system uses ("/data/...", "/mnt/usb1/...") is taken
// relative to one root, so the application can run unprivileged on a PC.
namespace Paths {
void setRoot(const QString& root);
QString root();
// "/data/x" -> "<root>/data/x". Relative paths are returned unchanged.
QString map(const QString& absolutePath);
// Creates the parent folder of a mapped path.
bool ensureParent(const QString& mappedPath);

// A symbolic link planted in the data folder must not lead a write or a
// permission change out of it. The folder a mapped path has to stay in is
// "<root>/data" for the data files, the root for anything else; that folder's
// own place (it may itself be a link, as the system set it up) is trusted.

// Whether the existing `mappedPath`, links followed, lies in its folder.
bool resolvesInside(const QString& mappedPath, QString* why = nullptr);
// Readies `mappedPath` to be written or replaced: its parent folders, links
// followed, must lie in its folder (missing ones are then created), and so
// must the target of the file when it is a link. False, with the reason in
// `why`, when something leads out.
bool prepareWrite(const QString& mappedPath, QString* why = nullptr);
}  // namespace Paths
