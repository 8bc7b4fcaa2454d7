/*
 * Links the transmitter drivers to the sending card through callbacks. The SDI driver's line
 * writes become full-byte writes to the sending card's registers. The sending card's
 * monitor-output request programs the SiI9022 and logs the result. Both callbacks capture by
 * reference, so the objects passed in must outlive them.
 */
#include "app/video_outputs.h"

#include "core/log_msg.h"
#include "hal/chips/fpga_sdi_regs.h"
#include "ledout/fpga_manage.h"
#include "video/it66121_sys.h"
#include "video/sii9022.h"

void connectSdiPath(it66121_sys& sdi, fpga_manage& fpga) {
    sdi.setFpgaWrite([&fpga](int line, uint8_t value) {
        static const int kRegister[] = {fpga_sdi::kControl0, fpga_sdi::kControl1,
                                        fpga_sdi::kSerialiserReset};
        // Negative lines and lines above kGs2971Reset are ignored and never index kRegister.
        if (line < 0 || line > it66121_sys::kGs2971Reset) return;
        fpga.write_to_register(kRegister[line], 0xFF, value, 0);
    });
}

void connectMonitorOutput(fpga_manage& fpga, SiI9022& monitor) {
    fpga.monitorOutput = [&monitor](int width, int height, int rate) {
        // The transmitter is checked before and after programming. If it does not answer first,
        // the event is logged at level 2 and nothing is written to it.
        if (!monitor.check_9022(0)) {
            writeLogMsg(2, "monitor output: the transmitter does not answer");
            return;
        }
        monitor.I2C_set_SiI9022(width, height, rate);
        bool answered = monitor.check_9022(1);
        writeLogMsg(3, QString("monitor output %1 x %2 at %3 Hz%4")
                           .arg(width)
                           .arg(height)
                           .arg(rate)
                           .arg(answered ? "" : ", the transmitter stopped answering"));
    };
}
