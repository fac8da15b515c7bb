// File objects of the kernel stand-in (synchronous calls in kernel_files.cpp,
// overlapped transfers in kernel_overlapped.cpp).
#pragma once

#include <unistd.h>

#include <string>

#include "win32/kernel_handles.h"
#include "win32/win_kernel.h"

namespace platform::win32 {

constexpr DWORD unbuffered_sector = 2048;

class file_object final : public kernel_object {
 public:
  ~file_object() override {
    if (fd >= 0) ::close(fd);
  }
  const char* kind() const override { return "file"; }

  int fd = -1;
  std::string host_path;     // absolute; keys the test faults
  std::string windows_path;  // as the engine gave it
  DWORD access = 0;
  DWORD share = 0;
  DWORD flags = 0;

  bool overlapped() const { return (flags & FILE_FLAG_OVERLAPPED) != 0; }
  bool unbuffered() const { return (flags & FILE_FLAG_NO_BUFFERING) != 0; }
};

// Windows' rules for unbuffered transfers: buffer address, offset and size
// are whole sectors. Counts a refusal for kernel_control.
bool unbuffered_transfer_allowed(const file_object& file, const void* buffer, uint64_t offset, DWORD size);

// Test faults of one path, taken when they fire (error 0 = none).
DWORD take_read_fault(const std::string& host_path);
DWORD take_write_fault(const std::string& host_path);
// Bytes the next write may write, or -1 for no limit.
int64_t take_short_write(const std::string& host_path);

}  // namespace platform::win32
