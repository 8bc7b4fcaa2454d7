/*
 * Copies the network, port, check and cloud settings from ConfigEngine into the process-wide
 * globals and into NetIdentity (getIPAddress). initIPAddress then configures eth0 and the routes
 * with shell commands, using the address, mask and gateway that NetIdentity currently holds. The
 * configured values therefore reach the interface only when getIPAddress has run first.
 */
#include "core/config_engine.h"
#include "core/global.h"
#include "core/net_identity.h"
#include "core/utils.h"

void Utils::getIPAddress() {
    ConfigEngine* c = ConfigEngine::pInstance();
    // Two helpers read one configuration item and convert it to text or to a number, so each
    // setting below is one line.
    auto text = [c](ConfigItem::ConfigName n) { return c->read_config_variant(n).toString(); };
    auto number = [c](ConfigItem::ConfigName n) { return c->read_config_variant(n).toInt(); };
    NetIdentity::setAddress(text(ConfigItem::IPAddress), text(ConfigItem::SubNetMask),
                            text(ConfigItem::GateWay));
    g_port = number(ConfigItem::TcpPort);
    // The internal TCP port always follows the configured control port.
    g_int_tcp_port = g_port.load();
    NetIdentity::setBarcode(text(ConfigItem::Barcode));
    g_str_wifi_ip = text(ConfigItem::WifiIPAddress);
    g_check_edid = text(ConfigItem::EDIDCheck);
    g_check_source = static_cast<uint8_t>(number(ConfigItem::SourceCheck));
    g_eMov_cloudserverip = text(ConfigItem::eMovcloudserverip);
    g_eMov_cloudserverport = number(ConfigItem::eMovcloudserverport);
    g_eMov_clouduserid = text(ConfigItem::eMovclouduserip);
    g_eMov_controllername = text(ConfigItem::eMovcloudcontrollername);
    // Cloud use is on as soon as any one of the four cloud settings is given: a server, a user id,
    // a controller name, or a non-zero port. Empty texts with port 0 give 0.
    g_eMov_cloud = (!g_eMov_cloudserverip.isEmpty() || g_eMov_cloudserverport != 0 ||
                    !g_eMov_clouduserid.isEmpty() || !g_eMov_controllername.isEmpty())
                       ? 1
                       : 0;
    g_kel_max_pixel = number(ConfigItem::KelMaxPixel_UINT);
    g_usb_grade_path = text(ConfigItem::usbupgradedir);
}

void Utils::initIPAddress() {
    // Without an Ethernet port the settings wait for the next start.
    if (system_mutex("ifconfig eth0 &>/dev/null") != 0) return;
    // The texts were built from address bytes: digits and dots only.
    const NetIdentity::Values v = NetIdentity::current();
    // The default route on wlan0 is removed before eth0 gets its address, so the default gateway
    // added through eth0 with metric 100 is the default route in place afterwards. The last two
    // commands move limited-broadcast traffic from wlan1 to eth0.
    system_mutex("route del default wlan0");
    system_mutex(QString("ifconfig eth0 %1 netmask %2").arg(v.ip, v.mask));
    system_mutex(QString("route add -host %1 dev eth0").arg(v.gateway));
    system_mutex(QString("route add default gw %1 metric 100").arg(v.gateway));
    system_mutex("route add -host 255.255.255.255 eth0");
    system_mutex("route del 255.255.255.255 wlan1");
}
