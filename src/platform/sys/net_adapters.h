#pragma once
// The network adapters of this machine (getifaddrs): every interface with a
// hardware address that is not the loopback, in the order the system lists
// them.

#include <QByteArray>
#include <QString>
#include <vector>

namespace sys {

struct NetAdapter {
  QString name;
  QByteArray hardwareAddress;  // the address bytes (6 for Ethernet)
  QString ipAddress;           // first IPv4 address, dotted; "0.0.0.0" without one
};

// Result codes of ListAdapters.
inline constexpr int kAdaptersOk = 0;
inline constexpr int kNoAdapters = 232;  // no adapter information on this machine

// Fills adapters. kAdaptersOk, kNoAdapters, or the errno of a failed listing
// (the reason in *why).
int ListAdapters(std::vector<NetAdapter>& adapters, QString* why = nullptr);

}  // namespace sys
