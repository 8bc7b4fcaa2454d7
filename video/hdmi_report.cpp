/*
 * Guards the receiver reports with the shared source-info mutex. get copies one report out under
 * the lock, and put replaces one through update's locked read-modify-write.
 */
#include "video/hdmi_report.h"

#include "core/utils.h"

void HdmiReports::lock() const { Utils::_source_hdminfo_mutex.lock(); }
void HdmiReports::unlock() const { Utils::_source_hdminfo_mutex.unlock(); }

bool HdmiReports::get(int device, HDMI_INFO& out) const {
    if (device < 0 || device >= kHdmiReportCount) return false;
    lock();
    out = reports_[device];
    unlock();
    return true;
}

void HdmiReports::put(int device, const HDMI_INFO& in) {
    update(device, [&](HDMI_INFO& r) { r = in; });
}
