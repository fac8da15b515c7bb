#include "audio/sound_resources.h"

#include "audio/sounds/sound_ambience.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/debug/debug.h"
#include "core/locks/recursive_rw_lock.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/record_vector_unmash.h"
#include "resources/packs/resource_context.h"

void install_sound_resource_handlers() {
  resource_handler_table_set(sound_map_resource_type, &make_resource_handler<mashable_resource_handler<sound_map>>);
  resource_handler_table_set(region_audio_box_set_resource_type,
                             &make_resource_handler<mashable_resource_handler<region_audio_box_set>>);
  resource_handler_table_set(sound_toc_resource_type, &make_resource_handler<mashable_resource_handler<sound_toc>>);
  resource_handler_table_set(sound_index_resource_type,
                             &make_resource_handler<mashable_resource_handler<sound_index>>);
}

// ---- sound index ----

namespace {
// Read by the sound job's lookups while a pack may load on the main thread.
std::atomic<const sound_index*> current_index{nullptr};
}  // namespace

const sound_index* sound_index_current() { return current_index.load(std::memory_order_acquire); }

void sound_index::unmash(mash_info& info, void* owner, uint32_t section) {
  entries.unmash_count(info, this, section);
  entries.unmash(info, this, section);
}

bool sound_index::check_loaded(char* why, uint32_t why_size) const {
  for (uint32_t i = 1; i < entries.count; ++i) {
    if (entries.data[i].name < entries.data[i - 1].name) {
      std::snprintf(why, why_size, "sound index entry %u (name 0x%08x) is below the one before it (0x%08x)", i,
                    entries.data[i].name, entries.data[i - 1].name);
      return false;
    }
  }
  return true;
}

void sound_index::post_unmash() {
  name = 0;
  current_index.store(this, std::memory_order_release);
}

void sound_index::release_members() {
  const sound_index* self = this;
  current_index.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  entries.release();
}

// ---- sound tables of contents ----

namespace {
recursive_rw_lock toc_list_lock{};
sound_toc* toc_list_head = nullptr;

struct toc_read_guard {
  toc_read_guard() { toc_list_lock.lock_read(); }
  ~toc_read_guard() { toc_list_lock.unlock_read(); }
};

// Under the list's read lock.
const sound_toc_file* find_file_locked(uint32_t file_id) {
  for (const sound_toc* toc = toc_list_head; toc != nullptr; toc = toc->next)
    for (uint32_t i = 0; i < toc->files.count; ++i) {
      const sound_toc_file* f = toc->files.data[i];
      if (f != nullptr && f->file_id == file_id) return f;
    }
  return nullptr;
}
}  // namespace

void sound_toc::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(files, info, section, 4, [&](sound_toc_file& f) {
    f.file_name.unmash(info, &f, section);
    f.second_name.unmash(info, &f, section);
  });
  next = nullptr;
}

void sound_toc::post_unmash() {
  name = 0;
  for (uint32_t i = 0; i < files.count; ++i) {
    files.data[i]->file_name.count_instance();
    files.data[i]->second_name.count_instance();
  }
  recursive_rw_write_guard guard(&toc_list_lock);
  next = toc_list_head;
  toc_list_head = this;
}

void sound_toc::release_members() {
  {
    // No reader may be inside this table when its entries go.
    recursive_rw_write_guard guard(&toc_list_lock);
    for (sound_toc** link = &toc_list_head; *link != nullptr; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        break;
      }
    }
    next = nullptr;
  }
  release_record_vector(files, [](sound_toc_file& f) {
    f.second_name.~mString();
    f.file_name.~mString();
  });
}

const sound_toc_file* sound_toc_find_file(uint32_t file_id) {
  toc_read_guard guard;
  return find_file_locked(file_id);
}

bool sound_toc_find_file_copy(uint32_t file_id, sound_toc_file_info* out) {
  toc_read_guard guard;
  const sound_toc_file* f = find_file_locked(file_id);
  if (f == nullptr) return false;
  const char* text = f->file_name.c_str();
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length >= sizeof(out->file_name)) return false;
  std::memcpy(out->file_name, text != nullptr ? text : "", length + 1);
  out->language = f->language;
  return true;
}

uint32_t sound_toc_loaded_count() {
  toc_read_guard guard;
  uint32_t n = 0;
  for (const sound_toc* toc = toc_list_head; toc != nullptr; toc = toc->next) ++n;
  return n;
}

// ---- sound map ----

namespace {
// The group vector and the word behind it have the layout of a record
// vector (its last word the owns flag), so the shared record reader serves.
mash_record_vector<sound_map_group>& group_records(sound_map& map) {
  static_assert(sizeof(mash_record_vector<sound_map_group>) ==
                sizeof(mash_vector<sound_map_group*>) + sizeof(uint32_t));
  return *reinterpret_cast<mash_record_vector<sound_map_group>*>(&map.groups);
}
}  // namespace

void sound_map::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(group_records(*this), info, section, 4, [&](sound_map_group& g) {
    g.group_name.unmash(info, &g, section);
    g.bank_names.unmash_count(info, &g, section);
    g.bank_names.unmash(info, &g, section);
    // Its strings are this pack's: the release destroys them where they lie.
    g.bank_names.owns_elements = 1;
  });
}

namespace {
// Every loaded map, oldest first. The map lives in the game's global pack
// while the session starts inside the level's context, whose search does
// not reach that pack; the bank groups find it here by name.
std::mutex loaded_maps_lock;
std::vector<const sound_map*>& loaded_maps() {
  static std::vector<const sound_map*>* maps = new std::vector<const sound_map*>;
  return *maps;
}
}  // namespace

void sound_map::post_unmash() {
  name = 0;
  // The bank names were counted as they were placed.
  for (uint32_t i = 0; i < groups.count; ++i) groups.data[i]->group_name.count_instance();
  std::lock_guard<std::mutex> guard(loaded_maps_lock);
  loaded_maps().push_back(this);
}

void sound_map::release_members() {
  {
    std::lock_guard<std::mutex> guard(loaded_maps_lock);
    std::vector<const sound_map*>& maps = loaded_maps();
    for (size_t i = 0; i < maps.size(); ++i)
      if (maps[i] == this) {
        maps.erase(maps.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  release_record_vector(group_records(*this), [](sound_map_group& g) {
    g.bank_names.clear();
    g.group_name.~mString();
  });
}

const sound_map_group* sound_map::find_group(const char* group_name) const {
  if (group_name == nullptr) return nullptr;
  for (uint32_t i = 0; i < groups.count; ++i) {
    const sound_map_group* g = groups.data[i];
    if (g != nullptr && std::strcmp(g->group_name.c_str(), group_name) == 0) return g;
  }
  return nullptr;
}

const sound_map* sound_map_find(uint32_t name_hash) {
  if (const void* in_context = resource_find(resource_key(name_hash, sound_map_resource_type), nullptr, nullptr))
    return static_cast<const sound_map*>(in_context);
  // The loader stores the key's name in the first word after the post-load
  // step; the newest map of the name wins, as a later pack's would.
  std::lock_guard<std::mutex> guard(loaded_maps_lock);
  const std::vector<const sound_map*>& maps = loaded_maps();
  for (size_t i = maps.size(); i-- > 0;)
    if (maps[i]->name == name_hash) return maps[i];
  return nullptr;
}

// ---- region audio box sets ----

namespace {
// A per-act array: a presence byte, then (present) its three words.
template <class T>
T* unmash_per_act(mash_info& info, uint32_t section) {
  if (!info.read_presence()) return nullptr;
  return reinterpret_cast<T*>(info.take_array(section, 4, 3, sizeof(T)));
}

void unmash_box(audio_box& box, mash_info& info, uint32_t section) {
  box.start_low = unmash_per_act<uint32_t>(info, section);
  box.start_high = unmash_per_act<uint32_t>(info, section);
  box.stop_low = unmash_per_act<uint32_t>(info, section);
  box.stop_high = unmash_per_act<uint32_t>(info, section);
  box.fifth = unmash_per_act<uint32_t>(info, section);
  box.records = unmash_per_act<audio_box_act_record*>(info, section);
  if (box.records != nullptr)
    for (uint32_t act = 0; act < 3 && info.ok(); ++act) {
      box.records[act] = nullptr;
      if (info.read_presence())
        box.records[act] =
            reinterpret_cast<audio_box_act_record*>(info.take(section, 4, sizeof(audio_box_act_record)));
    }
  box.leaf = nullptr;
}

// The word behind the emitter vector's four holds a region pointer: one
// word on the target.
static_assert(sizeof(void*) == sizeof(uint32_t));
void*& emitter_region_word(region_audio_box_set& set) {
  return *reinterpret_cast<void**>(&set.emitters.owns_elements);
}
}  // namespace

void region_audio_box_set::unmash(mash_info& info, void* owner, uint32_t section) {
  region = nullptr;
  // The tree's parts lie first in the stream, then the boxes and emitters.
  embedded_subdivision_tree_unmash(tree, info, section, "region audio box set");
  unmash_record_vector(boxes, info, section, 4, [&](audio_box& box) { unmash_box(box, info, section); });
  unmash_record_vector(emitters, info, section, 4);
  emitter_region_word(*this) = nullptr;
}

void region_audio_box_set::post_unmash() {
  // Prepared only: nothing plays until the ambience picks a box.
  name = 0;
  embedded_subdivision_tree_post_load(tree);
}

void region_audio_box_set::release_members() {
  // The emitters' sounds stop and their objects go before their records do.
  region_emitters_detach(this);
  release_record_vector(boxes, [](audio_box& box) {
    box.leaf = nullptr;
    box.records = nullptr;
  });
  release_record_vector(emitters);
  embedded_subdivision_tree_release(tree);
  emitter_region_word(*this) = nullptr;
  region = nullptr;
}

void region_audio_box_set::attach(void* owner_region) {
  region = owner_region;
  emitter_region_word(*this) = owner_region;
  const uint32_t leaves = subdivision_leaf_count(tree);
  if (boxes.count > leaves)
    debug_printf("region audio box set: %u boxes but %u tree leaves; boxes past the leaves have none\n",
                 boxes.count, leaves);
  for (uint32_t i = 0; i < boxes.count; ++i)
    if (audio_box* box = boxes.data[i]) box->leaf = subdivision_leaf_bind(tree, i, box);
  region_emitters_attach(this, owner_region);
}

void* region_audio_box_set::emitter_region() const {
  return *reinterpret_cast<void* const*>(&emitters.owns_elements);
}

void region_audio_box_set_attach(void* set, void* region) {
  if (set != nullptr) static_cast<region_audio_box_set*>(set)->attach(region);
}
