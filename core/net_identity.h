#pragma once
#include <QString>
#include <array>
#include <cstdint>

// The box's network identity: the globals g_str_ip, g_srt_mask,
// g_str_gateway, g_str_mac and g_str_barcode, read by the panel and the
// links and changed by the PC tool from link threads. All access goes
// through here, under one lock, so no thread ever sees a string being
// replaced.
namespace NetIdentity {

struct Values {
    QString ip, mask, gateway, mac, barcode;
};

Values current();
QString ip();
void setAddress(const QString& ip, const QString& mask, const QString& gateway);
void setMac(const QString& mac);
void setBarcode(const QString& barcode);

// Dotted text of four address bytes ("192.168.1.199").
QString dotted(const uint8_t* bytes);
// Four address bytes of dotted text; zeros for text that is not an address.
std::array<uint8_t, 4> addressBytes(const QString& dotted);
// Six bytes of "AA:BB:..." (each part read as hexadecimal); zeros for a bad part.
std::array<uint8_t, 6> macBytes(const QString& mac);

// Whether an address, mask and gateway can be given to the Ethernet port:
// a unicast host address (not 0, 127, multicast or reserved, host part
// neither all zeros nor all ones), a contiguous mask of 1 to 30 bits and a
// gateway that is another host of the same subnet. `why` names the fault.
bool validHostSettings(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4],
                       QString* why = nullptr);

// Checks new Ethernet settings (validHostSettings; a port of 0 keeps the
// control port), stores them in the settings file together, makes them the
// current identity and gives them to the Ethernet port. False, with the
// reason in `why`, when they were refused or could not be stored: then
// nothing changed. A new port is stored but opens only after a restart.
bool storeSettings(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4],
                   uint16_t port, QString* why = nullptr);

}  // namespace NetIdentity
