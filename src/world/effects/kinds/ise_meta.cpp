#include "world/effects/kinds/ise_meta.h"

#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "resources/mash/mash_object.h"
#include "world/effects/ise_manager.h"

namespace Ise {

namespace {

// Composite starts and reference walks in progress (main thread only).
uint32_t start_depth = 0;
uint32_t reference_depth = 0;
// Effects created by the outermost start in progress, and whether it has
// said it reached the limit.
uint32_t started_effects = 0;
bool spawn_limit_reported = false;

}  // namespace

void Meta::CallbackObjectBecauseMultipleInheritanceWontMash::OnReleased(Effect* effect) {
  mash_ptr_vector<Effect>& v = owner->children;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < v.count; ++i)
    if (v.data[i] != effect) v.data[kept++] = v.data[i];
  v.count = kept;
}

Meta::Meta(const Meta& source) : Effect(source) {
  child_names = source.child_names;
  std::memset(static_cast<void*>(&children), 0, sizeof children);
  owns_child_names = 0;
  std::memset(reserved_113, 0, sizeof reserved_113);
  callback_object.owner = this;
  SetState(state_ready);
}

Meta::~Meta() {
  remove_children();
  if (owns_child_names && child_names != nullptr && child_names->in_place_extent == 0) delete child_names;
  child_names = nullptr;
  owns_child_names = 0;
  clear_children();
}

Effect* Meta::Clone() const { return new Meta(*this); }

void Meta::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect::unmash(info, owner, section);
  std::memset(static_cast<void*>(&children), 0, sizeof children);
  child_names = nullptr;
  if (!info.read_presence()) return;
  auto* names = reinterpret_cast<mash_vector<uint32_t>*>(info.take(section, 4, sizeof(mash_vector<uint32_t>)));
  if (names == nullptr) return;
  names->unmash_count(info, this, section);
  names->unmash(info, this, section);
  if (info.ok()) child_names = names;
}

void Meta::post_unmash() {
  Effect::post_unmash();
  // Loading restores only the composite's own class table: the embedded
  // callback object gets its own here.
  ::new (&callback_object) CallbackObjectBecauseMultipleInheritanceWontMash();
  callback_object.owner = this;
  children.owns_elements = 0;
  SetState(state_ready);
}

void Meta::release_members() {
  remove_children();
  clear_children();
  // A list the loader placed lies in the library's bytes and goes with them.
  if (owns_child_names && child_names != nullptr && child_names->in_place_extent == 0) delete child_names;
  child_names = nullptr;
  owns_child_names = 0;
  Effect::release_members();
}

void Meta::remove_children() {
  for (uint32_t i = 0; i < children.count; ++i) {
    Effect* child = children.data[i];
    if (child == nullptr) continue;
    child->callbacks = nullptr;
    Manager::instance()->remove_effect(child);
  }
}

void Meta::clear_children() {
  children.owns_elements = 0;
  children.clear();
}

void Meta::Update(float) {
  // Null slots (names no library holds) stay, so such a composite lasts
  // until it is removed.
  if (children.count == 0) SetState(state_finished);
}

void Meta::Start() {
  SetState(state_started);
  const uint32_t n = child_count();
  if (n == 0) return;
  if (!children.reserve(n)) return;
  for (uint32_t i = 0; i < n; ++i) children.push_back(nullptr);
  if (start_depth >= meta_depth_limit - 1) {
    // A composite naming itself would start copies without end.
    debug_printf("Ise::Meta::Start: composite 0x%08x nests deeper than %u composites; its children are not started\n",
                 name, meta_depth_limit);
    return;
  }
  if (start_depth == 0) {
    started_effects = 0;
    spawn_limit_reported = false;
  }
  ++start_depth;
  for (uint32_t i = 0; i < n; ++i) {
    if (started_effects >= meta_spawn_limit) {
      if (!spawn_limit_reported)
        debug_printf("Ise::Meta::Start: composite 0x%08x starts more than %u effects; the rest are not started\n",
                     name, meta_spawn_limit);
      spawn_limit_reported = true;
      break;
    }
    // Counted before the child starts its own children.
    ++started_effects;
    Effect* child = Manager::instance()->create_effect((*child_names)[i], listener, 0);
    if (child != nullptr)
      child->callbacks = &callback_object;
    else
      --started_effects;
    children.data[i] = child;
  }
  --start_depth;
}

void Meta::Stop(uint32_t mode) {
  // Indexed and re-read: a child's removal may call back into this list.
  for (uint32_t i = 0; i < children.count; ++i) {
    Effect* child = children.data[i];
    if (child == nullptr) continue;
    if (mode != 0) {
      child->callbacks = nullptr;
      Manager::instance()->remove_effect(child);
    } else {
      child->Stop(0);
    }
  }
  if (mode == 0) {
    // The composite ends by itself once its children are gone.
    PlayStopSound();
    return;
  }
  SetState(state_finished);
  PlayStopSound();
  clear_children();
}

void Meta::SetListener(Listener* new_listener) {
  listener = new_listener;
  for (uint32_t i = 0; i < children.count; ++i)
    if (children.data[i] != nullptr) children.data[i]->SetListener(new_listener);
}

bool Meta::References(const Effect* other) const {
  if (other == nullptr || child_names == nullptr) return false;
  for (uint32_t n : *child_names)
    if (n == other->name) return true;
  if (reference_depth >= meta_depth_limit - 1) return false;
  ++reference_depth;
  bool found = false;
  for (uint32_t n : *child_names) {
    const Effect* definition = Manager::instance()->find_definition(n);
    if (definition != nullptr && definition->References(other)) {
      found = true;
      break;
    }
  }
  --reference_depth;
  return found;
}

void Meta::CollectReferences(std::set<uint32_t>& names) const {
  if (child_names == nullptr) return;
  for (uint32_t n : *child_names) names.insert(n);
}

bool Meta::IsPlaying() const {
  for (uint32_t i = 0; i < children.count; ++i)
    if (children.data[i] != nullptr && children.data[i]->IsPlaying()) return true;
  return false;
}

void Meta::SetMatrix(const matrix4x4& matrix) {
  for (uint32_t i = 0; i < children.count; ++i)
    if (children.data[i] != nullptr) children.data[i]->SetMatrix(matrix);
}

}  // namespace Ise
