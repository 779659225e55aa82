/*
 * Lists the computer's network interfaces and picks one stable hardware address from such a list
 * as a number. local_network_interfaces gathers the facts, from /sys on Linux and from Qt Network
 * elsewhere; choose_hardware_address works on the list alone, so it gives the same result for the
 * same interfaces in whatever order they come.
 */
#include "logic/hardware_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifndef Q_OS_LINUX
#include <QNetworkInterface>
#endif
#include <algorithm>

namespace tarvalo {

namespace {
constexpr unsigned char kMulticastBit = 0x01;
constexpr unsigned char kLocallyAdministeredBit = 0x02;

#ifdef Q_OS_LINUX
// An unreadable entry gives an empty value: an empty address is later rejected by its length, and
// empty flags leave loopback false.
QByteArray sys_net_value(const QString &name, const char *entry) {
    QFile f(QStringLiteral("/sys/class/net/%1/%2").arg(name, QString::fromLatin1(entry)));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}
#endif
}  // namespace

quint64 choose_hardware_address(std::vector<NetworkInterfaceInfo> interfaces) {
    // Names compare as text, so "eth10" comes before "eth2". Changing this order could change the
    // chosen address and with it the key derived from it.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const NetworkInterfaceInfo &a, const NetworkInterfaceInfo &b) { return a.name < b.name; });
    for (const NetworkInterfaceInfo &ifc : interfaces) {
        if (ifc.loopback || !ifc.physical || ifc.random_address) continue;
        QString hex = ifc.hardware_address;
        hex.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        // fromHex skips characters that are not hex digits, so the byte count alone would let a
        // longer text with stray characters pass.
        if (bytes.size() != 6 || hex.size() != 12) continue;
        const auto first = static_cast<unsigned char>(bytes[0]);
        // Both marks are the lowest bits of the first byte: 0x02 is rejected, 0x3c passes.
        if (first & (kMulticastBit | kLocallyAdministeredBit)) continue;
        quint64 value = 0;
        // The first byte ends up highest: 00:1b:21:00:00:01 gives 0x001b21000001. The cast keeps
        // bytes from 0x80 up from being sign-extended over the others.
        for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
        // An all-zero address is passed over, since 0 is the answer for "none".
        if (value != 0) return value;
    }
    return 0;
}

std::vector<NetworkInterfaceInfo> local_network_interfaces() {
    std::vector<NetworkInterfaceInfo> out;
#ifdef Q_OS_LINUX
    // What /sys/class/net tells is what Qt Network reads from the kernel, and
    // reading it here keeps Qt Network out of the programs that only need the key.
    constexpr unsigned kLoopbackFlag = 0x8;  // IFF_LOOPBACK
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        NetworkInterfaceInfo info;
        info.name = name;
        info.hardware_address = QString::fromLatin1(sys_net_value(name, "address"));
        bool ok = false;
        // The entry is hexadecimal text with a prefix: "0x9" has the loopback bit, "0x1003" does
        // not.
        const unsigned flags = sys_net_value(name, "flags").toUInt(&ok, 16);
        info.loopback = ok && (flags & kLoopbackFlag);
        // A device link exists only for hardware; addr_assign_type 1 is a random address.
        info.physical = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(name));
        info.random_address = sys_net_value(name, "addr_assign_type") == "1";
        out.push_back(info);
    }
#else
    for (const QNetworkInterface &ifc : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceInfo info;
        info.name = ifc.name();
        info.hardware_address = ifc.hardwareAddress();
        info.loopback = ifc.flags().testFlag(QNetworkInterface::IsLoopBack);
        // random_address keeps its default false on this path, so the locally administered bit
        // alone has to rule such addresses out.
        info.physical = ifc.type() == QNetworkInterface::Ethernet || ifc.type() == QNetworkInterface::Wifi;
        out.push_back(info);
    }
#endif
    return out;
}

}  // namespace tarvalo
