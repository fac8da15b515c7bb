/*
 * Both resets only record their call; the director's cameras and flags keep their values.
 */
#include "render/city/view/camera_director.h"

#include "core/base/stub_log.h"

void camera_director::reset() { stub_call("camera_director::reset"); }

void camera_director::reset_cameras() { stub_call("camera_director::reset_cameras"); }
