#include "entity/interface_tables/entity_interface_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/jobs/job_checker.h"
#include "core/memory/heap.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_names.h"

namespace {

uint32_t index_of(uint32_t mask, uint32_t type_id) {
  return static_cast<uint32_t>(__builtin_popcount(mask & ((1u << type_id) - 1u)));
}

bool by_type(const generic_interface* a, const generic_interface* b) { return interface_compare_by_kind(a, b) < 0; }

// The count every table's generation is drawn from, in steps of two: a
// table's settled generation is even and never 0 (0 stands for no table);
// while a change is under way the table shows its generation plus one, and
// lookups wait for the change to end.
std::atomic<uint32_t> generations{0};

std::atomic_ref<uint32_t> generation_word(entity_interface_table* table) {
  return std::atomic_ref<uint32_t>(table->generation);
}

void renew_generation(entity_interface_table* table) {
  uint32_t g = generations.fetch_add(2, std::memory_order_relaxed) + 2;
  if (g == 0) g = generations.fetch_add(2, std::memory_order_relaxed) + 2;
  generation_word(table).store(g, std::memory_order_release);
}

// A change of the slots or the mask, under the table's lock, between these
// two: lookups that read the table meanwhile see the odd generation, or a
// generation that moved, and read again. Nothing outside the table runs
// between them (an interface is deleted only after the change has ended).
void begin_change(entity_interface_table* table) {
  auto g = generation_word(table);
  g.store(g.load(std::memory_order_relaxed) | 1u, std::memory_order_relaxed);
  // The odd value is seen before any slot written after it.
  std::atomic_thread_fence(std::memory_order_release);
}

void end_change(entity_interface_table* table) {
  renew_generation(table);
  jq_checker::happens_before(table);
}

std::atomic_ref<uint32_t> mask_word(entity_interface_table* table) { return std::atomic_ref<uint32_t>(table->mask); }

void store_slot(generic_interface** slot, generic_interface* iface) {
  std::atomic_ref<generic_interface*>(*slot).store(iface, std::memory_order_relaxed);
}

// Room for every type at once, so that the slot array, once the table has
// made it, is never reallocated while the table lives: a lookup that read
// the array's address just before a change still reads live slots. Slots
// lying in pack memory stay where they are (they are never freed); smaller
// slots a caller grew by hand are freed here, once.
bool make_room(entity_interface_table* table) {
  auto& v = table->interfaces;
  if (v.count >= interface_type_limit) return false;  // no type is left to hold
  if (v.data != nullptr && v.capacity >= interface_type_limit && !v.lies_in_place(v.data)) return true;
  void* block = mash_heap_alloc(interface_type_limit * static_cast<uint32_t>(sizeof(generic_interface*)));
  if (block == nullptr) return false;
  generic_interface** slots = static_cast<generic_interface**>(block);
  for (uint32_t i = 0; i < v.count; ++i) slots[i] = v.data[i];
  generic_interface** old = v.data;
  std::atomic_ref<generic_interface**>(v.data).store(slots, std::memory_order_release);
  v.capacity = interface_type_limit;
  if (old != nullptr && !v.lies_in_place(old)) mash_heap_free(old);
  return true;
}

}  // namespace

entity_interface_table::entity_interface_table() : generation(0), lock{}, mask(0), runtime_mark(1), pad_45{} {
  interfaces.in_place_extent = 0;
  interfaces.count = 0;
  interfaces.data = nullptr;
  interfaces.capacity = 0;
  interfaces.owns_elements = 1;
  std::memset(interfaces.pad, 0, sizeof(interfaces.pad));
  renew_generation(this);
}

entity_interface_table::~entity_interface_table() { clear(); }

void* entity_interface_table::operator new(std::size_t size) {
  void* block = heap_alloc_aligned(size, alignof(entity_interface_table));
  if (!block) throw std::bad_alloc();
  return block;
}

void entity_interface_table::operator delete(void* block) { heap_free(block); }

void entity_interface_table::unmash(mash_info& info, void* owner, uint32_t section) {
  interfaces.unmash_count(info, owner, section);
  interfaces.unmash(info, owner, section);
}

void entity_interface_table::post_unmash() {
  interfaces.post_unmash_elements();
  lock = recursive_lock{};
  runtime_mark = 0;
  renew_generation(this);
  // Every interface of the table is bound to its entity when the entity comes
  // alive (and may then hold what it made at run time), so the table releases
  // them with the entity whatever the stored byte says.
  interfaces.owns_elements = 1;
  // Keep only what the fetch by bit count can index: known type ids, one
  // interface per type, in ascending order.
  uint32_t kept = 0;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < interfaces.count; ++i) {
    generic_interface* iface = interfaces.data[i];
    if (!iface) continue;
    uint32_t type = iface->get_type_id();
    if (type >= interface_type_limit || (seen & (1u << type))) {
      debug_printf("entity interface table: dropped an interface of type %u (%s)\n", type,
                   type >= interface_type_limit ? "no such type" : "type held twice");
      if (interfaces.lies_in_place(iface))
        iface->release_members();
      else
        delete iface;
      continue;
    }
    seen |= 1u << type;
    interfaces.data[kept++] = iface;
  }
  for (uint32_t i = kept; i < interfaces.count; ++i) interfaces.data[i] = nullptr;
  interfaces.count = kept;
  if (kept > 1) std::sort(interfaces.data, interfaces.data + kept, by_type);
  mask = seen;
}

void entity_interface_table::clear() {
  while (interfaces.count > 0) interface_table_remove(this, interfaces.data[0]);
  interfaces.clear();
  mask = 0;
  renew_generation(this);
}

generic_interface* interface_table_get(entity_interface_table* table, uint32_t type_id) {
  if (!table || type_id >= interface_type_limit) return nullptr;
  // Read without the lock, so that lookups from many threads write nothing
  // they share: the generation before and after the reads tells whether a
  // change came between them (then the reads are made again). The slots are
  // never freed while the table lives (see make_room), so a read that a
  // change overtakes still reads live memory. The mask is read before the
  // slot array's address, and a change writes the address before the mask,
  // so the slot the mask gives always lies inside the array read.
  auto g_word = std::atomic_ref<uint32_t>(table->generation);
  const uint32_t bit = 1u << type_id;
  for (;;) {
    jq_checker::hide();  // the reads a change may overtake; checked by the generation
    const uint32_t g = g_word.load(std::memory_order_acquire);
    if (g & 1u) {
      jq_checker::unhide();
      __builtin_ia32_pause();  // a change is under way
      continue;
    }
    const uint32_t m = std::atomic_ref<uint32_t>(table->mask).load(std::memory_order_acquire);
    generic_interface* found = nullptr;
    if (m & bit) {
      generic_interface** slots =
          std::atomic_ref<generic_interface**>(table->interfaces.data).load(std::memory_order_acquire);
      found = std::atomic_ref<generic_interface*>(slots[index_of(m, type_id)]).load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint32_t again = g_word.load(std::memory_order_relaxed);
    jq_checker::unhide();
    if (again == g) {
      jq_checker::happens_after(table);
      return found;
    }
  }
}

uint32_t interface_table_insert(entity_interface_table* table, generic_interface* iface) {
  uint32_t type = iface->get_type_id();
  if (!table) return type;
  if (type >= interface_type_limit) {
    debug_printf("entity interface table: refused an interface of type %u\n", type);
    return type;
  }
  entity_lock_scope guard(table->lock);
  if (table->mask & (1u << type)) return type;  // the caller still owns it
  auto& v = table->interfaces;
  // The slots stay in ascending type order: the new one goes in after every
  // lower type, the higher ones move up one slot. The place is found before
  // the change begins, so no interface's code runs inside it.
  uint32_t at = v.count;
  while (at > 0 && v.data[at - 1]->get_type_id() > type) --at;
  begin_change(table);
  if (!make_room(table)) {
    end_change(table);
    return type;
  }
  for (uint32_t i = v.count; i > at; --i) store_slot(&v.data[i], v.data[i - 1]);
  store_slot(&v.data[at], iface);
  ++v.count;
  mask_word(table).store(table->mask | (1u << type), std::memory_order_release);
  end_change(table);
  return type;
}

void interface_table_remove(entity_interface_table* table, generic_interface* iface) {
  if (!table || !iface) return;
  entity_lock_scope guard(table->lock);
  auto& v = table->interfaces;
  for (uint32_t i = 0; i < v.count; ++i) {
    if (v.data[i] != iface) continue;
    uint32_t type = iface->get_type_id();
    begin_change(table);
    for (uint32_t j = i; j + 1 < v.count; ++j) store_slot(&v.data[j], v.data[j + 1]);
    --v.count;
    if (type < 32) mask_word(table).store(table->mask & ~(1u << type), std::memory_order_release);
    end_change(table);
    if (v.owns_elements) {
      if (v.lies_in_place(iface))
        iface->release_members();
      else
        delete iface;
    }
    return;
  }
}

bool interface_table_has(const entity_base* e, uint32_t type_id) {
  return e && e->interfaces && e->interfaces->has(type_id);
}
bool interface_table_has_damage(const entity_base* e) { return interface_table_has(e, interface_type_damage); }
bool interface_table_has_physical(const entity_base* e) { return interface_table_has(e, interface_type_physical); }
bool interface_table_has_standing(const entity_base* e) { return interface_table_has(e, interface_type_standing); }
bool interface_table_has_script_data(const entity_base* e) {
  return interface_table_has(e, interface_type_script_data);
}
bool interface_table_has_manip_obj(const entity_base* e) { return interface_table_has(e, interface_type_manip_obj); }
bool interface_table_has_gun_weapon(const entity_base* e) {
  return interface_table_has(e, interface_type_gun_weapon);
}
bool interface_table_has_melee_weapon(const entity_base* e) {
  return interface_table_has(e, interface_type_melee_weapon);
}
bool interface_table_has_switch(const entity_base* e) { return interface_table_has(e, interface_type_switch_obj); }
bool interface_table_has_player(const entity_base* e) { return interface_table_has(e, interface_type_player); }
bool interface_table_has_variant(const entity_base* e) { return interface_table_has(e, interface_type_variant); }
bool interface_table_has_occupant(const entity_base* e) { return interface_table_has(e, interface_type_occupant); }
bool interface_table_has_rpg(const entity_base* e) { return interface_table_has(e, interface_type_rpg); }
bool interface_table_has_combo(const entity_base* e) { return interface_table_has(e, interface_type_combo); }
bool interface_table_has_ise(const entity_base* e) { return interface_table_has(e, interface_type_ise); }
bool interface_table_has_sound(const entity_base* e) { return interface_table_has(e, interface_type_sound); }

generic_interface* entity_get_interface(const entity_base* e, uint32_t type_id) {
  return e ? interface_table_get(e->interfaces, type_id) : nullptr;
}

string_hash generic_interface::get_type_name_hash() const {
  string_hash h;
  interface_kind_hash(this, h);
  return h;
}

generic_interface* interface_table_find_by_type_name(entity_interface_table* table, string_hash type_name) {
  if (!table) return nullptr;
  entity_lock_scope guard(table->lock);
  for (uint32_t i = 0; i < table->interfaces.count; ++i) {
    generic_interface* iface = table->interfaces.data[i];
    if (iface && iface->get_type_name_hash() == type_name) return iface;
  }
  return nullptr;
}

generic_interface* entity_find_interface_by_type_name(const entity_base* e, string_hash type_name) {
  return e ? interface_table_find_by_type_name(e->interfaces, type_name) : nullptr;
}

generic_interface* entity_base::find_interface_by_type_name(string_hash type_name) const {
  return interface_table_find_by_type_name(interfaces, type_name);
}

generic_interface* interface_table_get_or_create(entity_base* e, uint32_t type_id, generic_interface* (*make)()) {
  if (!e || type_id >= interface_type_limit) return nullptr;
  entity_lock_scope link_guard(entity_link_lock());
  if (!e->interfaces) {
    e->interfaces = new entity_interface_table();
  }
  entity_interface_table* table = e->interfaces;
  entity_lock_scope table_guard(table->lock);
  if (table->has(type_id)) return interface_table_get(table, type_id);
  generic_interface* iface = make ? make() : nullptr;
  if (!iface) return nullptr;
  if (iface->get_type_id() != type_id) {
    debug_printf("interface_table_get_or_create: asked for type %u, made type %u\n", type_id, iface->get_type_id());
    delete iface;
    return nullptr;
  }
  iface->set_owner(e);
  interface_table_insert(table, iface);
  if (interface_table_get(table, type_id) != iface) {
    delete iface;  // the table could not take it (no memory)
    return nullptr;
  }
  return iface;
}

void entity_base::remove_card_interface() {
  entity_lock_scope link_guard(entity_link_lock());
  entity_interface_table* table = interfaces;
  if (!table) return;
  entity_lock_scope table_guard(table->lock);
  if (table->has(interface_type_card)) interface_table_remove(table, interface_table_get(table, interface_type_card));
}

void interface_kind_hash(const generic_interface* iface, string_hash& out) {
  uint32_t kind = iface->get_type_id();
  // A kind outside the table names no interface: its hash is the empty name's.
  out = string_hash(kind < interface_type_count ? interface_name_hashes[kind] : 0u);
}

int interface_compare_by_kind(const generic_interface* a, const generic_interface* b) {
  uint32_t ka = a->get_type_id(), kb = b->get_type_id();
  return ka > kb ? 1 : (ka == kb ? 0 : -1);
}
