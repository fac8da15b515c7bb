#pragma once
// The hero's upgrade services over the world's upgrade manager; while there
// is no manager the store is empty.

void install_hero_upgrade_services();
void remove_hero_upgrade_services();
