#pragma once
// The hardware address the local key is derived from. It must be the same at
// every start of the computer, so only addresses burnt into physical devices
// count: virtual interfaces (bridges, tunnels, ifb, veth) and addresses that are
// locally administered or assigned at random change from boot to boot.
#include <QString>
#include <vector>

namespace tarvalo {

struct NetworkInterfaceInfo {
    QString name;              // "eth0", "wlp2s0"
    QString hardware_address;  // "aa:bb:cc:dd:ee:ff"
    bool loopback = false;
    bool physical = false;        // backed by a device, not made by software
    bool random_address = false;  // the system reports the address as assigned at random
};

// The address of the physical interface with the lowest name among those with a
// universally administered unicast address, as a 48-bit number; 0 when none has one.
quint64 choose_hardware_address(std::vector<NetworkInterfaceInfo> interfaces);

// This computer's interfaces (on Linux with what /sys/class/net tells of each).
std::vector<NetworkInterfaceInfo> local_network_interfaces();

}  // namespace tarvalo
