// The exit codes the door hands back to the board.
#pragma once

namespace ashtrek {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoDriver = 1;            // the line driver did not answer
inline constexpr int kExitNoDropFile = 2;          // the drop file does not exist
inline constexpr int kExitCarrierLost = 2;         // lost while waiting, or after local output
inline constexpr int kExitTimeUp = 3;              // the caller's minutes ran out
inline constexpr int kExitInactive = 3;            // no key for the inactivity limit
inline constexpr int kExitCarrierBeforeWrite = 7;  // lost before anything was shown
inline constexpr int kExitBreak = 255;             // Ctrl-Break on the local keyboard

}  // namespace ashtrek
