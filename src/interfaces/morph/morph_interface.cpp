#include "interfaces/morph/morph_interface.h"

#include <mutex>
#include <unordered_map>

#include "entity/actor/actor.h"
#include "interfaces/morph/viseme_stream.h"
#include "interfaces/live_registry.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "render/render_game_services.h"

namespace {
constexpr uint32_t region_partition = 3;

live_registry<morph_interface> registry;

// The key each interface's expression was set to, with the primary
// animation made for it (null when none could be made). The loaded image
// has no room for the key, so it is kept beside the interfaces; a record
// counts only while the interface's primary animation is still that one.
// Expressions are set from the animation jobs, hence the lock.
struct expression_record {
  const void* animation;
  resource_key key;
};
std::mutex expressions_lock;
std::unordered_map<const morph_interface*, expression_record> expressions;

void forget_expression(const morph_interface* m) {
  std::lock_guard<std::mutex> guard(expressions_lock);
  expressions.erase(m);
}

resource_key current_expression(const morph_interface* m, const void* primary) {
  std::lock_guard<std::mutex> guard(expressions_lock);
  auto it = expressions.find(m);
  return it != expressions.end() && it->second.animation == primary ? it->second.key : resource_key();
}

void remember_expression(const morph_interface* m, const void* animation, resource_key key) {
  std::lock_guard<std::mutex> guard(expressions_lock);
  expressions[m] = expression_record{animation, key};
}
}  // namespace

morph_interface::morph_interface()
    : target_set(nullptr),
      morph_name(),
      track(nullptr),
      track_time(0),
      primary(nullptr),
      blink_name(),
      blink(nullptr),
      blink_amount(0),
      blink_pause(0),
      active(0),
      pad_{} {
  registry.add(this);
}

morph_interface::~morph_interface() {
  destroy_objects();
  registry.remove(this);
}

void morph_interface::destroy_objects() {
  if (primary != nullptr) render_game().destroy_morph_animation(primary);
  if (blink != nullptr) render_game().destroy_morph_animation(blink);
  primary = nullptr;
  blink = nullptr;
  forget_expression(this);
}

void morph_interface::start() {
  destroy_objects();
  target_set = nullptr;
  track = nullptr;
  track_time = 0;
  blink_amount = 0;
  blink_pause = 0;
  active = 0;
  registry.add(this);
}

void morph_interface::post_unmash() {
  conglomerate_interface::post_unmash();
  owner = nullptr;
  // Whatever a pack image holds in the animation object words was never
  // made here: forget it rather than destroy it.
  primary = nullptr;
  blink = nullptr;
  start();
}

void morph_interface::release_members() {
  destroy_objects();
  registry.remove(this);
  owner = nullptr;
}

void morph_interface::set_member_name(const char* name) {
  morph_name = name != nullptr ? name : "";
}

bool morph_interface::set_viseme_stream(uint32_t name_hash) {
  resource_pack_slot* slot = resource_partition_first_slot(region_partition);
  resource_context_scope scope(slot);  // no slot: the lookup runs in the current context
  track = resource_find(resource_key(name_hash, viseme_stream_resource_type), nullptr, nullptr);
  return track != nullptr;
}

bool morph_interface::viseme_stream_finished() const {
  return track != nullptr && track_time > static_cast<const VisemeStream*>(track)->length();
}

void morph_interface::update_blink(float dt) {
  // The blink timing works on the drawing's copy of these fields.
  morph_draw_source view{};
  view.owner = owner != nullptr && owner->is_actor() ? static_cast<actor*>(owner) : nullptr;
  view.targets = static_cast<morph_target_set*>(target_set);
  view.name = morph_name.c_str();
  view.blink_name = blink_name.c_str();
  view.blink_animation = blink;
  view.blink_amount = blink_amount;
  view.blink_pause = blink_pause;
  morph_update_blink(&view, dt);
  target_set = view.targets;
  if (view.name == nullptr || view.name[0] == '\0') morph_name = "";
  blink = view.blink_animation;
  blink_amount = view.blink_amount;
  blink_pause = view.blink_pause;
}

void morph_interface::set_expression_anim(resource_key key) {
  if (key == current_expression(this, primary)) return;
  if (primary != nullptr) render_game().destroy_morph_animation(primary);
  primary = nullptr;
  if (key.name == 0) {
    forget_expression(this);
    return;
  }
  actor* face = owner != nullptr && owner->is_actor() ? static_cast<actor*>(owner) : nullptr;
  primary = render_game().create_morph_animation(face, key.name);
  remember_expression(this, primary, key);
}

void morph_interfaces_frame_update(float dt) {
  // Interfaces do not come or go during the walk.
  for (uint32_t i = 0; i < registry.count(); ++i)
    if (morph_interface* m = registry.at(i)) m->update_blink(dt);
}

uint32_t morph_interface_registry_count() { return registry.count(); }
morph_interface* morph_interface_registry_at(uint32_t index) { return registry.at(index); }
