#pragma once
// The root of every effect kind. Effects are authored as objects of these
// classes in effect libraries and loaded in place; game code never plays a
// library object: the manager clones the definition into a live effect,
// starts it, updates it every frame and deletes it once it has finished. A
// live effect talks to the world only through its listener and tells its
// spawner about its end through its callbacks.
//
// States: 0 cloned, 1 ready (kinds that need a step before starting), 2
// started (first update pending), 3 running, 4 stopping (still updated),
// 5 finished.

#include <cstddef>
#include <cstdint>
#include <set>

#include "core/math/matrix4x4.h"
#include "interfaces/effects/ise_listener.h"
#include "resources/classes/mash_class_glue.h"
#include "world/effects/ise_axis.h"
#include "world/effects/ise_parameter.h"

namespace Ise {

enum EffectState : uint32_t {
  state_cloned = 0,
  state_ready = 1,
  state_started = 2,
  state_running = 3,
  state_stopping = 4,
  state_finished = 5,
};

// Curve trees deeper than this are not walked further when an effect binds
// its curves (the data never nests them so deep).
inline constexpr uint32_t bind_depth_limit = 20;

class Effect : public mash_virtual_base {
  MASH_CLASS_GLUE(Effect, "Ise::Effect", mash_virtual_base)

 public:
  // What an effect's spawner is told about its end.
  class ICallbacks {
   public:
    virtual ~ICallbacks() = default;
    // The effect reached state 5 (the manager retires it next).
    virtual void OnFinished(Effect* effect) = 0;
    // The manager is about to delete the effect.
    virtual void OnReleased(Effect* effect) = 0;
  };

  Effect() {}
  explicit Effect(mash_in_place_t t) : mash_virtual_base(t) {}
  // The clone of a definition: sounds, listener and name copied, a deep copy
  // of the instance data, reference count 1, an empty collection, state 0.
  Effect(const Effect& source);
  ~Effect() override;

  void post_unmash() override;
  void release_members() override;
  // The named collection, then the instance data behind its presence byte.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // One frame of the kind's work, dt in seconds. The base does nothing:
  // every kind answers it.
  virtual void Update(float dt) {}
  // Every kind of this system draws nothing here.
  virtual void Draw() {}
  virtual const ParameterDescription& GetParameterDescription() const { return EmptyParameterDescription(); }
  // Gives the effect one binding cell per parameter of its description.
  virtual void AttachInstanceData();
  // Frees the instance data (a definition's in-place part is left alone).
  virtual void DetachInstanceData();
  virtual void Start() { SetState(state_started); }
  // Mode 0 from game code, 1 when the manager retires the effect.
  virtual void Stop(uint32_t mode);
  virtual Axis* GetLocalAxis() { return nullptr; }
  virtual Axis* GetSecondaryAxis() { return nullptr; }
  virtual Axis* GetClockAxis() { return nullptr; }
  virtual void SetListener(Listener* new_listener) { listener = new_listener; }
  // A live copy of this definition with its curves bound to the copy's axes.
  virtual Effect* Instantiate();
  virtual bool References(const Effect* other) const { return false; }
  virtual bool IsDrawn() const { return false; }
  virtual void CollectReferences(std::set<uint32_t>& names) const {}
  virtual bool IsActive() const { return state >= state_started && state <= state_stopping; }
  virtual bool IsFinished() const { return state == state_finished; }
  virtual bool IsStopping() const { return state == state_stopping || state == state_finished; }
  virtual bool IsPlaying() const { return state == state_started || state == state_running; }
  virtual void SetMatrix(const matrix4x4& matrix) {}
  virtual matrix4x4* GetMatrix() const { return nullptr; }
  virtual void SetAttachment(uint32_t value) {}
  virtual uint32_t GetAttachment() const { return 0; }
  virtual const char* GetTypeName() const { return "effect"; }
  virtual void SetStartSound(uint32_t sound) { start_sound = sound; }
  virtual void SetStopSound(uint32_t sound) { stop_sound = sound; }
  // Each posts its sound once through the listener, then forgets it.
  virtual void PlayStartSound();
  virtual void PlayStopSound();
  virtual void SetState(uint32_t value) { state = value; }
  // A heap copy of the kind; every kind answers it (the base has none).
  virtual Effect* Clone() const { return nullptr; }

  uint32_t start_sound;         // 4
  uint32_t stop_sound;          // 8
  Listener* listener;           // 12: not owned
  ICallbacks* callbacks;        // 16: not owned
  InstanceData* instance_data;  // 20
  int32_t reference_count;      // 24
  uint32_t name;                // 28
  uint8_t owns_members;         // 32
  uint8_t pad_33[3];
  NamedCollection named;        // 36
  uint32_t state;               // 72
  uint32_t is_definition;       // 76
  uint32_t user_value;          // 80: the spawner's value
  uint32_t id;                  // 84: the id the effect was created under
};
static_assert(sizeof(Effect) == 88);
static_assert(offsetof(Effect, instance_data) == 20);
static_assert(offsetof(Effect, named) == 36);
static_assert(offsetof(Effect, state) == 72);
static_assert(offsetof(Effect, id) == 84);

// An effect placed relative to its owner.
class Effect3d : public Effect {
  MASH_CLASS_GLUE(Effect3d, "Effect3d", Effect)

 public:
  Effect3d() {}
  explicit Effect3d(mash_in_place_t t) : Effect(t) {}
  Effect3d(const Effect3d& source);
  ~Effect3d() override;

  void post_unmash() override;
  void release_members() override;

  void SetMatrix(const matrix4x4& matrix) override;
  matrix4x4* GetMatrix() const override { return placement; }
  void SetAttachment(uint32_t value) override { attachment = value; }
  uint32_t GetAttachment() const override { return attachment; }

  uint8_t reserved_88[8];  // 88
  matrix4x4* placement;    // 96: heap, made on the first SetMatrix
  uint32_t attachment;     // 100: name hash of a part of the owner
  uint8_t reserved_104[8]; // 104
};
static_assert(sizeof(Effect3d) == 112);
static_assert(offsetof(Effect3d, placement) == 96);

}  // namespace Ise
