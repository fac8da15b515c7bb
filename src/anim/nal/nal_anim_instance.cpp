#include "anim/nal/nal_anim_instance.h"

#include "anim/nal/nal_decoder.h"
#include "core/memory/heap.h"

nalAnimInstance* nalAnimInstanceCreate(nalAnimInstance* instance, const nalAnim* anim, uint32_t flags,
                                       const nalTransportDirectory* directory) {
  instance->directory = directory;
  instance->flags = flags;
  instance->anim = anim;
  instance->next = nullptr;
  // A refused animation has no skeleton and so nothing to decode.
  nalChannelDecoder* decoder = nullptr;
  if (anim != nullptr && anim->skeleton != nullptr)
    decoder = static_cast<nalChannelDecoder*>(aligned_alloc(sizeof(nalChannelDecoder), 16, 0));
  if (decoder != nullptr && !nalDecoderInit(decoder, anim)) {
    aligned_free(decoder);
    decoder = nullptr;
  }
  instance->decoder = decoder;
  instance->previous_root = nalTransform{{0, 0, 0, 1}, {0, 0, 0, 1}};
  instance->has_previous_root = 0;
  instance->force_looping = 0;
  return instance;
}

void nalAnimInstanceDestroy(nalAnimInstance* instance) {
  if (instance->decoder != nullptr) {
    nalDecoderRelease(instance->decoder);
    aligned_free(instance->decoder);
    instance->decoder = nullptr;
  }
}
