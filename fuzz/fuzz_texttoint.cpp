// TextToInt on any text of up to 255 bytes, against the reference
// conversion: the value and the error position must both agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/numbers.h"
#include "check.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  int errorPos = -1;
  const std::int32_t value = ashtrek::TextToInt(ashtrek::Text(text), errorPos);
  const ashtrek::reference::Converted expected = ashtrek::reference::TextToInt(text);
  FUZZ_CHECK(value == expected.Value && errorPos == expected.ErrorPos,
             "\"%s\": TextToInt gives %d at error %d, the reference %d at error %d",
             std::string(text).c_str(), value, errorPos, expected.Value, expected.ErrorPos);
  return 0;
}
