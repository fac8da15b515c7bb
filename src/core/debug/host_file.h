#pragma once
// Synchronous files on the host file system, for what is read whole at
// start-up (the table of contents, ini files), and the host folders that
// relative names resolve against.

#include <cstdint>

#include "core/strings/mstring.h"
#include "win32/win_types.h"

enum host_file_mode : uint32_t {
  host_file_read = 1,
  host_file_write = 2,         // created, truncated
  host_file_read_write = 3,    // opened or created
  host_file_append = 4,        // opened or created, positioned at the end
};

// A stream used by one thread at a time; callers keep it on their stack and
// rely on the destructor to close it.
class host_file {
 public:
  // Reads are issued in pieces of at most this many bytes.
  static constexpr uint32_t read_piece_size = 2 * 1024 * 1024;

  host_file();
  ~host_file();
  host_file(const host_file&) = delete;
  host_file& operator=(const host_file&) = delete;

  // Resolves the name (host_resolve_path) and opens it; the result shows in
  // is_open. A failed open changes nothing else.
  bool open(const char* name, uint32_t mode);
  // Bytes read, never more than size - position.
  uint32_t read(void* buffer, uint32_t count);
  void close();
  // size when open, else -1.
  int32_t get_size() const;

  mString path;     // the resolved path while open, empty when closed
  uint32_t mode;
  bool is_open;
  bool at_end;      // position >= size
  HANDLE handle;    // INVALID_HANDLE_VALUE when closed
  uint32_t position;
  uint32_t size;    // file size in the reading modes (1, 3), else 0
};

// A name starting with a backslash, or with a colon as its second character,
// is absolute and returned unchanged; any other is put after the host root
// folder (which ends with a backslash; no separator is added).
mString host_resolve_path(const char* name);

// True when the resolved name exists and is not a folder.
bool host_file_exists(const char* name);

// The process-wide host folders, set at start-up: the root that relative
// names resolve against, and the data folder handed to the sound layer.
extern mString host_root_path;
extern mString host_data_path;
const mString& get_host_root_path();
const mString& get_host_data_path();
