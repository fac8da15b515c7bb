// File objects of the kernel stand-in (synchronous calls in kernel_files.cpp,
// overlapped transfers in kernel_overlapped.cpp).
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "win32/kernel/kernel_handles.h"
#include "win32/win_kernel.h"

namespace platform::win32 {

constexpr DWORD unbuffered_sector = 2048;

class file_object;

// Starts an overlapped transfer on the I/O thread. ERROR_SUCCESS when it is
// under way, else the error that refuses it at once. With a routine, the
// completion is queued to the calling thread; without, the OVERLAPPED's
// event is set.
DWORD overlapped_start(const std::shared_ptr<file_object>& file, void* buffer, DWORD size, uint64_t offset,
                       bool write, LPOVERLAPPED overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine);

// Completes unfinished transfers of `file` with ERROR_OPERATION_ABORTED:
// those issued by `thread_id`, or all of them for 0.
void overlapped_cancel(const file_object* file, uint32_t thread_id);

// The OVERLAPPED status words: Internal holds one of these, InternalHigh the bytes.
constexpr ULONG_PTR overlapped_status_pending = 0x103;
constexpr ULONG_PTR overlapped_status_success = 0;
// Other results keep the Windows error in the low bits.
constexpr ULONG_PTR overlapped_status_error_base = 0xE0000000u;

class file_object final : public kernel_object {
 public:
  void on_last_handle_closed() override { overlapped_cancel(this, 0); }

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

// An injected close fault of the file named by `handle` (0 for none, or for
// a handle that is not a file's); taken once.
DWORD take_close_fault(HANDLE handle);

// The file named by `handle`, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<file_object> file_of(HANDLE handle);

// The file offset an OVERLAPPED names.
inline uint64_t overlapped_offset(const OVERLAPPED* o) {
  return (static_cast<uint64_t>(o->OffsetHigh) << 32) | o->Offset;
}

// Test faults of one path, taken when they fire (error 0 = none).
DWORD take_read_fault(const std::string& host_path);
DWORD take_write_fault(const std::string& host_path);
// Bytes the next write may write, or -1 for no limit.
int64_t take_short_write(const std::string& host_path);
// An error that refuses the next overlapped transfer at its start (0 = none).
DWORD take_start_fault(const std::string& host_path);

}  // namespace platform::win32
