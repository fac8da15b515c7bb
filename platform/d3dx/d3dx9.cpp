// D3DXSaveTextureToFileA over our PNG writer. The name comes from the game
// (a screenshot's name may come from a console command), so it is held to
// the current folder: the host mapping resolves "..", drives and
// backslashes, and whatever still points outside is refused.
#include "d3dx/d3dx9.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/call_log.h"
#include "common/host_path.h"
#include "d3d9/d3d9_control.h"
#include "d3dx/d3dx_control.h"
#include "d3dx/d3dx_png.h"

namespace {

// The lock guards both the list and the pending failure, since saves and control calls may come
// from different threads.
struct save_log {
  std::mutex lock;
  std::vector<d3dx_saved_file> files;
  HRESULT next_failure = S_OK;
};

// Allocated once and never deleted, so it can still be used while other static objects are being
// destroyed at exit.
save_log& log_state() {
  static save_log* s = new save_log;
  return *s;
}

// Level 0 as A8R8G8B8 words. Default-pool textures that are not dynamic
// cannot be locked (Direct3D refuses it; D3DX reads render targets through
// the device instead), so the stand-in's own read serves them.
bool read_level0(IDirect3DTexture9* texture, const D3DSURFACE_DESC& desc, std::vector<uint32_t>* pixels) {
  // Widened before multiplying, so the product is not cut to 32 bits.
  const size_t count = size_t{desc.Width} * desc.Height;
  if (desc.Pool == D3DPOOL_DEFAULT && !(desc.Usage & D3DUSAGE_DYNAMIC)) {
    *pixels = d3d9_control_read_texture(texture, 0);
    // A read that did not deliver the whole level shows up as a wrong size.
    return pixels->size() == count;
  }
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
  bool ok = locked.pBits != nullptr && locked.Pitch >= static_cast<INT>(desc.Width * 4);
  if (ok) {
    pixels->resize(count);
    // Copied row by row because the pitch may be larger than the row. With a width of 3 and a
    // pitch of 16, each row copies 12 bytes and skips 4.
    for (UINT y = 0; y < desc.Height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t{y} * static_cast<size_t>(locked.Pitch);
      memcpy(pixels->data() + size_t{y} * desc.Width, row, size_t{desc.Width} * 4);
    }
  }
  texture->UnlockRect(0);
  return ok;
}

// Resolves symbolic links as well as dots. An empty result means the path could not be resolved,
// for instance because it does not exist.
std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The host path for `name`, or the reason it is refused. `folder_missing`
// tells a folder that does not exist (a write failure) from an escape.
bool map_inside_working_folder(const std::string& name, std::string* host, std::string* why, bool* folder_missing) {
  *folder_missing = false;
  const std::string mapped = platform::host_path_from_windows(name);
  if (mapped.empty() || mapped == "." || mapped.back() == '/') {
    *why = "no file name";
    return false;
  }
  if (mapped[0] == '/') {
    *why = "outside the current folder (absolute)";
    return false;
  }
  // The mapping resolves ".." by name and keeps only those that climb above
  // where the path starts.
  if (mapped == ".." || mapped.compare(0, 3, "../") == 0) {
    *why = "outside the current folder (..)";
    return false;
  }
  // Only the folder part is resolved, because the file itself may not exist yet. "shots/a.png"
  // gives "shots" and "a.png" gives ".".
  const size_t slash = mapped.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : mapped.substr(0, slash);
  const std::string working = real_path(".");
  const std::string resolved = real_path(folder);
  if (working.empty() || resolved.empty()) {
    *why = "folder not found";
    *folder_missing = true;
    return false;
  }
  // A common prefix is not enough: with /home/game as the working folder, /home/game2 shares all
  // its characters, and only the test for '/' at the next position refuses it. The root folder is
  // a case of its own because its path already ends in the slash.
  const bool inside = resolved == working || working == "/" ||
                      (resolved.size() > working.size() && resolved.compare(0, working.size(), working) == 0 &&
                       resolved[working.size()] == '/');
  if (!inside) {
    *why = "outside the current folder (link)";
    return false;
  }
  *host = mapped;
  return true;
}

// True only if every byte was written and the close succeeded.
bool write_file(const std::string& host, const std::vector<uint8_t>& bytes) {
  // A link in the last place is not followed out of the folder either.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal may interrupt the write before any byte is taken; the same range is then tried
    // again. A short write just moves done forward.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The result of close counts too, because some file systems report a delayed write error only
  // there.
  const bool closed = ::close(fd) == 0;
  return done == bytes.size() && closed;
}

// Checks run from the arguments to the texture, the injected failure, the name and finally the
// file, and the first refusal sets the note and the result. The entry fills up on the way:
// host_path once the name is accepted, width and height only after the file is written.
HRESULT save(const char* name, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture, d3dx_saved_file* entry,
             std::string* note) {
  if (!name || !*name || !texture) {
    *note = "missing name or texture";
    return D3DERR_INVALIDCALL;
  }
  if (format != D3DXIFF_PNG) {
    *note = "file format not written";
    return D3DERR_INVALIDCALL;
  }
  if (texture->GetType() != D3DRTYPE_TEXTURE) {
    *note = "not a 2-D texture";
    return D3DERR_INVALIDCALL;
  }
  auto* texture2d = static_cast<IDirect3DTexture9*>(texture);
  D3DSURFACE_DESC desc{};
  if (FAILED(texture2d->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) {
    *note = "no level 0";
    return D3DERR_INVALIDCALL;
  }
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
    *note = "pixel format not written";
    return D3DERR_INVALIDCALL;
  }
  std::vector<uint32_t> pixels;
  if (!read_level0(texture2d, desc, &pixels)) {
    *note = "level 0 cannot be read";
    return D3DERR_INVALIDCALL;
  }
  {
    // An injected failure is used up by the first save that gets this far; a save refused for its
    // arguments or an unreadable texture leaves it pending. The inner scope drops the lock before
    // the slow encoding and writing.
    save_log& s = log_state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.next_failure != S_OK) {
      HRESULT injected = s.next_failure;
      s.next_failure = S_OK;
      *note = "injected failure";
      return injected;
    }
  }
  std::string host, why;
  bool folder_missing = false;
  if (!map_inside_working_folder(name, &host, &why, &folder_missing)) {
    *note = why;
    // A missing folder counts as a write failure; every other refusal of the name is a bad
    // argument.
    return folder_missing ? E_FAIL : D3DERR_INVALIDCALL;
  }
  entry->host_path = host;
  std::vector<uint8_t> rgba(pixels.size() * 4);
  // The top byte of an X8R8G8B8 texel has no defined meaning, so it must not reach the file as
  // alpha.
  const bool opaque = desc.Format == D3DFMT_X8R8G8B8;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t p = pixels[i];
    // Turns the packed word into the byte order of PNG: 0x80112233 becomes 11 22 33 80.
    rgba[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(p);
    rgba[i * 4 + 3] = opaque ? 0xFF : static_cast<uint8_t>(p >> 24);
  }
  // Encoded in full before the file is opened, so a failure cannot leave a
  // truncated file where an older one was.
  std::vector<uint8_t> png = platform::d3dx::png_encode_rgba(rgba.data(), desc.Width, desc.Height);
  if (png.empty()) {
    *note = "image too large";
    return E_OUTOFMEMORY;
  }
  if (!write_file(host, png)) {
    *note = "write failed";
    return E_FAIL;
  }
  entry->width = desc.Width;
  entry->height = desc.Height;
  return D3D_OK;
}

}  // namespace

// Failed saves are logged and recorded as well, with their result. A null name is replaced by an
// empty one before the entry is built, since a std::string cannot be made from null.
HRESULT D3DXSaveTextureToFileA(const char* name, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const void* palette) {
  d3dx_saved_file entry{name ? name : "", "", 0, 0, D3D_OK};
  std::string note;
  entry.result = save(name, format, texture, &entry, &note);
  char tail[48];
  snprintf(tail, sizeof tail, " %d -> 0x%08x", static_cast<int>(format), static_cast<unsigned>(entry.result));
  platform::call_log_record("d3dx", "D3DXSaveTextureToFileA",
                            "\"" + entry.name + "\"" + tail + (note.empty() ? "" : " (" + note + ")"));
  save_log& s = log_state();
  // Taken only after save has returned: save locks the same mutex, which is not recursive.
  std::lock_guard<std::mutex> guard(s.lock);
  s.files.push_back(entry);
  return entry.result;
}

// Returns a copy made under the lock, so later saves do not change what the caller holds.
std::vector<d3dx_saved_file> d3dx_control_saved_files() {
  save_log& s = log_state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.files;
}

// Also drops a failure that was set but not yet used, so it cannot reach a later test.
void d3dx_control_clear() {
  save_log& s = log_state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.files.clear();
  s.next_failure = S_OK;
}

// Holds one pending result: a second call replaces the first, and S_OK cancels it.
void d3dx_control_fail_next_save(HRESULT result) {
  save_log& s = log_state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.next_failure = result;
}

// Reads a PNG back into A8R8G8B8 words, the reverse of the conversion in save, so a test can
// compare texels directly. The error pointer may be null when the file cannot be opened, and the
// image is left alone until decoding has succeeded.
bool d3dx_control_read_png(const std::string& host_path, d3dx_png_image* image, std::string* error) {
  FILE* f = fopen(host_path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot open " + host_path;
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  platform::d3dx::png_rgba decoded;
  if (!platform::d3dx::png_decode_rgba(bytes.data(), bytes.size(), &decoded, error)) return false;
  image->width = decoded.width;
  image->height = decoded.height;
  image->pixels.resize(size_t{decoded.width} * decoded.height);
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    const uint8_t* p = decoded.rgba.data() + i * 4;
    image->pixels[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  return true;
}

namespace {

// One string per thread, so loads running in parallel do not overwrite each other's reason.
thread_local std::string create_error;

// Lets each failing path store its reason and return its code in one statement.
HRESULT refuse(HRESULT result, const std::string& why) {
  create_error = why;
  return result;
}

// PNG stores numbers with the high byte first: 00 00 01 00 is 256. Each shifted byte is widened to
// unsigned first, so a high bit cannot overflow a signed int.
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One mip level as A8R8G8B8 words, row by row.
struct level_pixels {
  UINT width;
  UINT height;
  // Tightly packed, width * height words with no padding between rows.
  std::vector<uint32_t> words;
};

// The next level down: each texel the mean of the (up to) 2 x 2 above it.
level_pixels half_level(const level_pixels& above) {
  // Each edge is halved and rounded down but never below 1, as Direct3D sizes its mip levels: 64 x
  // 1 becomes 32 x 1.
  level_pixels out{above.width > 1 ? above.width / 2 : 1, above.height > 1 ? above.height / 2 : 1, {}};
  out.words.resize(size_t{out.width} * out.height);
  for (UINT y = 0; y < out.height; ++y) {
    for (UINT x = 0; x < out.width; ++x) {
      uint32_t sums[4] = {0, 0, 0, 0};
      uint32_t count = 0;
      for (UINT dy = 0; dy < 2; ++dy) {
        for (UINT dx = 0; dx < 2; ++dx) {
          const UINT sx = x * 2 + dx, sy = y * 2 + dy;
          // When an edge above is only 1 texel long, the second sample does not exist. It is left
          // out of both sums and count, so a 1-texel edge gives a mean of two texels instead of a
          // darker mean of four.
          if (sx >= above.width || sy >= above.height) continue;
          const uint32_t w = above.words[size_t{sy} * above.width + sx];
          // Channels are summed apart, since adding packed words would carry from one channel into
          // the next.
          for (int c = 0; c < 4; ++c) sums[c] += (w >> (8 * c)) & 0xFFu;
          ++count;
        }
      }
      uint32_t w = 0;
      // Half the count is added to round to nearest: values 1, 2, 2 and 2 sum to 7, and (7 + 2) /
      // 4 gives 2 where plain division gives 1. At least the first sample always exists, so count
      // is never 0.
      for (int c = 0; c < 4; ++c) w |= ((sums[c] + count / 2) / count) << (8 * c);
      out.words[size_t{y} * out.width + x] = w;
    }
  }
  return out;
}

// The pixels must have the size of the texture's level, because the loop takes its row count and
// row length from them. Rows go to the pitch the lock reports, and a failure to unlock is passed
// on as well.
HRESULT fill_level(IDirect3DTexture9* texture, UINT level, const level_pixels& pixels) {
  D3DLOCKED_RECT locked{};
  const HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
  if (hr != D3D_OK) return hr;
  for (UINT y = 0; y < pixels.height; ++y)
    memcpy(static_cast<uint8_t*>(locked.pBits) + size_t{y} * static_cast<size_t>(locked.Pitch),
           &pixels.words[size_t{y} * pixels.width], size_t{pixels.width} * 4);
  return texture->UnlockRect(level);
}

// The output is set to null as soon as the pointer is known to be good and gets the texture only
// when every level is filled, so the caller never receives a partly written one.
HRESULT create_from_memory(IDirect3DDevice9* device, const void* data, UINT size, IDirect3DTexture9** texture) {
  if (texture == nullptr) return refuse(D3DERR_INVALIDCALL, "no texture pointer");
  *texture = nullptr;
  if (device == nullptr || data == nullptr) return refuse(D3DERR_INVALIDCALL, "no device or no data");
  if (size > d3dx_max_file_bytes)
    return refuse(D3DXERR_INVALIDDATA, std::to_string(size) + " bytes, above the limit of " +
                                           std::to_string(d3dx_max_file_bytes));
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The size from the header first, so an oversize image is never decoded.
  if (size >= 24 && memcmp(bytes + 12, "IHDR", 4) == 0) {
    const uint32_t width = be32(bytes + 16), height = be32(bytes + 20);
    if (width > d3dx_max_file_edge || height > d3dx_max_file_edge)
      return refuse(D3DXERR_INVALIDDATA, std::to_string(width) + " x " + std::to_string(height) +
                                             " texels, above the limit of " + std::to_string(d3dx_max_file_edge));
  }
  platform::d3dx::png_rgba image;
  std::string why;
  if (!platform::d3dx::png_decode_rgba(bytes, size, &image, &why)) return refuse(D3DXERR_INVALIDDATA, why);
  IDirect3DTexture9* made = nullptr;
  // A level count of 0 asks Direct3D for the full chain down to 1 x 1; a 64 x 32 image gets 7
  // levels.
  HRESULT hr = device->CreateTexture(image.width, image.height, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made, nullptr);
  // A success code without a texture is turned into E_FAIL, so the caller does not see success
  // with a null result.
  if (hr != D3D_OK || made == nullptr) return refuse(hr != D3D_OK ? hr : E_FAIL, "the device made no texture");
  level_pixels level{image.width, image.height, {}};
  level.words.resize(size_t{image.width} * image.height);
  for (size_t i = 0; i < level.words.size(); ++i) {
    const uint8_t* p = image.rgba.data() + i * 4;
    level.words[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  const UINT levels = made->GetLevelCount();
  for (UINT i = 0; i < levels; ++i) {
    // Each level is made from the one before it, so the loop must run in order from level 0.
    if (i > 0) level = half_level(level);
    hr = fill_level(made, i, level);
    if (hr != D3D_OK) {
      // The texture has not been handed out yet, so this reference has to be dropped here.
      made->Release();
      return refuse(hr, "level " + std::to_string(i) + " could not be written");
    }
  }
  *texture = made;
  // Clears the reason left by an earlier failure on this thread; the log line and
  // d3dx_last_create_error read an empty string as success.
  create_error.clear();
  return D3D_OK;
}

}  // namespace

// The reason is read on the thread that just did the work, so it belongs to this call.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
  const HRESULT hr = create_from_memory(device, data, size, texture);
  char args[96];
  snprintf(args, sizeof args, "%u bytes -> 0x%08x", size, static_cast<unsigned>(hr));
  platform::call_log_record("d3dx", "D3DXCreateTextureFromFileInMemory",
                            std::string(args) + (create_error.empty() ? "" : " (" + create_error + ")"));
  return hr;
}

// The pointer refers to the calling thread's string and holds only until that thread's next load;
// copy the text to keep it longer.
const char* d3dx_last_create_error() { return create_error.c_str(); }
