#pragma once
// Hands the entity model what bringing a district's scene entities to life
// asks of the game: the container handler's entity steps and the region of
// a pack (resources/handlers/resource_handlers.h), the world's lists, the
// world's destruction and the clones' world list
// (entity/scene_entity_container.h), and the conglomerate
// kinds' answers to the actor (entity/actor/actor_services.h). The game
// installs them when it is constructed and resets them when it is destroyed.

void install_scene_entity_services();
void remove_scene_entity_services();
