/*
 * Tests how one network address is picked out of a list of interfaces as a number, and how that
 * list is read from the system. The first test passes hand-made lists to choose_hardware_address
 * and compares the 48-bit result, where 0 means that no interface qualifies. The second, built
 * only on Linux, compares local_network_interfaces with what Qt Network reports on the machine
 * that runs the test, so its data differs from one machine to another.
 */
#include "logic/hardware_address.h"

#include <QNetworkInterface>
#include <gtest/gtest.h>
#include <map>

using namespace tarvalo;

namespace {
// The defaults describe an ordinary physical card, so a case spells out only what differs. The
// loopback flag comes last here but third in the struct.
NetworkInterfaceInfo nic(const char *name, const char *address, bool physical = true, bool random = false,
                         bool loopback = false) {
    return NetworkInterfaceInfo{QString::fromLatin1(name), QString::fromLatin1(address), loopback, physical, random};
}
}  // namespace

// The key must survive a reboot: only burnt-in addresses of physical devices count,
// the lowest interface name first, whatever order the system lists them in.
TEST(HardwareAddress, StableChoiceOverInterfaceLists) {
    struct Case {
        const char *what;
        std::vector<NetworkInterfaceInfo> interfaces;
        quint64 expected;
    };
    // In the first octet, bit 0x01 marks multicast and 0x02 a locally administered address, so
    // 02:00:00:00:00:01 gives way to eth1. Names compare as text: enp0s31f6 comes before eth9 and
    // wlp2s0.
    const Case cases[] = {
        {"none at all", {}, 0},
        {"one physical", {nic("eth0", "00:1a:2b:3c:4d:5e")}, 0x001a2b3c4d5eULL},
        {"a down ifb with a generated address listed first",
         {nic("ifb0", "6e:12:34:56:78:9a", false), nic("enp3s0", "00:1a:2b:3c:4d:5e")}, 0x001a2b3c4d5eULL},
        {"virtual with a universal-looking address", {nic("docker0", "02:42:ac:11:00:02", false),
                                                      nic("veth1", "00:16:3e:00:00:01", false)}, 0},
        {"locally administered bit", {nic("eth0", "02:00:00:00:00:01"), nic("eth1", "00:00:5e:00:53:01")},
         0x00005e005301ULL},
        {"random assignment", {nic("wlan0", "00:11:22:33:44:55", true, true)}, 0},
        {"multicast bit", {nic("eth0", "01:00:5e:00:00:01")}, 0},
        {"lowest name wins whatever the order",
         {nic("wlp2s0", "00:aa:bb:cc:dd:ee"), nic("enp0s31f6", "00:11:22:33:44:55"), nic("eth9", "00:99:99:99:99:99")},
         0x001122334455ULL},
        {"loopback and empty or short addresses skipped",
         {nic("lo", "00:00:00:00:00:00", true, false, true), nic("a0", ""), nic("a1", "00:11:22"),
          nic("a2", "00:00:00:00:00:00"), nic("b0", "00:0c:29:aa:bb:cc")},
         0x000c29aabbccULL},
        {"only unusable ones", {nic("ifb0", "aa:bb:cc:dd:ee:ff", false), nic("eth0", "fe:ff:ff:ff:ff:ff")}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(choose_hardware_address(c.interfaces), c.expected) << c.what;
        std::vector<NetworkInterfaceInfo> reversed(c.interfaces.rbegin(), c.interfaces.rend());
        EXPECT_EQ(choose_hardware_address(reversed), c.expected) << c.what << " (reversed)";
    }
}

#ifdef Q_OS_LINUX
// The key's address is read from /sys/class/net; it must be the one Qt Network
// reports, or keys made before would no longer open.
TEST(HardwareAddress, SystemFilesListWhatQtNetworkLists) {
    std::map<QString, std::pair<quint64, bool>> from_qt, from_files;
    // An empty address becomes 0 in both maps, so interfaces without one still compare equal.
    auto number = [](const QString &address) {
        QString hex = address;
        return hex.remove(QLatin1Char(':')).toULongLong(nullptr, 16);
    };
    for (const QNetworkInterface &ifc : QNetworkInterface::allInterfaces())
        from_qt[ifc.name()] = {number(ifc.hardwareAddress()), ifc.flags().testFlag(QNetworkInterface::IsLoopBack)};
    const std::vector<NetworkInterfaceInfo> listed = local_network_interfaces();
    for (const NetworkInterfaceInfo &i : listed) from_files[i.name] = {number(i.hardware_address), i.loopback};
    // Two empty maps would be equal, so the comparison below needs at least one interface.
    ASSERT_FALSE(from_files.empty());
    EXPECT_EQ(from_files, from_qt);
}
#endif
