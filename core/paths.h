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
}  // namespace Paths
