#pragma once
// What a test of scripts bound to game objects sets up, as the game has it:
// the entity handle table, shadows dropped with their instances (so a
// destroyed instance's handle goes stale), a script machine with the test
// natives and one assembled executable, and a loaded pack in the current
// resource context whose directory names the executable, so the machine's
// find hook hands its image out. Header-only: gtest-free, used from tests of
// several areas.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

class script_test_scene {
 public:
  // Sets everything up; the empty text on success, else what failed (the
  // caller asserts on it). `executable` is the name the source declares.
  std::string start(const std::string& source, const char* executable) {
    entity_handle_table_init();
    saved_created_ = script_instance_created_hook();
    saved_destroyed_ = script_instance_destroyed_hook();
    set_script_instance_hooks(nullptr, script_instance_drop_shadow);
    destroy_script_library();
    machine_ = std::make_unique<script_machine>();
    if (!register_script_test_natives()) return "the test natives did not register";
    machine_->load_master_vars();
    std::string error;
    if (machine_->add(source, &error) == nullptr) return "the source did not assemble: " + error;
    pack_ = std::make_unique<pack_test::loaded_pack>(pack_naming(executable));
    pack_->slot.state = pack_slot_loaded;
    context_ = std::make_unique<resource_context_scope>(&pack_->slot);
    return std::string();
  }

  // Takes it all down again, in the reverse order; the caller first
  // releases what it bound to the scripts.
  void stop() {
    context_.reset();
    pack_.reset();
    machine_.reset();
    destroy_script_library();
    set_script_instance_hooks(saved_created_, saved_destroyed_);
    entity_handle_table_free();
  }

  script_machine& machine() { return *machine_; }
  pack_test::loaded_pack& pack() { return *pack_; }

 private:
  // One script-executable entry (type 9) named like the executable: an
  // empty mash block whose object sits right after its header.
  static pack_writer pack_naming(const char* executable) {
    pack_writer w;
    std::vector<uint8_t> block(2 * sizeof(mash_header), 0);
    const uint32_t object_offset = sizeof(mash_header);
    std::memcpy(block.data() + 4, &object_offset, 4);
    w.add_hashed(compute_string_hash(executable), 9, block);
    return w;
  }

  script_instance_hook saved_created_ = nullptr;
  script_instance_hook saved_destroyed_ = nullptr;
  std::unique_ptr<script_machine> machine_;
  std::unique_ptr<pack_test::loaded_pack> pack_;
  std::unique_ptr<resource_context_scope> context_;
};
