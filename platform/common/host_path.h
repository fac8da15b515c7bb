// Paths between the engine's Windows forms and the host's.
//
// In: backslashes become slashes, a drive ("C:") is dropped, "." and ".."
// are resolved by name (as Windows does), and each component that does not
// exist as written is matched case-insensitively in its folder, for data
// copied from Windows. Paths without a leading separator stay relative to
// the current folder.
//
// Out: host paths are handed to the engine Windows-shaped:
// "/home/u/g/x" -> "\home\u\g\x", so "\" or "X:" means absolute to it.
#pragma once

#include <string>

namespace platform {

std::string host_path_from_windows(const std::string& windows_path);

std::string windows_path_from_host(const std::string& host_path);

// The absolute form of a mapped host path (relative paths joined to the
// current folder), used to key per-path test controls.
std::string host_path_absolute(const std::string& host_path);

}  // namespace platform
