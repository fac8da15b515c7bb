/*
 * Keeps an entity's named values in a param_list and its custom entity list in a separately
 * allocated std::list. Getters and setters forward to the values by name hash and return true
 * whether or not the name was found. An interface is either constructed on demand or loaded in
 * place, in which case unmash and post_unmash prepare its members. The custom list belongs to the
 * interface and is freed by release_members or the destructor, whichever comes first.
 */
#include "interfaces/script_data_interface.h"

#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"

script_data_interface::script_data_interface() : word_12(0), values(), custom_list(nullptr), word_52(0) {}

script_data_interface::~script_data_interface() {
  // After release_members the pointer is already null, and deleting null does nothing.
  delete custom_list;
  custom_list = nullptr;
}

void script_data_interface::unmash(mash_info& info, void* owner, uint32_t section) {
  // The values are given this interface as their owner, not the owner passed in.
  values.unmash(info, this, section);
}

void script_data_interface::post_unmash() {
  generic_interface::post_unmash();
  // The owner can only be bound after this step, since whatever was set earlier is lost here.
  owner = nullptr;
  values.reset();
  // Overwritten, not deleted: a pointer read from an image refers to nothing allocated in this
  // process, so freeing it would corrupt the heap.
  custom_list = nullptr;
}

void script_data_interface::release_members() {
  delete custom_list;
  custom_list = nullptr;
  values.release();
  owner = nullptr;
}

bool script_data_interface::get_num(string_hash name, float& out, uint32_t) {
  out = values.get_float(name.value, 0.0f, nullptr);
  return true;
}

bool script_data_interface::set_num(string_hash name, float value, uint32_t) {
  values.set_float(name.value, value);
  return true;
}

bool script_data_interface::get_vector(string_hash name, vector3d& out, uint32_t) {
  const vector3d zero(0.0f, 0.0f, 0.0f);
  values.get_vector3d(&out, name.value, &zero, nullptr);
  return true;
}

bool script_data_interface::set_vector(string_hash name, const vector3d& value, uint32_t) {
  values.set_vector3d(name.value, value);
  return true;
}

bool script_data_interface::get_string(string_hash name, const char*& out, uint32_t) {
  // The default is a literal, so a missing name hands out a readable empty text and not null.
  out = values.get_string(name.value, "", nullptr);
  return true;
}

bool script_data_interface::set_string(string_hash name, const char* value, uint32_t) {
  values.set_string(name.value, value);
  return true;
}

bool script_data_interface::get_entity(string_hash name, uint32_t& out, uint32_t) {
  values.get_entity(&out, name.value, 0, nullptr);
  return true;
}

bool script_data_interface::set_entity(string_hash name, uint32_t handle, uint32_t) {
  values.set_entity(name.value, handle);
  return true;
}

void script_data_interface::add_to_custom_list(uint32_t handle) {
  if (handle == 0 || entity_from_handle(handle) == nullptr) return;
  if (custom_list == nullptr) custom_list = new std::list<uint32_t>();
  custom_list->push_back(handle);
}

void script_data_interface::remove_from_custom_list(uint32_t handle) {
  // Because the handle has to resolve, an entity must be taken out before it is destroyed or its
  // entry stays behind.
  if (custom_list == nullptr || entity_from_handle(handle) == nullptr) return;
  // Takes out every equal entry: a, b, a becomes b. The list object stays allocated even when
  // emptied, which is why has_custom_list_entries tests for empty as well as null.
  custom_list->remove(handle);
}

bool script_data_interface::has_custom_list_entries() const { return custom_list != nullptr && !custom_list->empty(); }

uint32_t script_data_interface::get_custom_list_count() const {
  return custom_list != nullptr ? static_cast<uint32_t>(custom_list->size()) : 0u;
}

uint32_t script_data_interface::get_first_in_custom_list() const {
  // Calling front() on an empty list is undefined, so entries are checked for first.
  return has_custom_list_entries() ? custom_list->front() : 0u;
}

script_data_interface* create_script_data_interface_on_demand(entity_base* e) {
  return static_cast<script_data_interface*>(interface_table_get_or_create(
      e, interface_type_script_data, []() -> generic_interface* { return new script_data_interface(); }));
}

script_data_interface* entity_script_data(const entity_base* e) {
  return static_cast<script_data_interface*>(entity_get_interface(e, interface_type_script_data));
}
