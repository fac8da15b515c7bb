#pragma once
// The UI record tests' loader: a record image fixed up in place as its
// handler does, released at the end.

#include <cstdint>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"

template <class T>
struct loaded_record {
  explicit loaded_record(const std::vector<uint8_t>& bytes, uint32_t type) : buffer(bytes) {
    entry.name = 0x5150;
    entry.type = type;
    entry.size = static_cast<uint32_t>(buffer.size());
    entry.data = buffer.data();
    entry.object = buffer.data() + 16;
    root = unmash_resource<T>(&entry);
  }
  ~loaded_record() { release_resource<T>(&entry); }
  fixture_buffer buffer;
  resource_entry entry{};
  T* root = nullptr;
};
