#pragma once
// Filling the class registry at start-up, while the game object is built.

// Registers every game class of the class list (692): a bound class with its
// class table, a class not built yet by its listing alone. Runs once; later
// calls return at once.
void register_mash_classes();

// The effect library's own 27 classes, hashed without their namespace.
// Runs once, right after register_mash_classes.
// The effect system's register_ise_classes binds its classes and calls this
// while the game object is constructed.
void register_effect_mash_classes();
