/*
 * Builds the list of USB-stick folders a user can pick upgrade packages from, and formats a pick
 * for the panel, with a blank-only string standing for the stick's top folder. choices() filters
 * and sorts the stick's directory listing, and display() turns any pick into a slash path.
 */
#include "ui/usb_folder_choice.h"

#include <QDir>
#include <algorithm>

#include "core/paths.h"
#include "ledout/usb_upgrade.h"

bool UsbFolderChoice::isTop(const QString& choice) { return choice.trimmed().isEmpty(); }

QStringList UsbFolderChoice::choices(const QString& current) {
    QDir stick(Paths::map(UsbUpgrade::kStickMount));
    QStringList names;
    // A link could lead the upgrade off the stick; a name of blanks would read
    // as the top folder.
    for (const QString& name :
         stick.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        if (!isTop(name) && !name.contains('\\')) names << name;
    }
    if (!isTop(current) && !names.contains(current)) names << current;
    // Names equal but for case, such as "Abc" and "abc", fall back to code-unit order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        int byLetters = QString::compare(a, b, Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters < 0 : a < b;
    });
    names.prepend(kTopFolder);
    return names;
}

QString UsbFolderChoice::display(const QString& choice) {
    return isTop(choice) ? QStringLiteral("/") : "/" + choice;
}
