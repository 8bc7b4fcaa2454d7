#include "core/config_engine.h"
#include "core/global.h"
#include "core/utils.h"

void Utils::getIPAddress() {
    ConfigEngine* c = ConfigEngine::pInstance();
    auto text = [c](ConfigItem::ConfigName n) { return c->read_config_variant(n).toString(); };
    auto number = [c](ConfigItem::ConfigName n) { return c->read_config_variant(n).toInt(); };
    g_str_ip = text(ConfigItem::IPAddress);
    g_str_gateway = text(ConfigItem::GateWay);
    g_srt_mask = text(ConfigItem::SubNetMask);
    g_port = number(ConfigItem::TcpPort);
    g_int_tcp_port = g_port.load();
    g_str_barcode = text(ConfigItem::Barcode);
    g_str_wifi_ip = text(ConfigItem::WifiIPAddress);
    g_check_edid = text(ConfigItem::EDIDCheck);
    g_check_source = static_cast<uint8_t>(number(ConfigItem::SourceCheck));
    g_eMov_cloudserverip = text(ConfigItem::eMovcloudserverip);
    g_eMov_cloudserverport = number(ConfigItem::eMovcloudserverport);
    g_eMov_clouduserid = text(ConfigItem::eMovclouduserip);
    g_eMov_controllername = text(ConfigItem::eMovcloudcontrollername);
    g_eMov_cloud = (!g_eMov_cloudserverip.isEmpty() || g_eMov_cloudserverport != 0 ||
                    !g_eMov_clouduserid.isEmpty() || !g_eMov_controllername.isEmpty())
                       ? 1
                       : 0;
    g_kel_max_pixel = number(ConfigItem::KelMaxPixel_UINT);
    g_usb_grade_path = text(ConfigItem::usbupgradedir);
}
