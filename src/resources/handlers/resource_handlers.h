#pragma once
// The handler classes besides the mashable template (mashable_resource_handler.h),
// and what they borrow from subsystems that are not part of the pack system.

#include <cstdint>

#include "core/base/service_table.h"
#include "resources/handlers/resource_handler.h"

struct apk_directory;
struct mash_info;

// Nothing to do: types whose data is read by its users through the
// directory, and the renderer types that live in the pack's merged package.
class empty_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override { return 0; }
};

class merged_singular_apk_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override { return 0; }
};

// Type 81. An unload offer lowers the countdown (1 after begin_pass) and
// stalls once it is below 0: an entry finishes on its first offer, and an
// entry offered again without a new pass stalls. A further stall entry of
// the same pass starts its own countdown, so a pack with two of them still
// unloads.
class stall_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  void begin_pass(uint32_t unloading) override {
    countdown = 1;
    counted = nullptr;
  }
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
  int32_t countdown = 1;
  const resource_entry* counted = nullptr;  // the entry the countdown is for
};

// Type 25: opens the pack's first merged package in its begin_pass and
// loads its entries at most 128 per call.
class merged_apk_resource_handler : public resource_handler_base {
 public:
  static constexpr uint32_t entries_per_call = 128;
  using resource_handler_base::resource_handler_base;
  void begin_pass(uint32_t unloading) override;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
  uint32_t total = 0;
  uint32_t done = 0;
};

// Types 26 and 27: each entry is a package of its own.
class singular_apk_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
};

// Type 83: behaviour lists; the "force_include" list is read before each
// other list of the pack.
class slim_list_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
};

// Type 89: the entities of a scene-entity container, made under the budget.
class scene_entity_container_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  ~scene_entity_container_resource_handler() override;
  void begin_pass(uint32_t unloading) override;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
  uint32_t created = 0;
  mash_info* reader = nullptr;
  void* container = nullptr;

 private:
  void drop_reader();
};

// Type 101 until the world installs the effect system's library handler
// (Ise::install_ise_library_handler), which loads and registers the library;
// this built-in one carries the data without reading it.
class ise_library_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override { return 0; }
};

// Types 102 and 103: the byte code goes to the shader manager on load; the
// shader stays there when the pack unloads.
class vertex_shader_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
};
class pixel_shader_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
};

// What the handlers ask of other subsystems, installed by their owners at
// start-up. Each default answers as noted.
struct resource_handler_services {
  // Whether the renderer no longer uses the package's resources (default:
  // yes, and the game's answer). The renderer's texture unload already lets
  // the device finish the frames that may read a recently bound texture
  // before releasing it, so nothing waits here; a wait here would hold the
  // settle loops, which step the streamer without presenting.
  bool (*renderer_may_release_package)(apk_directory* package);
  // The behaviour system (the AI installs these): whether it holds a
  // machine of this name (default: no), and the parser that builds one from
  // a ".SLIM" text (default: nothing is built).
  bool (*slim_system_has_machine)(const char* name);
  void (*slim_build_machine)(const char* text, uint32_t size, const char* name);
  // The entity code: the container read from its reader (a
  // null answer, as the default's: nothing to make), its entity count, and
  // making entity i (with the flag clear, the distance clip, the slot's
  // entity list, the region and the activation), inside the pack's contexts.
  void* (*scene_container_read)(mash_info* reader, resource_entry* entry);
  uint32_t (*scene_container_count)(void* container);
  void (*scene_entity_create)(worldly_pack_slot* slot, mash_info* reader, void* container, uint32_t index,
                              void* region);
  // The world's region table: the region whose pack has this name hash, or
  // null (the default).
  void* (*region_of_pack)(uint32_t pack_name_hash);
};
extern service_table<resource_handler_services> resource_handler;

// Reads a ".SLIMLIST" text: each line with a "." that does not begin with
// "#" names a behaviour file, whose machine is loaded by name unless the
// behaviour system holds it already.
void slim_list_read(const char* text, uint32_t size);

// Splits a path: directory up to and including the last backslash, name up
// to the last "." (when the character before it is not also "."), extension
// from that "." on. Each output holds at most capacity - 1 characters.
void path_split(char* directory, char* name, char* extension, uint32_t capacity, const char* path);
