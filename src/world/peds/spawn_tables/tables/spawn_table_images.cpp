/*
 * Turns spawn table images into usable objects where they lie, and takes them apart again before
 * their memory goes. A table passes through three stages: unmash walks the members in field order
 * with one shared mash_info, post_unmash then resolves references and counts strings, and
 * release_members undoes the work in reverse field order. Every container passes post_unmash and
 * release on to the records it holds, so a new member has to be added to each stage it needs.
 * Rules carry an optional condition, where null means that none was stored. Two release paths also
 * tell outside users of the data to let go first.
 */
#include "world/peds/spawn_tables/tables/spawn_table_images.h"

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"
#include "world/peds/cross_spawn_state.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_selection.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// Null is written before the call and again when it returns false, so the field ends up null
// whatever the callee left in it. The post and release helpers rely on this: they test the pointer
// and nothing else.
void unmash_condition(state_condition*& condition, mash_info& info, void* owner, uint32_t section) {
  condition = nullptr;
  if (!unmash_optional_condition(info, owner, section, &condition)) condition = nullptr;
}

void post_condition(state_condition* condition) {
  if (condition != nullptr) condition->count_strings();
}

// Takes the pointer by reference so that it can null the rule's own field; a second call then
// finds null and does nothing.
void release_condition(state_condition*& condition) {
  if (condition != nullptr) condition->release();
  condition = nullptr;
}

void unmash_references(mash_record_vector<spawn_table_reference>& v, mash_info& info, uint32_t section) {
  v.owns_elements = 0;  // the references lie in the block and hold nothing
  unmash_record_vector(v, info, section, 4);
}

// A hash of 0 names nothing and is not looked up.
void resolve_references(mash_record_vector<spawn_table_reference>& v, uint32_t type) {
  // The resource field is written on both branches, so no pointer value from the image survives.
  // The result is an untyped pointer, so the type given here is all that tells a reader which
  // struct lies behind it.
  for_each_record(v, [type](spawn_table_reference& r) {
    r.resource = r.name_hash != 0 ? resource_get_by_type(nullptr, type, r.name_hash) : nullptr;
  });
}

void drop_references(mash_record_vector<spawn_table_reference>& v) {
  // The in-place test needs the vector's extent and data pointer, so it comes before both are
  // cleared. An array inside the loaded block is not a heap allocation of its own and must not
  // reach the heap free. The resources that the references point to are left alone.
  if (v.data != nullptr && !mash_lies_in_place(&v, v.in_place_extent, v.data)) mash_heap_free(v.data);
  v.in_place_extent = 0;
  v.count = 0;
  v.data = nullptr;
  v.capacity = 0;
}

}  // namespace

// ---- records ----

void item_set_rule::unmash(mash_info& info, void* owner, uint32_t section) {
  // Members get this record as their owner, not the owner passed in. The calls follow the layout:
  // names at 0 and 12, lists at 24 and 44, condition at 64.
  first_name.unmash(info, this, section);
  second_name.unmash(info, this, section);
  unmash_owned_string_list(add_names, info, this, section);
  unmash_owned_string_list(remove_names, info, this, section);
  unmash_condition(condition, info, this, section);
}
void item_set_rule::post_unmash() {
  // The two name lists take no step here; the strings and the condition do.
  first_name.count_instance();
  second_name.count_instance();
  post_condition(condition);
}
void item_set_rule::release_members() {
  release_condition(condition);
  remove_names.clear();
  add_names.clear();
  second_name.finalize();
  first_name.finalize();
}

void name_triple::unmash(mash_info& info, void* owner, uint32_t section) {
  first.unmash(info, this, section);
  second.unmash(info, this, section);
  third.unmash(info, this, section);
}
void name_triple::post_unmash() {
  first.count_instance();
  second.count_instance();
  third.count_instance();
}
void name_triple::release_members() {
  third.finalize();
  second.finalize();
  first.finalize();
}

void name_triple_rule::unmash(mash_info& info, void* owner, uint32_t section) {
  first_name.unmash(info, this, section);
  second_name.unmash(info, this, section);
  unmash_records(triples, info, section);
  unmash_condition(condition, info, this, section);
}
void name_triple_rule::post_unmash() {
  first_name.count_instance();
  second_name.count_instance();
  // The loop in the enclosing table stops at the rule, so the rule itself has to carry the step
  // down to its triples.
  for_each_record(triples, [](name_triple& t) { t.post_unmash(); });
  post_condition(condition);
}
void name_triple_rule::release_members() {
  release_condition(condition);
  release_records(triples);
  second_name.finalize();
  first_name.finalize();
}

void spawn_pacing_table::unmash(mash_info& info, void* owner, uint32_t section) {
  first_name.unmash(info, this, section);
  second_name.unmash(info, this, section);
  // The seven numbers between the names and the condition are plain 4-byte values and need no
  // fixing up: they start at 24 and take 28 bytes, which puts the condition at 52.
  unmash_condition(condition, info, this, section);
}
void spawn_pacing_table::post_unmash() {
  first_name.count_instance();
  second_name.count_instance();
  post_condition(condition);
}
void spawn_pacing_table::release_members() {
  release_condition(condition);
  second_name.finalize();
  first_name.finalize();
}

void no_spawn_set::unmash(mash_info& info, void* owner, uint32_t section) {
  first_name.unmash(info, this, section);
  second_name.unmash(info, this, section);
  // Ownership is set by code before the vector is read, the opposite of the reference lists, which
  // get 0. The count is read before the elements.
  zones.owns_elements = 1;
  zones.unmash_count(info, this, section);
  zones.unmash(info, this, section);
  unmash_condition(condition, info, this, section);
}
void no_spawn_set::post_unmash() {
  first_name.count_instance();
  second_name.count_instance();
  zones.post_unmash_elements();
  post_condition(condition);
}
void no_spawn_set::release_members() {
  release_condition(condition);
  zones.clear();
  second_name.finalize();
  first_name.finalize();
}

void stars_entry::unmash(mash_info& info, void* owner, uint32_t section) {
  name.unmash(info, this, section);
  lists.unmash(info, this, section);
  unmash_condition(condition, info, this, section);
}
void stars_entry::post_unmash() {
  name.count_instance();
  post_condition(condition);
}
void stars_entry::release_members() {
  release_condition(condition);
  lists.release();
  name.finalize();
}

void spawn_point_list::unmash(mash_info& info, void* owner, uint32_t section) {
  // A point list has no condition of its own, unlike the rule records.
  name.unmash(info, this, section);
  unmash_records(points, info, section);
}
void spawn_point_list::post_unmash() {
  name.count_instance();
  for_each_record(points, [](reserved_spawn_position& p) { p.post_unmash(); });
}
void spawn_point_list::release_members() {
  release_records(points);
  name.finalize();
}

// ---- type 60 ----

void spawn_table_interface::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_references(item_collections, info, section);
  unmash_references(spawn_point_collections, info, section);
  unmash_references(static_item_collections, info, section);
  flag_collections.owns_elements = 1;
  flag_collections.unmash_count(info, this, section);
  flag_collections.unmash(info, this, section);
  unmash_owned_string_list(names, info, this, section);
  unmash_records(name_triple_rules, info, section);
  unmash_records(stars, info, section);
}

void spawn_table_interface::post_unmash() {
  name_hash = 0;
  // Each list must be paired with its own type: 61, 62 and 66 in this order. The compiler cannot
  // catch a mix-up, because the resolved pointers are untyped.
  resolve_references(item_collections, spawn_item_collection_resource_type);
  resolve_references(spawn_point_collections, spawn_points_resource_type);
  resolve_references(static_item_collections, spawn_items_resource_type);
  flag_collections.post_unmash_elements();
  for_each_record(name_triple_rules, [](name_triple_rule& r) { r.post_unmash(); });
  for_each_record(stars, [](stars_entry& s) { s.post_unmash(); });
  // Whatever the image held in these three words is not a usable pointer. They stay null until the
  // selection builds its registries.
  registries[0] = registries[1] = registries[2] = nullptr;
}

void spawn_table_interface::release_members() {
  // Runs first, while the registries, records and resolved references are still intact. Clearing
  // the registries earlier would hide them from this call.
  spawn_tables_released(*this);
  release_records(stars);
  release_records(name_triple_rules);
  names.clear();
  flag_collections.clear();
  // Dropping the references gives up the arrays alone; the collections they name are separate
  // resources with their own release.
  drop_references(static_item_collections);
  drop_references(spawn_point_collections);
  drop_references(item_collections);
  registries[0] = registries[1] = registries[2] = nullptr;
}

// ---- type 61 ----

void spawn_item_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  neighborhood.unmash(info, this, section);
  unmash_records(item_rules, info, section);
  unmash_records(name_triple_rules, info, section);
  unmash_records(pacing_tables, info, section);
  unmash_records(no_spawn_sets, info, section);
}

void spawn_item_collection::post_unmash() {
  name_hash = 0;
  neighborhood.count_instance();
  // The four rule kinds are independent of one another here, and an empty list simply has nothing
  // to visit.
  for_each_record(item_rules, [](item_set_rule& r) { r.post_unmash(); });
  for_each_record(name_triple_rules, [](name_triple_rule& r) { r.post_unmash(); });
  for_each_record(pacing_tables, [](spawn_pacing_table& r) { r.post_unmash(); });
  for_each_record(no_spawn_sets, [](no_spawn_set& r) { r.post_unmash(); });
}

void spawn_item_collection::release_members() {
  release_records(no_spawn_sets);
  release_records(pacing_tables);
  release_records(name_triple_rules);
  release_records(item_rules);
  neighborhood.finalize();
}

// ---- type 62 ----

void spawn_point_list_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_records(lists, info, section);
}

void spawn_point_list_collection::post_unmash() {
  name_hash = 0;
  for_each_record(lists, [](spawn_point_list& l) { l.post_unmash(); });
}

void spawn_point_list_collection::release_members() {
  // The manager and the cross-neighbourhood items may still hold some of
  // these records: they let go of them before the block goes.
  std::vector<reserved_spawn_position*> going;
  // Gathers the address of each point across the lists, so lists of 3 and 2 points give 5 entries.
  // The addresses point into the lists' own storage and are good only until the records are
  // released.
  for_each_record(lists, [&](spawn_point_list& l) {
    for_each_record(l.points, [&](reserved_spawn_position& p) { going.push_back(&p); });
  });
  // One call covers the whole collection, and it is made even when there are no points.
  cross_spawns_forget_points(going);
  release_records(lists);
}

// ---- type 66 ----

void static_spawn_item_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  // The items are held by pointer and owned by this vector, so the clear in release_members is the
  // only teardown this type needs.
  items.owns_elements = 1;
  items.unmash_count(info, this, section);
  items.unmash(info, this, section);
}

void static_spawn_item_collection::post_unmash() {
  name_hash = 0;
  items.post_unmash_elements();
}

void static_spawn_item_collection::release_members() { items.clear(); }

void install_spawn_table_resource_handlers() {
  // Pairs each type number with the struct that describes its image. A wrong pairing would read
  // one layout as another, and size would not reveal a swap of 62 and 66, since both structs are
  // 24 bytes. What is passed is a function's address, so no handler is built here.
  resource_handler_table_set(spawn_table_resource_type,
                             &make_resource_handler<mashable_resource_handler<spawn_table_interface>>);
  resource_handler_table_set(spawn_item_collection_resource_type,
                             &make_resource_handler<mashable_resource_handler<spawn_item_collection>>);
  resource_handler_table_set(spawn_points_resource_type,
                             &make_resource_handler<mashable_resource_handler<spawn_point_list_collection>>);
  resource_handler_table_set(spawn_items_resource_type,
                             &make_resource_handler<mashable_resource_handler<static_spawn_item_collection>>);
}

void bind_spawn_table_mash_classes() {
  // Spawn items and flag collections sit in their vectors as base class pointers, so the vector's
  // type does not tell which concrete class an element has.
  bind_spawn_item_mash_classes();
  bind_flag_collection_mash_classes();
}
