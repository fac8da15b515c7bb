// Behaviour lists (".SLIMLIST", type 83): the input is the list's text as
// its handler reads it, with the AI's behaviour services installed. Every
// line that names a file is split into its name and looked up; none of the
// files is loaded here, so each is reported missing.
#include <cstdint>

#include "ai/slim/text/parse/slim_text_services.h"
#include "fuzz_support.h"
#include "resources/handlers/resource_handlers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  resource_handler_services services = resource_handler();
  slim_text_fill_resource_services(services);
  resource_handler.install(services);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  fuzz_buffer text(data, size);
  slim_list_read(reinterpret_cast<const char*>(text.data()), text.size());
  return 0;
}
