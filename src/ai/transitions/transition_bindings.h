#pragma once
// How the default transitions find what they bind at evaluation: a module
// of the actor's core by kind, an interface of the actor by type (null when
// the state, its core or the actor has none).

#include <cstdint>

class enhanced_state;
class generic_interface;
class info_node;

info_node* bind_module(enhanced_state* state, uint32_t kind);
generic_interface* bind_interface(enhanced_state* state, uint32_t type_id);

// The module kinds the transitions bind.
namespace transition_kind {
inline constexpr uint32_t cpu_combat = 3;
inline constexpr uint32_t car = 7;
inline constexpr uint32_t wander = 8;
inline constexpr uint32_t puppet = 9;
inline constexpr uint32_t als = 10;
inline constexpr uint32_t carry = 15;
inline constexpr uint32_t civilian = 17;
inline constexpr uint32_t crawl_layer = 19;
inline constexpr uint32_t fear = 20;
inline constexpr uint32_t rappel = 25;
inline constexpr uint32_t hybrid_layer = 33;
inline constexpr uint32_t surface_layer = 37;
}  // namespace transition_kind

class actor;
class line_info;
struct vector3d;

// The position of the actor's transform (the origin for null).
vector3d actor_transform_position(const actor* a);

// A line check from `from` to `to` through the shared filters for colliding
// entities without capsules and for line tests of the static geometry; true
// on a hit, the whole record in *out when given.
bool line_check_hits(const vector3d& from, const vector3d& to, line_info* out);
