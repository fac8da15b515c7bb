// Animation logic definitions (".ALS") as the resource handler loads them: a
// written definition with layers, scripted states, categories, groups, rule
// lists, events and parameters whose bytes the input changes (XORed over the
// image from the start), then loaded with its check, searched and unloaded,
// so the record walks, the rule reader and the release run over whatever the
// reader let through.
#include <cstdint>
#include <vector>

#include "anim/als/definition/als_definition.h"
#include "anim/als/definition/als_definition_handler.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/rules/als_rules.h"
#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_writer.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/params/param_list.h"

namespace {

std::vector<uint8_t> written() {
  als_definition_desc desc;
  als_state_desc idle;
  idle.name = "Idle";
  idle.category = "Ground";
  idle.anim_name = "idle";
  idle.params.present = true;
  idle.params.values = {als_param_desc::of_float("playback_speed", 1.0f),
                        als_param_desc::of_string("script_exe", "exe")};
  idle.events = {{1, 0.5f, false, 0, 0}, {2, 0.25f, true, 1, 3}};
  als_entry_desc ref;
  ref.rules = {{0, {3u, 0.5f}}, {20, {7u, 1.0f, 2.0f}}};
  ref.word = 0;
  idle.entries.shorts = {ref};
  als_entry_desc set;
  set.transitions = {{{{0, {1u, 0.0f}}}, {{compute_string_hash("Walk"), 1.0f}}, 0}};
  idle.entries.longs = {set};
  idle.rate_table = {{2.0f, 0.0f, 1.0f}};
  als_state_desc walk = idle;
  walk.name = "Walk";
  walk.base_layer = false;
  desc.base.states = {idle, walk};
  als_category_desc ground;
  ground.name = "Ground";
  ground.params.present = true;
  ground.params.values = {als_param_desc::of_int("n", 1)};
  ground.entry_blocks = {set};
  desc.base.categories = {ground};
  als_group_desc group;
  group.entries.longs = {set};
  desc.base.groups = {group};
  als_machine_desc layer;
  layer.layer_id = 2;
  layer.states = {idle};
  desc.layers = {layer};
  return als_write_definition(desc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), als::bind_meta_anim_mash_classes(), als::bind_rule_mash_classes(),
                       als::bind_als_definition_mash_classes(), register_mash_classes(), true);
  (void)ready;
  static const std::vector<uint8_t> image = written();
  std::vector<uint8_t> bytes = image;
  for (size_t i = 0; i < size && i < bytes.size(); ++i) bytes[i] ^= data[i];

  fuzz_buffer buffer(bytes.data(), bytes.size());
  resource_entry entry{};
  entry.name = 1;
  entry.type = als_definition_resource_type;
  entry.size = buffer.size();
  entry.data = buffer.data();
  entry.object = buffer.data() + 16;
  auto* definition = unmash_resource<als::animation_logic_system_shared>(&entry);
  if (definition == nullptr) return 0;
  if (definition->base != nullptr) {
    for (als::state* s : definition->base->states) {
      definition->base->find_state(s->name);
      definition->base->find_category(s->category);
      if (s->parameters != nullptr) s->parameters->get_float(compute_string_hash("playback_speed"), 1.0f, nullptr);
    }
  }
  release_resource<als::animation_logic_system_shared>(&entry);
  return 0;
}
