#pragma once
// The entity model's calls into the interfaces (entity_interface_services):
// every interface's answers, installed at once at start-up and removed at
// shut-down.

void entity_interface_link_install();
void entity_interface_link_remove();
