// Network sockets stand-in. Start-up answers "no network" unless a test has
// made it ready, and there are no socket calls: nothing here ever connects.
#pragma once

#include <cstdint>

#include "win32/win_types.h"

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
};

// The network subsystem is not ready.
constexpr int WSASYSNOTREADY = 10091;
// A null data pointer.
constexpr int WSAEFAULT = 10014;
// WSACleanup without a matching start-up.
constexpr int WSANOTINITIALISED = 10093;
constexpr int SOCKET_ERROR = -1;

constexpr WORD winsock_version(unsigned major, unsigned minor) {
  return static_cast<WORD>((major & 0xFFu) | ((minor & 0xFFu) << 8));
}

// 0 and `data` filled when ready; WSASYSNOTREADY otherwise.
int WSAStartup(WORD version_requested, WSADATA* data);
// 0 after a successful start-up; SOCKET_ERROR without one.
int WSACleanup();
