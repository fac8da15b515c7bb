#include "entity/actor/actor_services.h"

#include "resources/params/param_list.h"

namespace {

constexpr actor_anim_services anim_defaults = [] {
  actor_anim_services s = answering_nothing<actor_anim_services>();
  s.floor_offset = [](animation_controller_handle*, void*) { return 1.0f; };
  return s;
}();

constexpr actor_ai_services ai_defaults = [] {
  actor_ai_services s = answering_nothing<actor_ai_services>();
  s.team = [](const ai_core*) { return 20u; };
  s.is_alive = [](const ai_core*) { return true; };
  // The holder's parameters are a parameter list whatever the AI does with
  // them: the image's walk reads them with the list's own steps.
  s.params_unmash = [](void* params, mash_info* info, void* owner, uint32_t section) {
    static_cast<param_list*>(params)->unmash(*info, owner, section);
  };
  s.params_reset = [](void* params) { static_cast<param_list*>(params)->reset(); };
  s.params_release = [](void* params) { static_cast<param_list*>(params)->release(); };
  return s;
}();

constexpr actor_interface_services interface_defaults = [] {
  actor_interface_services s = answering_nothing<actor_interface_services>();
  // Without the interfaces area no interface is a real one: tables from
  // data carry test stand-ins at most, which count as unhurt.
  s.damage_hit_points = [](const entity_base*) { return 1.0f; };
  s.sound_member_index = [](entity_base*, uint32_t) { return int32_t{-1}; };
  return s;
}();

}  // namespace

constinit service_table<actor_anim_services> actor_anim{anim_defaults};
constinit service_table<actor_physics_services> actor_physics{answering_nothing<actor_physics_services>()};
constinit service_table<actor_ai_services> actor_ai{ai_defaults};
constinit service_table<actor_render_services> actor_render{answering_nothing<actor_render_services>()};
constinit service_table<actor_script_services> actor_script{answering_nothing<actor_script_services>()};
constinit service_table<actor_interface_services> actor_interfaces{interface_defaults};
constinit service_table<actor_ui_services> actor_ui{answering_nothing<actor_ui_services>()};

namespace {
constexpr actor_kind_services kind_defaults = [] {
  actor_kind_services s = answering_nothing<actor_kind_services>();
  s.find_member_index = [](entity_base*, uint32_t) { return int32_t{-2}; };
  return s;
}();
}  // namespace

constinit service_table<actor_kind_services> actor_kinds{kind_defaults};
