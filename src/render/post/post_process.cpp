#include "render/post/post_process.h"

void post_process_advance(float dt) {}
