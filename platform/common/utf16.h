// Wide text of the stand-ins' interfaces as the UTF-8 they log and store.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8. A surrogate without its partner is encoded as it stands
// (three bytes), so nothing the engine passes is dropped.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace platform
