/*
 * Tells whether the mapped recovery folder exists and holds at least one file.
 */
#include "ui/rcv_recovery_files.h"

#include <QDir>

#include "core/paths.h"

bool rcvRecoveryFilesPresent() {
    QDir folder(Paths::map("/data/rcvrecovery"));
    return folder.exists() && !folder.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
}
