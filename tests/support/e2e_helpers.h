// Helpers of the end-to-end tests, which run the real door on terminals:
// a door directory holding the tree's screen files, and what a shell
// expects of its terminal once the door has gone. Header-only: it needs
// ASHTREK_ART_DIR, which the test programs are built with.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <termios.h>

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace ashtrek::test {

// A scratch directory holding the screen files (title.ans, ashtrek.ans,
// win.ans), if the tree has them.
class ArtDir {
 public:
  ArtDir() {
    std::error_code ec;
    for (const char* name : {"title.ans", "ashtrek.ans", "win.ans"}) {
      const std::filesystem::path from = std::filesystem::path(ASHTREK_ART_DIR) / name;
      if (std::filesystem::exists(from, ec)) std::filesystem::copy_file(from, dir_.Path() / name, ec);
    }
  }
  const std::filesystem::path& Path() const { return dir_.Path(); }

 private:
  ScratchDir dir_;
};

// The terminal is as a shell expects it: line mode, echo, signals, output
// processing, the cursor visible, the normal screen, no colours left set.
inline void ExpectShellTerminal(const PtySession& pty) {
  termios t = pty.Modes();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_oflag & OPOST);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_FALSE(pty.AltScreen());
  EXPECT_TRUE(pty.PenIsDefault());
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
