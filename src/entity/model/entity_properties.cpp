// Named properties of an entity: asked of its interfaces in type-id order,
// the script data interface last, so a typed interface that knows a name wins
// over a script variable of the same name.
#include "entity/model/entity_base.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_lock.h"

namespace {

// Calls ask on the table's interfaces in turn and stops at the first that returns true. Script
// data is only remembered when met and asked after the loop: found at index 3 of 23, it makes the
// order 0 to 2, 4 to 22, then 3. The table's lock is held during the calls, and an entity without
// a table answers false.
template <typename Ask>
bool ask_interfaces(entity_base* e, Ask ask) {
  entity_interface_table* table = e->interfaces;
  if (!table) return false;
  entity_lock_scope guard(table->lock);
  generic_interface* script_data = nullptr;
  for (uint32_t i = 0; i < table->interfaces.count; ++i) {
    generic_interface* iface = table->interfaces.data[i];
    if (!iface) continue;
    if (iface->get_type_id() == interface_type_script_data) {
      script_data = iface;
      continue;
    }
    if (ask(iface)) return true;
  }
  return script_data ? ask(script_data) : false;
}

}  // namespace

// False means that no interface answered to the name; out is then not set here, so callers should
// test the result first.
bool entity_base::get_num(string_hash name, float& out, uint32_t f) {
  return ask_interfaces(this, [&](generic_interface* i) { return i->get_num(name, out, f); });
}
bool entity_base::set_num(string_hash name, float value, uint32_t f) {
  return ask_interfaces(this, [&](generic_interface* i) { return i->set_num(name, value, f); });
}
bool entity_base::get_vector(string_hash name, vector3d& out, uint32_t f) {
  return ask_interfaces(this, [&](generic_interface* i) { return i->get_vector(name, out, f); });
}
bool entity_base::set_vector(string_hash name, const vector3d& value, uint32_t f) {
  return ask_interfaces(this, [&](generic_interface* i) { return i->set_vector(name, value, f); });
}
bool entity_base::get_str(string_hash name, const char*& out, uint32_t f) {
  return ask_interfaces(this, [&](generic_interface* i) { return i->get_string(name, out, f); });
}
bool entity_base::set_str(string_hash name, const char* value, uint32_t f) {
  return ask_interfaces(this, [&](generic_interface* i) { return i->set_string(name, value, f); });
}

// Makes this entity the owner of the interfaces in its table that have no owner yet and whose
// owner level is 1 to 4. An owner already set is kept, and other levels are left unbound.
void entity_base::bind_interfaces() {
  entity_interface_table* table = interfaces;
  if (!table) return;
  entity_lock_scope guard(table->lock);
  for (uint32_t i = 0; i < table->interfaces.count; ++i) {
    generic_interface* iface = table->interfaces.data[i];
    if (!iface || iface->get_owner()) continue;
    uint32_t level = iface->get_owner_level();
    if (level >= 1 && level <= 4) iface->set_owner(this);
  }
}
