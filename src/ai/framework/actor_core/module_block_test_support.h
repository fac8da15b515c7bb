#pragma once
// A module block image as a core AI resource carries it, read back for
// tests: both streams in one aligned buffer (the second after the first),
// the first module read and constructed in place by the class registry.
// The buffer holds the module: it must outlive every use of `node`.

#include <cstdint>
#include <vector>

#include "ai/framework/actor_core/info_node.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace ai_test {

inline std::vector<uint8_t> joined_streams(const ai_module_block& block) {
  std::vector<uint8_t> bytes = block.first;
  bytes.insert(bytes.end(), block.second.begin(), block.second.end());
  return bytes;
}

struct loaded_module_block {
  explicit loaded_module_block(const ai_module_block& block) : buffer(joined_streams(block)) {
    const uint32_t prefix = static_cast<uint32_t>(block.first.size());
    mash_info info(2, buffer.data(), buffer.size(), false);
    info.set_section(0, buffer.data(), prefix);
    info.set_section(1, buffer.data() + prefix, buffer.size() - prefix);
    node = mash_read_object<info_node>(info, nullptr, 0);
    ok = info.ok() && node != nullptr;
    if (ok) mash_construct_loaded(node);
  }

  fixture_buffer buffer;
  info_node* node = nullptr;
  bool ok = false;  // read whole and constructed
};

}  // namespace ai_test
