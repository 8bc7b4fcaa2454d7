#pragma once

// What a receiver measured on its input: one record per receiver device,
// written by the source thread under Utils::_source_hdminfo_mutex and copied
// by the scaler manager into its port words (PI_HDMI_INFO).
struct HDMI_INFO {
    int Hact = 0;
    int Hsync = 0;
    int Hback = 0;
    int Hpol = 0;
    int Htotal = 0;
    int Vact = 0;
    int Vsync = 0;
    int Vback = 0;
    int Vpol = 0;
    int Vtotal = 0;
    float pfreq = 0;  // pixel clock, MHz
    int type = 0;
    int datamode = 0;
    int lane = 0;      // V-by-One lanes; above 4 means eight
    int ip = 0;        // 0 progressive, else interlaced
    int nosignal = 1;  // non-zero: the receiver sees no signal
    int valid = 0;     // the report may be used only while non-zero
};

// Receiver devices with a report: IT6602 slots 0..2, the iTE6805's two ports.
constexpr int kHdmiReportCount = 5;

// The receiver reports, shared between the source thread (writer) and the
// scaler manager (reader) under Utils::_source_hdminfo_mutex.
class HdmiReports {
public:
    // Copy of report `device`; false (and `out` untouched) for a device
    // number without a report.
    bool get(int device, HDMI_INFO& out) const;
    void put(int device, const HDMI_INFO& in);
    // Read-modify-write of one report under the lock.
    template <typename F>
    void update(int device, F&& change) {
        HDMI_INFO r;
        lock();
        if (device >= 0 && device < kHdmiReportCount) {
            r = reports_[device];
            change(r);
            reports_[device] = r;
        }
        unlock();
    }

private:
    void lock() const;
    void unlock() const;
    HDMI_INFO reports_[kHdmiReportCount];
};
