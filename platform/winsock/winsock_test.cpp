#include "winsock/winsock.h"

#include <gtest/gtest.h>

#include "winsock/winsock_control.h"

namespace {

TEST(Winsock, NoNetworkUnlessMadeReadyAndCleanupPairsWithStartup) {
  winsock_control_reset();
  winsock_control_set_ready(false);
  WSADATA data{};
  EXPECT_EQ(WSAStartup(winsock_version(2, 2), &data), WSASYSNOTREADY);
  EXPECT_EQ(winsock_control_open_startups(), 0u);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);  // nothing was started

  winsock_control_set_ready(true);
  EXPECT_EQ(WSAStartup(winsock_version(2, 2), nullptr), WSAEFAULT);
  ASSERT_EQ(WSAStartup(winsock_version(2, 2), &data), 0);
  // Major 2 in the low byte and minor 2 in the high byte give 0x0202.
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(winsock_control_last_version(), 0x0202);
  EXPECT_EQ(winsock_control_open_startups(), 1u);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  // Refused calls count too: not ready, null data, then the success.
  EXPECT_EQ(winsock_control_startup_calls(), 3u);
  EXPECT_EQ(winsock_control_cleanup_calls(), 3u);
  // Readiness outlives this test, so the default is put back.
  winsock_control_set_ready(false);
  winsock_control_reset();
}

}  // namespace
