#include "resources/handlers/resource_handlers.h"

#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/file_path_parts.h"
#include "core/strings/string_hash.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/shader_manager.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/world_pack_stack.h"

namespace {

bool renderer_lets_go(apk_directory*) { return true; }

constexpr resource_handler_services defaults = [] {
  resource_handler_services s = answering_nothing<resource_handler_services>();
  s.renderer_may_release_package = renderer_lets_go;
  return s;
}();

}  // namespace

constinit service_table<resource_handler_services> resource_handler{defaults};
// The renderer's texture unload waits out the frames that may still read a
// texture, so a package is always free to go by the time it is asked.
const service_default_declared renderer_release_declared{resource_handler, "renderer_may_release_package",
                                                         "the texture unload waits for the device"};

namespace {

bool may_release(apk_directory* package) { return resource_handler().renderer_may_release_package(package); }

// The package record of an entry: the two positions that opening reports.
void store_package_record(resource_entry* entry, uint8_t* fixup_end, uint8_t* entries_end) {
  if (entry->extra == nullptr) return;
  uint32_t words[2] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fixup_end)),
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entries_end))};
  std::memcpy(entry->extra, words, sizeof words);
}

}  // namespace

uint32_t stall_resource_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) {
  if (!unloading) return 0;
  if (counted != nullptr && entry != counted) countdown = 1;
  counted = entry;
  --countdown;
  return countdown < 0 ? 1 : 0;
}

void merged_apk_resource_handler::begin_pass(uint32_t unloading) {
  pack_directory* d = directory();
  if (unloading || d == nullptr || d->count[type] == 0) return;
  resource_entry* entry = d->entries[d->first_index[type]];
  total = 0;
  done = 0;
  if (entry->data == nullptr) return;
  apk_vrml_base = owner->part_buffer[1];
  uint8_t* fixup_end = nullptr;
  uint8_t* entries_end = nullptr;
  apk_directory* package = apk_open_header(entry->data, entry->size, &fixup_end, &entries_end);
  if (package == nullptr) {
    apk_vrml_base = nullptr;
    debug_printf("merged package 0x%08x of pack %s could not be opened\n", entry->name, owner->name.c_str());
    return;
  }
  store_package_record(entry, fixup_end, entries_end);
  d->merged_package = package;
  apk_resolve_references(package, fixup_end, entries_end);
  apk_vrml_base = nullptr;
  apk_set_up_sections(package);
  total = apk_count_entries(package);
  done = 0;
}

uint32_t merged_apk_resource_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) {
  pack_directory* d = directory();
  apk_directory* package = d != nullptr ? d->merged_package : nullptr;
  // Only the first entry of the type is the pack's merged package.
  if (package == nullptr || reinterpret_cast<uint8_t*>(package) != entry->get_data()) return 0;
  if (!unloading) {
    uint32_t n = total - done;
    if (n > entries_per_call) n = entries_per_call;
    apk_load_entries(package, done, n);
    done += n;
    return done != total ? 1 : 0;
  }
  if (!may_release(package)) return 1;
  // A package inside pack memory never owns its block.
  package->flags &= ~apk_flag_owns_memory;
  apk_close(package);
  d->merged_package = nullptr;
  return 0;
}

uint32_t singular_apk_resource_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) {
  if (entry->data == nullptr) return 0;
  // Too short to hold a header: the open refuses it and its flags are not ours to read.
  if (entry->size < sizeof(apk_header)) {
    if (!unloading) debug_printf("package 0x%08x of type %u could not be opened\n", entry->name, entry->type);
    return 0;
  }
  apk_directory* package = reinterpret_cast<apk_directory*>(entry->get_data());
  if (!unloading) {
    uint8_t* fixup_end = nullptr;
    uint8_t* entries_end = nullptr;
    apk_directory* opened = apk_open_header(entry->data, entry->size, &fixup_end, &entries_end);
    if (opened == nullptr) {
      // Nothing was fixed up, so the unload pass must not close it: neither
      // a stored opened bit nor the never-open mark may make it look opened.
      package->flags &= ~apk_flag_opened;
      debug_printf("package 0x%08x of type %u could not be opened\n", entry->name, entry->type);
      return 0;
    }
    store_package_record(entry, fixup_end, entries_end);
    apk_resolve_references(opened, fixup_end, entries_end);
    apk_load_all(opened);
    return 0;
  }
  // A package that failed to open was never marked opened.
  if ((package->flags & apk_flag_opened) == 0) return 0;
  if (!may_release(package)) return 1;
  package->flags &= ~apk_flag_owns_memory;
  apk_close(package);
  package->flags &= ~apk_flag_opened;
  return 0;
}

// ---- slim lists ------------------------------------------------------------

void path_split(char* directory, char* name, char* extension, uint32_t capacity, const char* path) {
  auto copy = [capacity](char* out, const char* from, size_t n) {
    if (out == nullptr || capacity == 0) return;
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
  };
  if (path == nullptr) path = "";
  const file_path_cuts cuts = file_path_find_cuts(path);
  copy(directory, path, cuts.name_start);
  copy(name, path + cuts.name_start, cuts.extension_start - cuts.name_start);
  copy(extension, path + cuts.extension_start, cuts.length - cuts.extension_start);
}

namespace {

struct slim_list_reader {
  static constexpr uint32_t line_capacity = 4096;
  const char* text;
  uint32_t left;
  char line[line_capacity + 1];

  // The next line that names a file, or false at the end.
  bool next_line() {
    for (;;) {
      while (left > 0 && (*text == '\r' || *text == '\n')) {
        ++text;
        --left;
      }
      if (left == 0) return false;
      uint32_t n = 0;
      while (n < left && n < line_capacity && text[n] != '\r' && text[n] != '\n') ++n;
      std::memcpy(line, text, n);
      line[n] = '\0';
      text += n;
      left -= n;
      if (line[0] != '#' && std::strchr(line, '.') != nullptr) return true;
    }
  }
};

void slim_load_by_name(const char* name) {
  resource_key key(compute_string_hash(name), 82);
  uint32_t size = 0;
  void* text = resource_find(key, &size, nullptr);
  if (text == nullptr) {
    debug_printf("slim list: behaviour file %s is not in the loaded packs\n", name);
    return;
  }
  resource_handler().slim_build_machine(static_cast<const char*>(text), size, name);
}

}  // namespace

void slim_list_read(const char* text, uint32_t size) {
  if (text == nullptr) return;
  slim_list_reader* reader = new (std::nothrow) slim_list_reader{text, size, {}};
  if (reader == nullptr) return;
  char name[slim_list_reader::line_capacity + 1];
  while (reader->next_line()) {
    path_split(nullptr, name, nullptr, sizeof name, reader->line);
    if (!resource_handler().slim_system_has_machine(name)) slim_load_by_name(name);
  }
  delete reader;
}

uint32_t slim_list_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) {
  if (unloading || entry->data == nullptr) return 0;
  uint32_t force_size = 0;
  void* force = resource_find(resource_key(compute_string_hash("force_include"), type), &force_size, nullptr);
  if (force != nullptr && force != entry->get_data()) slim_list_read(static_cast<const char*>(force), force_size);
  slim_list_read(reinterpret_cast<const char*>(entry->get_data()), entry->size);
  return 0;
}

// ---- scene entities --------------------------------------------------------

namespace {

bool entity_lists_are_read() {
  return resource_handler().scene_container_read != resource_handler.defaults().scene_container_read;
}

}  // namespace

scene_entity_container_resource_handler::~scene_entity_container_resource_handler() { drop_reader(); }

void scene_entity_container_resource_handler::drop_reader() {
  delete reader;
  reader = nullptr;
  container = nullptr;
}

void scene_entity_container_resource_handler::begin_pass(uint32_t unloading) {
  created = 0;
  drop_reader();
}

uint32_t scene_entity_container_resource_handler::process_entry(uint32_t unloading, resource_entry* entry,
                                                                 time_budget* timer) {
  // The pack is the world's current pack and the resource context for the
  // whole call.
  world_push_pack(owner);
  uint32_t result = 0;
  if (!unloading && entry->data != nullptr) {
    if (created == 0 && reader == nullptr) {
      reader = new (std::nothrow) mash_info(2, entry->data, entry->size, true);
      const bool readable = reader != nullptr && reader->ok();
      if (readable) container = resource_handler().scene_container_read(reader, entry);
      // A list the entity code refused is left out of the pack, so that
      // nothing takes its bytes for a container later (the district's
      // binding walks the list it finds). Without the entity code nothing
      // reads lists and they stay as they lie.
      if (container == nullptr && entity_lists_are_read()) {
        drop_reader();
        resource_load_failed(entry, readable ? "the entity list could not be read" : "bad block header");
        world_pop_pack();
        return 0;
      }
      if (reader != nullptr && !readable)
        // None of the pack's entities can be made.
        resource_load_refused("bad block header");
    }
    void* region = resource_handler().region_of_pack(owner->key.name);
    uint32_t count = container != nullptr ? resource_handler().scene_container_count(container) : 0;
    for (;;) {
      if (budget_exhausted(timer)) {
        result = 1;
        break;
      }
      if (created >= count) break;
      resource_handler().scene_entity_create(owner, reader, container, created, region);
      ++created;
    }
    if (result == 0) {
      created = 0;
      drop_reader();
    }
  }
  world_pop_pack();
  return result;
}

// ---- shaders ---------------------------------------------------------------

uint32_t vertex_shader_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) {
  if (!unloading && entry->data != nullptr)
    g_shader_manager.create_vertex_shader(entry->name, entry->get_data(), entry->size);
  return 0;
}

uint32_t pixel_shader_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) {
  if (!unloading && entry->data != nullptr)
    g_shader_manager.create_pixel_shader(entry->name, entry->get_data(), entry->size);
  return 0;
}
