// Host errno values as the Windows error numbers the engine tests for.
#pragma once

#include <cerrno>
#include <string>

#include "win32/win_kernel.h"

namespace platform::win32 {

inline DWORD error_from_errno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_READ_FAULT;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// ENOENT means a missing folder on the way (ERROR_PATH_NOT_FOUND) or a
// missing last component (ERROR_FILE_NOT_FOUND), as Windows tells them apart.
DWORD missing_path_error(const std::string& host_path);

// The Windows error for a failed host call on `host_path` that set `error`:
// ENOENT as missing_path_error tells it, the rest as error_from_errno.
DWORD path_error(int error, const std::string& host_path);

}  // namespace platform::win32
