#pragma once
#include <QString>
#include <QStringList>

// The folders of a USB stick a user can take upgrade packages from, as
// g_usb_grade_path names them: a single space for the stick's top folder,
// else the name of one of its sub-folders.
namespace UsbFolderChoice {
constexpr const char* kTopFolder = " ";

bool isTop(const QString& choice);
// The top folder first, then the sub-folders of the stick in name order.
// `current` stays a choice even when the stick lacks it (or no stick is in),
// so the folder in use is always the one shown.
QStringList choices(const QString& current);
// How a choice reads on the panel: "/" or "/name".
QString display(const QString& choice);
}  // namespace UsbFolderChoice
