// Virtual memory over mmap with a map of reservations behind VirtualQuery.
// Every reservation is committed whole and released whole, which is all the
// engine's heaps ask for; anything else is refused as Windows would refuse
// a release that is not a reservation base.
#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>

#include "common/system_allocator.h"

#include "common/call_log.h"
#include "win32/kernel/kernel_control.h"
#include "win32/win_kernel.h"

namespace {

constexpr uintptr_t page_size = 4096;
constexpr uintptr_t granularity = 65536;

struct reservation_record {
  size_t size;
  bool top_down;
};

struct memory_state {
  std::mutex mutex;
  // By base. Its nodes come from the C library: the engine's heap grows
  // through VirtualAlloc, which inserts here under the mutex.
  std::map<uintptr_t, reservation_record, std::less<uintptr_t>,
           platform::system_allocator<std::pair<const uintptr_t, reservation_record>>>
      reservations;
};

memory_state& memory() {
  static memory_state* s = new memory_state;
  return *s;
}

std::string hex(uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, value);
  return text;
}

}  // namespace

namespace platform::kernel_control {

std::vector<reservation> reservations() {
  memory_state& m = memory();
  // Copied under the mutex into C library memory only: the caller's vector
  // comes from the engine's heap, which may grow through VirtualAlloc and so
  // want the mutex this thread would be holding.
  std::vector<reservation, platform::system_allocator<reservation>> held;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    held.reserve(m.reservations.size());
    for (const auto& [base, record] : m.reservations) held.push_back({base, record.size, record.top_down});
  }
  return std::vector<reservation>(held.begin(), held.end());
}

}  // namespace platform::kernel_control

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect) {
  const DWORD both = MEM_RESERVE | MEM_COMMIT;
  if (address != nullptr || size == 0 || (allocation_type & both) != both ||
      (allocation_type & ~(both | MEM_TOP_DOWN)) != 0 || protect != PAGE_READWRITE) {
    platform::call_log_record("win32", "VirtualAlloc", "refused size=" + std::to_string(size));
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t rounded = (size + page_size - 1) & ~(page_size - 1);
  if (rounded < size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Over-map by one granule less a page, then trim to a 64 KiB boundary.
  const size_t span = rounded + granularity - page_size;
  if (span < rounded) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t base = (start + granularity - 1) & ~(granularity - 1);
  if (base > start) munmap(mapped, base - start);
  uintptr_t end = base + rounded;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  const bool top_down = (allocation_type & MEM_TOP_DOWN) != 0;
  {
    memory_state& m = memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.reservations[base] = {rounded, top_down};
  }
  platform::call_log_record("win32", "VirtualAlloc",
                            hex(base) + " size=" + std::to_string(rounded) + (top_down ? " top-down" : ""));
  return reinterpret_cast<LPVOID>(base);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type) {
  uintptr_t base = reinterpret_cast<uintptr_t>(address);
  size_t length = 0;
  bool known = false;
  {
    memory_state& m = memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.reservations.find(base);
    if (free_type == MEM_RELEASE && size == 0 && it != m.reservations.end()) {
      known = true;
      length = it->second.size;
      m.reservations.erase(it);
    }
  }
  // Logged outside the mutex: the log's text comes from the engine's heap,
  // which may grow through VirtualAlloc.
  if (!known) {
    platform::call_log_record("win32", "VirtualFree", "refused " + hex(base) + " size=" + std::to_string(size));
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  munmap(address, length);
  platform::call_log_record("win32", "VirtualFree", hex(base) + " size=" + std::to_string(length));
  return TRUE;
}

SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length) {
  if (buffer == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t page = at & ~(page_size - 1);
  memory_state& m = memory();
  std::lock_guard<std::mutex> lock(m.mutex);
  auto next = m.reservations.upper_bound(at);
  if (next != m.reservations.begin()) {
    auto it = std::prev(next);
    if (at < it->first + it->second.size) {
      buffer->BaseAddress = reinterpret_cast<PVOID>(page);
      buffer->AllocationBase = reinterpret_cast<PVOID>(it->first);
      buffer->AllocationProtect = PAGE_READWRITE;
      buffer->RegionSize = it->first + it->second.size - page;
      buffer->State = MEM_COMMIT;
      buffer->Protect = PAGE_READWRITE;
      buffer->Type = MEM_PRIVATE;
      return sizeof(MEMORY_BASIC_INFORMATION);
    }
  }
  // Not ours: reported free up to the next reservation.
  buffer->BaseAddress = reinterpret_cast<PVOID>(page);
  buffer->AllocationBase = nullptr;
  buffer->AllocationProtect = 0;
  buffer->RegionSize = next != m.reservations.end() ? next->first - page : page_size;
  buffer->State = MEM_FREE;
  buffer->Protect = PAGE_NOACCESS;
  buffer->Type = 0;
  return sizeof(MEMORY_BASIC_INFORMATION);
}
