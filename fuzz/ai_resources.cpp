// AI resources (".ASG" state graphs, ".BAI" core AI resources, default
// values): the first byte picks the type, the rest is the mashed image,
// fixed up and checked by the real loader's steps, then searched (a core AI
// resource also builds an ai_core, which fixes up its copy of the module
// block) and released; nothing may read outside the input.
#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/data/core_ai_resource.h"
#include "ai/data/default_values.h"
#include "ai/data/state_graph.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_values.h"

namespace {

template <class T, class Use>
void load(uint8_t* bytes, uint32_t size, Use&& use) {
  mash_info info(2, bytes, size, true);
  if (!info.ok()) return;
  T* object = reinterpret_cast<T*>(info.take(0, 4, sizeof(T)));
  if (object == nullptr) return;
  object->unmash(info, nullptr, 0);
  if (!info.ok()) return;
  char why[192];
  if (!object->check_loaded(why, sizeof(why))) return;
  object->post_load();
  use(*object);
  object->release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_param_mash_classes();
  bind_ai_core_mash_classes();
  bind_ai_module_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_buffer buf(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      load<state_graph>(buf.data(), buf.size(), [](state_graph& g) {
        for (uint32_t i = 0; i < g.nodes.count && i < 256; ++i) g.find_node(g.nodes.data[i]->name + 1);
        g.find_node(0x10);
      });
      break;
    case 1:
      load<core_ai_resource>(buf.data(), buf.size(), [](core_ai_resource& r) {
        r.allows_base_machine(resource_key(0x10, 85));
        r.default_base_machine();
        r.default_locomotion();
        // A core built from it fixes its own copy of the module block up.
        delete new ai_core(&r, nullptr, nullptr);
      });
      break;
    default:
      load<default_values>(buf.data(), buf.size(), [](default_values& d) {
        d.get_string(0x10);
        d.get_float(0x10);
      });
      break;
  }
  return 0;
}
