/*
 * Builds the adapter list from one getifaddrs snapshot in two passes. The link-layer (AF_PACKET)
 * entries give the names and hardware addresses. The IPv4 entries are then matched to those
 * adapters by interface name. The snapshot is freed only after both passes, because both read the
 * names and addresses out of it.
 */
#include "platform/sys/net_adapters.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace sys {

int ListAdapters(std::vector<NetAdapter>& adapters, QString* why) {
  adapters.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    int err = errno;
    if (why) *why = QString::fromLocal8Bit(std::strerror(err));
    return err;
  }
  // First pass: the interfaces with a hardware address, in listing order.
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    if (a->ifa_flags & IFF_LOOPBACK) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    // Link entries with an empty hardware address are not adapters here and are skipped.
    if (ll->sll_halen == 0) continue;
    NetAdapter adapter;
    adapter.name = QString::fromLocal8Bit(a->ifa_name);
    adapter.hardwareAddress =
        QByteArray(reinterpret_cast<const char*>(ll->sll_addr), ll->sll_halen);
    adapter.ipAddress = QStringLiteral("0.0.0.0");
    adapters.push_back(adapter);
  }
  // Second pass: the first IPv4 address of each.
  for (NetAdapter& adapter : adapters) {
    QByteArray name = adapter.name.toLocal8Bit();
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      if (std::strcmp(a->ifa_name, name.constData()) != 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      // An address that fails to format is passed over, and the search goes on to the next IPv4
      // entry of that name.
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
        adapter.ipAddress = QString::fromLatin1(text);
        break;
      }
    }
  }
  ::freeifaddrs(list);
  return adapters.empty() ? kNoAdapters : kAdaptersOk;
}

}  // namespace sys
