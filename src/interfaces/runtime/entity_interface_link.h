#pragma once
// The entity model's calls into the interfaces (entity_interface_services):
// every interface's answers, filled in for the app's actor answers, which
// install the table once at start-up with their own and reset it whole at
// shut-down.

struct entity_interface_services;

void entity_interface_answers(entity_interface_services& s);
