/*
 * Checks the trail's states, binding and load-time lookups without a real emitter or renderer. A
 * scripted emitter shares one log with its clones, so a test can set the answers and read the
 * calls of the clone that the manager made. The state tests add a definition to a run-time
 * library, create the effect by name hash and step the manager. The load test writes a library in
 * memory and answers its resource lookups through a hook.
 */
#include "world/effects/trails/ise_trail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "resources/apk/apk_format.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/ise_test_effects.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// An emitter whose answers the test sets, logging what the trail asks of it.
struct emitter_log {
  std::vector<std::string> calls;
  bool started = false;
  bool finished = false;
};

// The log pointer is passed on to clones, while lifetime and bindings are not. A clone thus starts
// with -1 and null, and other values there show that the trail has bound it.
class ScriptedEmitter : public Ise::TrailEmitter {
 public:
  explicit ScriptedEmitter(emitter_log* l, uint32_t span_value = 1) : out(l), span(span_value) {}
  void Update(float, bool emitting) override { out->calls.push_back(emitting ? "update emitting" : "update"); }
  void SetListener(Ise::Listener* l) override { listener = l; }
  Ise::TrailEmitter* Clone() const override {
    auto* c = new ScriptedEmitter(out, span);
    c->listener = listener;
    out->calls.push_back("clone");
    return c;
  }
  void SetLifetime(float s) override { lifetime = s; }
  bool IsStarted() const override { return out->started; }
  bool IsFinished() const override { return out->finished; }
  uint32_t GetEmissionSpan() const override { return span; }
  void SetParameterBindings(Ise::InstanceData* b) override { bindings = b; }

  emitter_log* out;
  uint32_t span;
  Ise::Listener* listener = nullptr;
  float lifetime = -1.0f;
  Ise::InstanceData* bindings = nullptr;
};

// A trail definition made at run time, as a loaded one is after post-load.
Ise::Trail* trail_definition(uint32_t name, float lifetime, Ise::TrailEmitter* emitter) {
  auto* t = new Ise::Trail();
  // Zeroes bytes 4 to 207: the first four hold the virtual table pointer, and the two axes from
  // 208 on are constructed below. The name list has to be initialised after this, or the fill
  // would wipe it.
  std::memset(reinterpret_cast<uint8_t*>(t) + 4, 0, offsetof(Ise::Trail, lifetime_axis) - 4);
  t->named.init();
  t->name = name;
  t->reference_count = 1;
  t->is_definition = 1;
  t->lifetime = lifetime;
  ::new (&t->lifetime_axis) Ise::ClampedAxis(h("Lifetime"), 0.0f, lifetime);
  ::new (&t->emission_axis) Ise::ClampedAxis(h("Emission"), 0.0f, 1.0f);
  t->local_to_world.set_identity();
  // Stored directly and not bound, so the definition's emitter keeps its unset lifetime; binding
  // happens in the clones.
  t->emitter = emitter;
  t->state = Ise::state_ready;
  return t;
}

// The manager is one shared instance, so effects are cleared on both sides of a test. TearDown
// runs before the members are destroyed, which removes the clones while their definitions and
// listener still exist.
class IseTrail : public ::testing::Test {
 protected:
  void SetUp() override { manager()->clear_effects(); }
  void TearDown() override { manager()->clear_effects(); }
  static Ise::Manager* manager() { return Ise::Manager::instance(); }
  ise_test::run_time_library lib;
  ise_test::sound_listener listener;
};

// Without an emitter: started it waits in 2; a stop gives 4 (the stop sound
// once) and the next update 5; the manager then deletes it.
TEST_F(IseTrail, WithoutAnEmitterTheStatesRunOneTwoFourFive) {
  Ise::Trail* def = lib.add(trail_definition(h("ribbon"), 2.0f, nullptr));
  def->stop_sound = h("whoosh");
  // A direct clone stays in state 1; it is create_effect that brings the effect to 2.
  auto* clone = static_cast<Ise::Trail*>(def->Clone());
  EXPECT_EQ(clone->state, Ise::state_ready);
  delete clone;

  auto* t = static_cast<Ise::Trail*>(manager()->create_effect(h("ribbon"), &listener, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->state, Ise::state_started);
  // Five steps of 0.5 make 2.5 seconds, more than the lifetime of 2, and the trail still waits:
  // age alone does not end it.
  for (int f = 0; f < 5; ++f) manager()->update(0.5f);
  EXPECT_EQ(t->state, Ise::state_started);
  t->Stop(0);
  EXPECT_EQ(t->state, Ise::state_stopping);
  ASSERT_EQ(listener.sounds.size(), 1u);
  EXPECT_EQ(listener.sounds[0].name, h("whoosh"));
  manager()->update(0.5f);
  EXPECT_EQ(t->state, Ise::state_finished);
  // This update deletes the trail, so t must not be read after it.
  manager()->update(0.5f);
  EXPECT_TRUE(manager()->active_effects().empty());
  EXPECT_EQ(listener.sounds.size(), 1u);
}

// The clone holds its own emitter clone, bound: the trail's lifetime, its
// instance data, the listener, and an "Emission" axis over the span.
TEST_F(IseTrail, AClonesEmitterIsItsOwnAndBoundToTheTrail) {
  emitter_log out;
  Ise::Trail* def = lib.add(trail_definition(h("ribbon"), 2.5f, new ScriptedEmitter(&out, 3)));
  // Attached before the effect is created, so that the clone has instance data to hand to its
  // emitter.
  def->AttachInstanceData();
  auto* t = static_cast<Ise::Trail*>(manager()->create_effect(h("ribbon"), &listener, 0));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->emitter, nullptr);
  EXPECT_NE(t->emitter, def->emitter);
  auto* e = static_cast<ScriptedEmitter*>(t->emitter);
  EXPECT_EQ(e->lifetime, 2.5f);
  EXPECT_EQ(e->listener, &listener);
  ASSERT_NE(t->instance_data, nullptr);
  EXPECT_EQ(e->bindings, t->instance_data);
  EXPECT_EQ(t->emission_axis.start, 0.0f);
  // The definition's axis ends at 1; the 3 comes from the emitter's span when the clone binds it.
  EXPECT_EQ(t->emission_axis.end, 3.0f);
  EXPECT_EQ(t->lifetime_axis.end, 2.5f);
  EXPECT_EQ(t->GetLocalAxis(), &t->lifetime_axis);
  EXPECT_EQ(t->GetSecondaryAxis(), &t->emission_axis);
  EXPECT_EQ(t->GetClockAxis(), &manager()->world_clock());
  // Comparing addresses shows that the names lead to the clone's own axes and not to the
  // definition's, while "WorldTime" leads to the manager's shared clock.
  EXPECT_EQ(Ise::FindAxis(t->named, h("Emission")), &t->emission_axis);
  EXPECT_EQ(Ise::FindAxis(t->named, h("Lifetime")), &t->lifetime_axis);
  EXPECT_EQ(Ise::FindAxis(t->named, h("WorldTime")), &manager()->world_clock());
  EXPECT_EQ(t->local_to_world.m[0][0], 1.0f);
  EXPECT_EQ(t->local_to_world.m[3][1], 0.0f);
  EXPECT_TRUE(t->IsDrawn());
  def->DetachInstanceData();
}

// With an emitter: 2 until the emitter has started, 3 while it plays; a stop
// gives 4 and stops emission, and 5 comes once the emitter has finished.
TEST_F(IseTrail, WithAnEmitterTheStatesFollowItsAnswers) {
  emitter_log out;
  lib.add(trail_definition(h("ribbon"), 1.0f, new ScriptedEmitter(&out)));
  auto* t = static_cast<Ise::Trail*>(manager()->create_effect(h("ribbon"), nullptr, 0));
  ASSERT_NE(t, nullptr);
  // Creating the effect has already logged "clone", which would spoil the count of one call per
  // frame.
  out.calls.clear();
  // The second row reports finished before any stop and must change nothing, since that answer
  // counts only in state 4. The fifth row stops the trail before the update, so the emitter is
  // told not to emit in that same frame.
  struct frame {
    bool started, finished, stop_before;
    uint32_t state_after;
    const char* call;
  } frames[] = {
      {false, false, false, Ise::state_started, "update emitting"},
      {false, true, false, Ise::state_started, "update emitting"},
      {true, false, false, Ise::state_running, "update emitting"},
      {true, false, false, Ise::state_running, "update emitting"},
      {true, false, true, Ise::state_stopping, "update"},
      {true, true, false, Ise::state_finished, "update"},
  };
  for (size_t f = 0; f < std::size(frames); ++f) {
    // Set before the update, because the trail asks for both answers right after the emitter's own
    // update in the same frame.
    out.started = frames[f].started;
    out.finished = frames[f].finished;
    if (frames[f].stop_before) t->Stop(0);
    out.calls.clear();
    manager()->update(0.1f);
    EXPECT_EQ(t->state, frames[f].state_after) << "frame " << f;
    ASSERT_EQ(out.calls.size(), 1u) << "frame " << f;
    EXPECT_EQ(out.calls[0], frames[f].call) << "frame " << f;
  }
}

// Draw is empty: it asks nothing of the listener and the emitter and leaves
// the trail as it was.
TEST_F(IseTrail, DrawDoesNothing) {
  emitter_log out;
  lib.add(trail_definition(h("ribbon"), 1.0f, new ScriptedEmitter(&out)));
  auto* t = static_cast<Ise::Trail*>(manager()->create_effect(h("ribbon"), &listener, 0));
  ASSERT_NE(t, nullptr);
  out.calls.clear();
  // A copy of all 272 bytes catches a change to any field, including ones without an accessor.
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(t), reinterpret_cast<uint8_t*>(t) + sizeof(Ise::Trail));
  manager()->draw();
  t->Draw();
  EXPECT_TRUE(out.calls.empty());
  EXPECT_TRUE(listener.sounds.empty());
  EXPECT_EQ(0, std::memcmp(before.data(), t, sizeof(Ise::Trail)));
}

// The load resolves the names against the renderer's resources: with a
// texture, the technique's textured variant ("Tex" continues its hash).
fx_memory* fx_block;
nglFXEffect* fx_effect;
uint32_t hooked_texture;

// A name that matches neither test leaves the handle untouched, which makes that lookup miss. The
// texture handle is just a non-null address: the trail stores and compares it without reading
// through it.
void trail_resources(void** handle, uint32_t name, uint32_t tag, void**) {
  if (tag == apk_tag("FX") && name == h("trail_fx")) *handle = fx_effect;
  if (tag == apk_tag("TEX") && name == hooked_texture) *handle = fx_block->bytes;
}

TEST_F(IseTrail, TheLoadResolvesShaderTechniqueParametersAndTexture) {
  EXPECT_EQ(Ise::trail_extend_hash(h("ribbon"), "Tex"), h("ribbonTex"));
  static fx_memory memory;
  fx_block = &memory;
  // "Emissive_Multiplier" is left out on purpose, so its handle is expected to be null in every
  // row.
  fx_effect = fx_build(memory, "trail_fx", {"ribbon", "ribbonTex", "other"}, 1,
                       {{0, "LocalToScreen"}, {0, "DiffuseTexture"}, {0, "Unused"}});
  hooked_texture = h("streak");
  Ise::register_ise_classes();
  nglSetResourceHook(trail_resources);
  struct row {
    const char* name;
    uint32_t shader, technique, texture;
    int technique_index;  // -1: none
    // With "streak" found, "ribbon" becomes "ribbonTex", index 1; with "nowhere" the texture stays
    // null and plain "ribbon", index 0, is used. A technique name of 0 ends the lookup after the
    // texture and before the shader, so that row has a texture but no parameters. An unknown
    // technique still gets its parameters.
    bool params;
  } rows[] = {
      {"plain", h("trail_fx"), h("ribbon"), 0, 0, true},
      {"textured", h("trail_fx"), h("ribbon"), h("streak"), 1, true},
      {"missing_texture", h("trail_fx"), h("ribbon"), h("nowhere"), 0, true},
      {"no_technique", h("trail_fx"), 0, h("streak"), -1, false},
      {"unknown_shader", h("other_fx"), h("ribbon"), 0, -1, false},
      {"unknown_technique", h("trail_fx"), h("spiral"), 0, -1, true},
  };
  ise_library_writer w(static_cast<uint32_t>(std::size(rows)));
  for (const row& r : rows) w.trail(r.name, ise_trail{1.5f, r.shader, r.technique, r.texture});
  std::vector<uint8_t> bytes = w.finish();
  alignas(16) static uint8_t buffer[8192];
  ASSERT_LE(bytes.size(), sizeof buffer);
  std::memcpy(buffer, bytes.data(), bytes.size());
  Ise::Library* lib = Ise::ise_library_load(buffer, static_cast<uint32_t>(bytes.size()), 0);
  // The hook is needed just for the load. With it gone, the clones below can match only by copying
  // the resolved handles.
  nglSetResourceHook(nullptr);
  ASSERT_NE(lib, nullptr);
  for (const row& r : rows) {
    auto* t = static_cast<Ise::Trail*>(Ise::ise_library_find(lib, h(r.name)));
    ASSERT_NE(t, nullptr) << r.name;
    EXPECT_STREQ(t->GetTypeName(), "trail");
    EXPECT_EQ(t->emitter, nullptr);
    EXPECT_EQ(t->lifetime_axis.name, h("Lifetime"));
    EXPECT_EQ(t->local_to_world.m[2][2], 1.0f);
    EXPECT_EQ(t->texture != nullptr, r.texture == h("streak")) << r.name;
    EXPECT_EQ(t->technique, r.technique_index < 0 ? nullptr : &fx_effect->techniques[r.technique_index]) << r.name;
    EXPECT_EQ(t->local_to_screen_param, r.params ? &fx_effect->parameters[0] : nullptr) << r.name;
    EXPECT_EQ(t->diffuse_texture_param, r.params ? &fx_effect->parameters[1] : nullptr) << r.name;
    EXPECT_EQ(t->emissive_multiplier_param, nullptr) << r.name;
    auto* clone = static_cast<Ise::Trail*>(t->Clone());
    EXPECT_EQ(clone->technique, t->technique);
    EXPECT_EQ(clone->texture, t->texture);
    // Deleted here so that no clone outlives the library its definition came from.
    delete clone;
  }
  Ise::ise_library_teardown(lib);
}

}  // namespace
