#pragma once

#include "base/text.h"

namespace ashtrek {

// Clears both screens and shows one sentence centred on row 12, fading out.
void ShowCaption(const Text& text);

}  // namespace ashtrek
