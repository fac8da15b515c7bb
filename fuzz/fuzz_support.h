// Shared by the fuzz targets: quiet debug output, a private temporary folder,
// files written from the input, and buffers whose end the sanitizer guards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"

// Debug output is dropped (RUVADE_FUZZ_VERBOSE=1 keeps it on stderr): damaged
// input is reported on every run, which would drown the fuzzer's own lines.
// The stand-ins' call log keeps nothing.
void fuzz_quiet();

// A folder of this process under /tmp, made on first use and removed at exit
// (host path, no trailing slash).
const std::string& fuzz_folder();

// Writes the bytes to `name` inside fuzz_folder(); the host path.
std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size);

// The input's bytes at an aligned address, with nothing usable behind their
// end: under the sanitizer the rest of the allocation is poisoned, so any
// read or write past the input is reported.
class fuzz_buffer {
 public:
  fuzz_buffer(const uint8_t* data, size_t size, size_t alignment = 16);
  ~fuzz_buffer();
  fuzz_buffer(const fuzz_buffer&) = delete;
  fuzz_buffer& operator=(const fuzz_buffer&) = delete;

  uint8_t* data() { return data_; }
  uint32_t size() const { return static_cast<uint32_t>(size_); }

 private:
  uint8_t* data_;
  size_t size_;
  size_t rounded_;
};

// A pack entry over the buffer as a mashable handler sees one: the 16-byte
// mash header in front, the object behind it (none for fewer bytes).
inline resource_entry fuzz_mashed_entry(fuzz_buffer& buf, uint32_t name_hash) {
  resource_entry entry{};
  entry.name = name_hash;
  entry.size = buf.size();
  entry.data = buf.data();
  entry.object = buf.size() >= 16 ? buf.data() + 16 : nullptr;
  return entry;
}

// A mashed resource class loaded from the buffer in place as its handler
// loads a pack entry (unmash_resource), the loaded object handed to `use`,
// then released as the unload releases it. A refused image keeps no object.
template <class T, class F>
void fuzz_load_mashed(fuzz_buffer& buf, F&& use, uint32_t name_hash = 0x51A11u) {
  resource_entry entry = fuzz_mashed_entry(buf, name_hash);
  if (T* object = unmash_resource<T>(&entry)) use(*object);
  release_resource<T>(&entry);
}

struct IDirect3DDevice9;
// A 16 x 16 windowed device of the Direct3D stand-in with a D24S8 depth
// buffer, on a test window, its call log off: the renderer's handlers put
// what they load on it. A target that cannot have one stops at once.
IDirect3DDevice9* fuzz_create_device();

// Takes bytes off the front of the input: a small number that steers the
// harness, read before the rest is handed to the parser.
struct fuzz_input {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};
