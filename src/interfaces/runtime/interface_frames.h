#pragma once
// The per-frame steps of the entity interfaces that the world frame runs,
// each advancing every registered interface of its kind.
//
// The physical and standing steps run as jobs ("physical_interface_jqCallback",
// "standing_jqCallback"; physical/physical_interface_frame.h).

class entity_base;
class generic_interface;

void time_interfaces_frame_advance(float dt);
void ise_interfaces_frame_advance(float dt);
void physical_interfaces_frame_advance(float dt);
void standing_interfaces_frame_advance(float dt);
void sound_emitters_frame_advance(float dt);
// The interfaces' pool of queued sound requests: advances them and sends the
// due ones to the sound layer.
void sound_requests_frame_advance(float dt);

// The time factor of the entity that owns a time interface (interface type
// 10): its own dilated time; the world's factor for anything else.
float time_interface_get_frame_delta(generic_interface* time_interface);
// What an entity's own per-frame step multiplies its frame time by: its time
// interface's factor when it has one, else the world's, at least 0.01.
float entity_frame_time_factor(const entity_base* e);

// The combo interface's (interface type 19) frame update; anything else of
// that type id is left alone.
void combo_interface_frame_advance(generic_interface* combo_interface, float dt);
