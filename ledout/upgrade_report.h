#pragma once
// The upgrade's side of UsbUpgrade::progress(): the manager thread records
// here, the pages read. Every message also goes to the log.
#include <QString>

namespace UpgradeReport {
void begin();
// A result or a refusal; `failure` marks the upgrade as failed.
void note(const QString& message, bool failure = false);
void setItem(const QString& item);
void setPercent(int percent);
void finish();
}  // namespace UpgradeReport
