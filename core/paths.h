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

// The one way to the files and folders the application keeps: a link
// planted among them must lead no read, write or removal elsewhere. Every
// mapped path has its area: "<root>/data" for the data files, the stick's
// mount "<root>/mnt/usb1" for the stick's files, the root for anything
// else. An area's own place is the system's and trusted (it may be a link);
// below it, links are followed, and what they lead to is kept only when the
// kernel says that what was opened lies inside the area, so a link swapped
// in meanwhile gains nothing. On failure -1, errno set (ENOENT for what is
// not there, EACCES for what leads outside) and the reason in `why`.

// Opens a file with open(2)'s `flags`; `keepIn` (a mapped folder inside the
// area) narrows where it may lie. O_CREAT makes the missing folders on the
// way and a missing file, never through a link.
int openInside(const QString& mappedPath, int flags, QString* why = nullptr,
               const QString& keepIn = QString());
// Opens a folder for reading its entries or for the *at() calls, making it
// and the missing folders on its way first when `make` is set.
int openFolderInside(const QString& mappedFolder, bool make, QString* why = nullptr);
}  // namespace Paths
