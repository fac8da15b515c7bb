#pragma once
// The AI and hero classes that loaded images hold (behaviour modules, AI and
// hero states, paths, challenges, jump tables), bound in the order the world
// binds them; one list, so what the game binds and what the entity fuzz
// targets bind stay the same.

void bind_ai_and_hero_mash_classes();
