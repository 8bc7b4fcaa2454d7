#pragma once

class fpga_manage;
class it66121_sys;
class SiI9022;

// Where the HDMI transmitters meet the sending card. The SDI path's FPGA-side
// registers are the sending card's; the monitor output is programmed by the
// sending card's manager thread with the picture its video link measured.
void connectSdiPath(it66121_sys& sdi, fpga_manage& fpga);
void connectMonitorOutput(fpga_manage& fpga, SiI9022& monitor);
