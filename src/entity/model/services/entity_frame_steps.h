#pragma once
// Steps of the entity model that the world frame and the session run.
//
// TODO(entity): the self-moving list, the entity statics and the two entity
// registries: nothing says what enters the list or what the statics and
// registries hold, so those steps only note their call.

// Gives the conglomerates queued since the last frame their default variant.
void pending_variants_apply();
// Moves the entities of the self-moving list by dt times their time factor.
void dynamic_entities_frame_advance(float dt);
// The entity statics reset when the game is constructed.
void entity_statics_reset();
// At a session end: the entity search statics reset and the two entity
// registries emptied.
void entity_search_statics_reset();
void entity_registries_clear();
