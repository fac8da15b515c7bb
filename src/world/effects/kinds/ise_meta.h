#pragma once
// A composite effect: its definition names child effects, and starting it
// creates each child through the manager. The children are ordinary live
// effects (created before the composite is appended, so they stand before it
// in the active list and are updated first); the composite keeps pointers to
// them, hands its listener and placement on, stops or removes them with
// itself, and finishes on the first update after the last child is released.

#include <cstddef>
#include <cstdint>
#include <set>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_effect.h"

namespace Ise {

// Composites naming composites are started and walked this many deep at
// most; a deeper start leaves its slots null (the data has no reason to nest
// so far, only a composite naming itself does).
inline constexpr uint32_t meta_depth_limit = 16;
// Effects that one composite's start creates at most, the children of the
// composites it nests included: composites naming others several times
// multiply at every level, and a small library could otherwise ask for more
// effects than memory holds. Past the limit the slots stay null, with one
// report.
inline constexpr uint32_t meta_spawn_limit = 512;

class Meta : public Effect {
  MASH_CLASS(Meta, "Meta", Effect)

 public:
  // The children's callbacks, embedded in the composite (a second base would
  // not survive loading in place).
  class CallbackObjectBecauseMultipleInheritanceWontMash : public Effect::ICallbacks {
   public:
    // Touches nothing but the class table, so loaded bytes keep their words.
    CallbackObjectBecauseMultipleInheritanceWontMash() {}
    void OnFinished(Effect*) override {}
    // Every slot holding the effect leaves the children, the others keep
    // their order.
    void OnReleased(Effect* effect) override;
    Meta* owner;
  };

  Meta() {}
  // The clone: the child-name list shared, no children, state 1.
  Meta(const Meta& source);
  ~Meta() override;

  void post_unmash() override;
  void release_members() override;
  // The base, then the child names behind their presence byte.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void Update(float dt) override;
  void Start() override;
  void Stop(uint32_t mode) override;
  void SetListener(Listener* new_listener) override;
  bool References(const Effect* other) const override;
  void CollectReferences(std::set<uint32_t>& names) const override;
  bool IsPlaying() const override;
  void SetMatrix(const matrix4x4& matrix) override;
  const char* GetTypeName() const override { return "meta"; }
  Effect* Clone() const override;

  uint32_t child_count() const { return child_names == nullptr ? 0 : child_names->count; }

  mash_vector<uint32_t>* child_names;  // 88: shared by clones
  mash_ptr_vector<Effect> children;    // 92: one slot per name once started; never owns
  uint8_t owns_child_names;            // 112: the list was allocated for this object
  uint8_t reserved_113[3];
  CallbackObjectBecauseMultipleInheritanceWontMash callback_object;  // 116

 private:
  // Each child: callbacks cut, then removed through the manager.
  void remove_children();
  void clear_children();
};
static_assert(sizeof(Meta) == 124);
static_assert(offsetof(Meta, child_names) == 88);
static_assert(offsetof(Meta, children) == 92);
static_assert(offsetof(Meta, owns_child_names) == 112);
static_assert(offsetof(Meta, callback_object) == 116);

}  // namespace Ise
