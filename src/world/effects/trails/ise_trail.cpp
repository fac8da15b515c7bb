/*
 * Runs a ribbon effect from load to finish while its emitter supplies the timing. Loading reads
 * the axes and the emitter, then looks up the texture, shader and technique once; a clone copies
 * those handles but gets an emitter and axes of its own. Each update passes the frame to the
 * emitter first and then turns the emitter's answers into state changes: 2 to 3 once it has
 * started, 4 to 5 once it has finished. A stop therefore ends emission at once, while the effect
 * lives on until the emitter reports that it is done.
 */
#include "world/effects/trails/ise_trail.h"

#include <cstring>

#include "core/debug/perf.h"
#include "core/strings/string_hash.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "resources/apk/apk_format.h"
#include "resources/mash/mash_object.h"
#include "world/effects/ise_manager.h"

namespace Ise {

namespace {

// The destructor closes the event, so the early return in Update still leaves begin and end
// paired.
struct perf_scope {
  explicit perf_scope(const char* name) { perf_begin_event(0, name); }
  ~perf_scope() { perf_end_event(); }
};

nglFXParam* find_param(nglFXEffect* fx, const char* name) {
  const uint32_t h = compute_string_hash(name);
  for (uint32_t i = 0; i < fx->parameter_count; ++i)
    if (fx->parameters[i].name_hash == h) return &fx->parameters[i];
  return nullptr;
}

}  // namespace

// Multiplies by 33 and adds the letter in lower case, so "Tex" and "tex" give the same result.
// From hash 1, "T" (84) folds to 116 and gives 1 * 33 + 116 = 149.
uint32_t trail_extend_hash(uint32_t hash, const char* text) {
  for (const char* p = text; *p; ++p) {
    int c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 32;
    hash = hash * 33 + static_cast<uint32_t>(c);
  }
  return hash;
}

Trail::Trail(const Trail& source) : Effect(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  shader_name = source.shader_name;
  technique_name = source.technique_name;
  shader = source.shader;
  technique = source.technique;
  local_to_screen_param = source.local_to_screen_param;
  diffuse_texture_param = source.diffuse_texture_param;
  emissive_multiplier_param = source.emissive_multiplier_param;
  lifetime = source.lifetime;
  texture_name = source.texture_name;
  texture = source.texture;
  reserved_200 = source.reserved_200;
  // Null until bind sets it: the source's emitter must not be shared, since both destructors would
  // delete it, and Clone may return null.
  emitter = nullptr;
  ::new (&lifetime_axis) ClampedAxis(source.lifetime_axis.name, source.lifetime_axis.start, source.lifetime_axis.end);
  lifetime_axis.value = source.lifetime_axis.value;
  lifetime_axis.length = source.lifetime_axis.length;
  lifetime_axis.inverse_length = source.lifetime_axis.inverse_length;
  ::new (&emission_axis) ClampedAxis(source.emission_axis.name, source.emission_axis.start, source.emission_axis.end);
  emission_axis.value = source.emission_axis.value;
  emission_axis.length = source.emission_axis.length;
  emission_axis.inverse_length = source.emission_axis.inverse_length;
  std::memset(pad_264, 0, sizeof pad_264);
  // Axes are registered by address, so the clone has to register its own members for its curves to
  // follow its own time.
  RegisterAxis(named, &emission_axis);
  RegisterAxis(named, &lifetime_axis);
  RegisterAxis(named, &Manager::instance()->world_clock());
  local_to_world.set_identity();
  lifetime_axis.SetRange(0.0f, lifetime);
  if (source.emitter != nullptr)
    if (TrailEmitter* e = source.emitter->Clone()) bind(e);
  SetState(state_ready);
}

Trail::~Trail() {
  texture = nullptr;
  delete emitter;
  emitter = nullptr;
}

// Runs at cloning and again from SetListener, which hands the emitter the instance data held at
// that moment. A span of 0 leaves the axis range alone; a span of 3 makes it 0 to 3.
void Trail::bind(TrailEmitter* e) {
  if (const uint32_t n = e->GetEmissionSpan(); n != 0) emission_axis.SetRange(0.0f, static_cast<float>(n));
  e->SetLifetime(lifetime);
  e->SetParameterBindings(instance_data);
  emitter = e;
}

void Trail::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect::unmash(info, owner, section);
  mash_unmash_embedded(lifetime_axis, info, this, section);
  mash_unmash_embedded(emission_axis, info, this, section);
  mash_read_object_pointer<TrailEmitter>(emitter, info, this, section);
}

void Trail::post_unmash() {
  Effect::post_unmash();
  lifetime_axis.post_unmash();
  emission_axis.post_unmash();
  if (emitter != nullptr) mash_construct_loaded(emitter);
  resolve();
}

void Trail::resolve() {
  // The texture comes first because whether it was found decides which technique is looked for
  // below.
  local_to_world.set_identity();
  if (texture_name != 0 && texture == nullptr)
    texture = static_cast<nglTexture*>(nglGetResource(texture_name, apk_tag("TEX")));
  if (shader_name == 0 || technique_name == 0) return;
  shader = static_cast<nglFXEffect*>(nglGetResource(shader_name, apk_tag("FX")));
  technique = nullptr;
  // Cleared before the shader check, so a failed lookup leaves null handles and not old ones.
  local_to_screen_param = diffuse_texture_param = emissive_multiplier_param = nullptr;
  if (shader == nullptr) return;
  // A textured trail draws with the technique's textured variant.
  const uint32_t h = texture != nullptr ? trail_extend_hash(technique_name, "Tex") : technique_name;
  // Without a match the technique stays null, yet the parameters below are still looked up.
  for (uint32_t i = 0; i < shader->technique_count; ++i)
    if (shader->techniques[i].name_hash == h) {
      technique = &shader->techniques[i];
      break;
    }
  local_to_screen_param = find_param(shader, "LocalToScreen");
  diffuse_texture_param = find_param(shader, "DiffuseTexture");
  emissive_multiplier_param = find_param(shader, "Emissive_Multiplier");
}

void Trail::release_members() {
  texture = nullptr;
  lifetime_axis.release_members();
  emission_axis.release_members();
  if (emitter != nullptr) emitter->release_members();
  // Dropped without a delete, unlike in the destructor, which then finds null and deletes nothing.
  emitter = nullptr;
  Effect::release_members();
}

void Trail::Update(float dt) {
  perf_scope marker("Ise::Trail::Update");
  // Read before the emitter runs, so a stop made since the last frame already ends emission in
  // this one.
  const bool emitting = !IsStopping();
  if (emitter != nullptr) {
    emitter->Update(dt, emitting);
    if (state == state_started && emitter->IsStarted()) SetState(state_running);
    if (state == state_stopping && emitter->IsFinished()) SetState(state_finished);
    return;
  }
  // Without an emitter the trail waits in state 2 until it is stopped.
  if (state == state_stopping) SetState(state_finished);
}

void Trail::Stop(uint32_t) {
  PlayStopSound();
  SetState(state_stopping);
}

Axis* Trail::GetClockAxis() { return &Manager::instance()->world_clock(); }

void Trail::SetListener(Listener* new_listener) {
  listener = new_listener;
  if (emitter == nullptr) return;
  emitter->SetListener(new_listener);
  bind(emitter);
}

}  // namespace Ise
