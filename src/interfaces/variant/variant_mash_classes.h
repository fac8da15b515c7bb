#pragma once
// Binds the loaded classes of the variant, card, morph and towing interfaces.
void bind_variant_mash_classes();
