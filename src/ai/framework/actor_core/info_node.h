#pragma once
// The base of every behaviour module of an AI actor (locomotion layers,
// combat brain, weapon handling, fear, cover, voice...). A module belongs to
// one ai_core, carries its own parameters and takes part in the two
// per-frame module passes when it registers for them. Modules are loaded as
// part of a core AI resource's module block and fixed up in place, or made
// at run time and added with ai_core::add_inode; the record is data, so its
// layout is fixed.

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "resources/params/param_list.h"

struct ai_core;
class actor;

class info_node : public mash_virtual_base {
  MASH_CLASS_GLUE(info_node, "info_node", mash_virtual_base)

 public:
  // A module made at run time: empty parameters, no owner, no kind yet.
  info_node();
  // A loaded module: only the class table is written.
  explicit info_node(mash_in_place_t t) : mash_virtual_base(t) {}
  ~info_node() override;

  // Parameter run-time state reset, then registration in the pass sets.
  void post_unmash() override;
  // Out of both pass sets, then the parameters released.
  void release_members() override;
  // The parameters fixed up in place.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void copy_from(const mash_virtual_base& source) override {}

  // The module's own operations; every module class keeps this order and
  // adds its own after them.
  virtual bool registers_for_pass(uint32_t pass) const { return false; }
  virtual bool yes_query() const { return true; }
  virtual bool wants_frame(uint32_t pass) const { return false; }
  // All modules of this kind want a frame.
  virtual bool all_want_frame(uint32_t pass) const { return false; }
  virtual void frame_advance(float dt) {}
  virtual void post_frame_advance(float dt) {}
  virtual bool may_run_as_job() const { return true; }
  virtual void set_owner(ai_core* core) { owner = core; }
  virtual void reset() {}
  virtual void rebind() {
    reset();
    set_owner(owner);
  }
  virtual void suspend() {}
  virtual void unsuspend() {}

  param_list& params() { return *reinterpret_cast<param_list*>(param_storage); }
  const param_list& params() const { return *reinterpret_cast<const param_list*>(param_storage); }
  uint32_t get_kind() const { return kind; }
  ai_core* get_owner() const { return owner; }
  // The owner's actor; null without an owner.
  actor* get_actor() const;

  // (Re)registration in the pass sets the module asks for, unless its
  // parameters force it out; removal from both.
  void register_frame_lists();
  void unregister_frame_lists();

  uint32_t serialised_word;  // loaded with the module; no operation reads it
  // The embedded param_list, kept as bytes so that a loaded module's
  // in-place construction writes none of it.
  alignas(8) uint8_t param_storage[32];
  uint32_t kind;   // 0-42; 43 for a class that is not a module class
  ai_core* owner;  // null until bound
};
static_assert(sizeof(info_node) == 48);
static_assert(alignof(info_node) == 8);

// Binds the module base class to the class registry (world start-up, before
// the registry is filled).
void bind_ai_core_mash_classes();
