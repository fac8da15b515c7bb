/*
 * Drives one block through VirtualAlloc, VirtualQuery and VirtualFree, then tries requests that
 * must be refused and reads the system information under a changed processor count. The steps of
 * the first test depend on their order, since each one works on the block as the last one left it.
 * Where VirtualQuery has no field for a fact, such as the top-down flag, the tests read the
 * reservations() snapshot instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;

// Matches the base exactly, so an address further inside a reservation counts as not reserved.
bool reserved(uintptr_t base) {
  for (const auto& r : kc::reservations()) {
    if (r.base == base) return true;
  }
  return false;
}

TEST(KernelMemory, ReserveCommitQueryAndRelease) {
  const SIZE_T size = 0x40000 + 100;  // rounded up to whole pages
  char* block = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 65536, 0u);
  EXPECT_EQ(block[0], 0);
  std::memset(block, 0xAB, size);  // committed read-write

  MEMORY_BASIC_INFORMATION info;
  ASSERT_EQ(VirtualQuery(block, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.BaseAddress, block);
  EXPECT_EQ(info.AllocationBase, block);
  EXPECT_EQ(info.State, MEM_COMMIT);
  EXPECT_EQ(info.Protect, PAGE_READWRITE);
  // 0x40064 bytes round up to 0x41 pages of 0x1000.
  EXPECT_EQ(info.RegionSize, 0x41000u);

  // Inside the reservation: the page, its reservation, the rest of it.
  ASSERT_EQ(VirtualQuery(block + 0x1234, &info, sizeof info), sizeof info);
  // 0x1234 is masked down to its page at 0x1000, which leaves 0x41000 - 0x1000 = 0x40000 to the
  // end.
  EXPECT_EQ(info.BaseAddress, block + 0x1000);
  EXPECT_EQ(info.AllocationBase, block);
  EXPECT_EQ(info.RegionSize, 0x40000u);

  // Starts false, so a missing record fails the check just as a cleared flag does.
  bool top_down = false;
  for (const auto& r : kc::reservations()) {
    if (r.base == reinterpret_cast<uintptr_t>(block)) top_down = r.top_down;
  }
  EXPECT_TRUE(top_down);

  // Refused: a release inside, with a size, or a decommit.
  EXPECT_FALSE(VirtualFree(block + 0x1000, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(VirtualFree(block, size, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(block, 0x1000, MEM_DECOMMIT));
  // A refused call must leave the record in place, or the real release below would fail.
  EXPECT_TRUE(reserved(reinterpret_cast<uintptr_t>(block)));

  ASSERT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_FALSE(reserved(reinterpret_cast<uintptr_t>(block)));
  ASSERT_EQ(VirtualQuery(block, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.State, MEM_FREE);
  EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));  // twice
}

TEST(KernelMemory, RefusesWhatItDoesNotModel) {
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelSystem, SystemInfoAndProcessorOverride) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, 4096u);
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  kc::set_processor_count(2);
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, 2u);
  // One bit per processor: two processors give binary 11, which is 3.
  EXPECT_EQ(info.dwActiveProcessorMask, 3u);
  kc::set_processor_count(0);
}

}  // namespace
