// TODO(script): placeholder until binding and linking land.
#include "script/executable/script_executable_format.h"

void script_executable::bind() {}
