#pragma once

namespace ashtrek {

// The two-line bar on rows 24 and 25 of the local screen; leaves the text
// window at rows 1-23.
void ShowStatusBar();

}  // namespace ashtrek
