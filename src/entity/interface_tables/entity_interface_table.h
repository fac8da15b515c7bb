// An entity's interfaces: at most one per type id, kept sorted by type id with
// a 32-bit presence mask, so a presence test is one bit test and a fetch one
// bit count and one array read. Made on demand at the first run-time add;
// entities from packs bring theirs, with its interfaces, in the pack image.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_names.h"
#include "resources/mash/mash_ptr_vector.h"

class entity_base;

class entity_interface_table {
 public:
  // Empty vector owning its elements, cleared lock, mask 0, run-time mark 1.
  entity_interface_table();
  ~entity_interface_table();
  entity_interface_table(const entity_interface_table&) = delete;
  entity_interface_table& operator=(const entity_interface_table&) = delete;

  // Loading: the interfaces (a pointer vector of polymorphic objects) fixed
  // up in place.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // After loading: the interfaces' own post-load step, a fresh lock, run-time
  // mark 0, and the mask rebuilt from the interfaces held (whatever mask the
  // pack stored). An interface whose type id names no interface, or a second
  // one of a type, is dropped with a diagnostic.
  void post_unmash();
  // Removes every interface, then frees the vector's storage.
  void clear();

  // Its lock is 8-aligned whatever the heap's small blocks are.
  static void* operator new(std::size_t size);
  static void operator delete(void* block);

  bool has(uint32_t type_id) const { return type_id < 32 && (mask & (1u << type_id)) != 0; }

  mash_ptr_vector<generic_interface> interfaces;  // sorted by ascending type id
  // Renewed whenever the set of interfaces may have changed (made, loaded,
  // an insert, a remove, a clear), from one count shared by every table, so
  // no two states of any tables share a value: whoever keeps an interface
  // pointer across frames keeps the table and this value with it, and looks
  // again when either differs. Read with interface_table_generation. Even
  // when settled; odd while a change is under way (lookups then wait).
  uint32_t generation;
  recursive_lock lock;  // taken by whoever changes the vector or the mask; lookups go without it
  uint32_t mask;        // bit n set exactly when an interface of type n is held
  uint8_t runtime_mark;  // 1 when made by the program, 0 when from pack data
  uint8_t pad_45[3];
};
static_assert(sizeof(entity_interface_table) == 48);
static_assert(alignof(entity_interface_table) == 8);
static_assert(offsetof(entity_interface_table, interfaces) == 0);
static_assert(offsetof(entity_interface_table, lock) == 24);
static_assert(offsetof(entity_interface_table, mask) == 40);
static_assert(offsetof(entity_interface_table, runtime_mark) == 44);

// The table's generation, safe to read without its lock.
inline uint32_t interface_table_generation(const entity_interface_table* table) {
  if (table == nullptr) return 0u;
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(table->generation)).load(std::memory_order_acquire);
}

// The interface of that type, or null when the table holds none (its bit is
// clear) or the id names no type (above 22). Takes no lock and writes
// nothing: safe beside an insert or a remove on another thread.
generic_interface* interface_table_get(entity_interface_table* table, uint32_t type_id);

// The type names by type id, as string_hash values ("damage" ... "sound"),
// the names lookups by type name compare against. Known at compile time, so
// no start-up order decides when they are filled.
inline constexpr const uint32_t (&interface_type_names)[interface_type_count] = interface_name_hashes;
// Under the table's lock, the interface whose type name hashes to the
// argument; null without a table or a match.
generic_interface* interface_table_find_by_type_name(entity_interface_table* table, string_hash type_name);
// The same on an entity's table; null for a null entity.
generic_interface* entity_find_interface_by_type_name(const entity_base* e, string_hash type_name);

// The name hash of an interface's kind ("damage" for type 0 ... "sound" for
// 22); a kind outside the table gives the empty hash.
void interface_kind_hash(const generic_interface* iface, string_hash& out);
// Sort comparator by kind: 1 when a's kind is greater, 0 when equal, -1 when smaller.
int interface_compare_by_kind(const generic_interface* a, const generic_interface* b);
// Takes the interface in unless its type is present already or its type id
// names no interface (then the caller still owns it). Returns its type id.
uint32_t interface_table_insert(entity_interface_table* table, generic_interface* iface);
// Takes the interface out and destroys it: one lying in the entity's pack
// memory only releases its members, any other is deleted.
void interface_table_remove(entity_interface_table* table, generic_interface* iface);

// Presence tests on an entity: false without a table.
bool interface_table_has(const entity_base* e, uint32_t type_id);
bool interface_table_has_damage(const entity_base* e);
bool interface_table_has_physical(const entity_base* e);
bool interface_table_has_standing(const entity_base* e);
bool interface_table_has_script_data(const entity_base* e);
bool interface_table_has_manip_obj(const entity_base* e);
bool interface_table_has_gun_weapon(const entity_base* e);
bool interface_table_has_melee_weapon(const entity_base* e);
bool interface_table_has_switch(const entity_base* e);
bool interface_table_has_player(const entity_base* e);
bool interface_table_has_variant(const entity_base* e);
bool interface_table_has_occupant(const entity_base* e);
bool interface_table_has_rpg(const entity_base* e);
bool interface_table_has_combo(const entity_base* e);
bool interface_table_has_ise(const entity_base* e);
bool interface_table_has_sound(const entity_base* e);

// The entity's interface of a type, or null.
generic_interface* entity_get_interface(const entity_base* e, uint32_t type_id);

// Get-or-create of one type: under entity_link_lock the entity gets a table
// when it has none; under the table's lock the existing interface is
// returned, else `make` builds one, which is given the entity as owner and
// inserted. The per-type functions (create_sound_interface_on_demand and the
// others) are this with their class. Null when `make` gives null.
generic_interface* interface_table_get_or_create(entity_base* e, uint32_t type_id, generic_interface* (*make)());
