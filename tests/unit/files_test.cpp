#include "door/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "machine/console.h"
#include "support/bind_mount.h"
#include "support/lock_holder.h"
#include "support/open_descriptors.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::MountsGuard;
using test::OpenDescriptors;
using test::ScratchDir;
using test::ScriptedPlatform;

class FilesTest : public ::testing::Test {
 protected:
  // The bytes a reader gives up to its end.
  std::string ReadAll(const Text& name) {
    TextReader r(name);
    std::string bytes;
    while (!r.AtEnd()) bytes.push_back(static_cast<char>(r.ReadByte()));
    r.Close();
    return bytes;
  }
  std::vector<std::string> ReadLines(const Text& name, int count) {
    TextReader r(name);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(r.ReadLine().str());
    r.Close();
    return lines;
  }
  void AppendNew(const Text& name, std::string_view bytes) {
    TextWriter w(name, TextWriter::Mode::Append);
    w.Write(bytes);
    w.Close();
  }
  // The first console row, cut after its last non-blank.
  std::string Report() {
    std::string row = machine.RowText(1);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  ScriptedPlatform machine;
  ScratchDir dir;
};

TEST_F(FilesTest, NamesMatchWhateverTheCaseOnDisk) {
  struct Case {
    const char* onDisk;
    const char* asked;
  } cases[] = {{"DORINFO1.DEF", "dorinfo1.def"},
               {"Title.ANS", "title.ans"},
               {"survive.txt", "SURVIVE.TXT"},
               {"win.ans", "win.ans"}};
  for (const Case& c : cases) {
    ScratchDir::Write(c.onDisk, c.onDisk);
    EXPECT_TRUE(FileExists(c.asked)) << c.asked;
    EXPECT_EQ(ReadAll(c.asked), c.onDisk);
    AppendNew(c.asked, "+");
    EXPECT_EQ(ScratchDir::Read(c.onDisk), std::string(c.onDisk) + "+");
  }
}

TEST_F(FilesTest, ExactSpellingWinsThenTheSmallestInByteOrder) {
  ScratchDir::Write("title.ans", "exact");
  ScratchDir::Write("Title.ans", "mixed");
  ScratchDir::Write("TITLE.ANS", "upper");
  EXPECT_EQ(ReadAll("title.ans"), "exact");
  EXPECT_EQ(ReadAll("Title.ans"), "mixed");
  EXPECT_EQ(ReadAll("tItLe.AnS"), "upper");
}

TEST_F(FilesTest, ANewFileIsCreatedInLowerCase) {
  TextWriter w("SURVIVE.TXT", TextWriter::Mode::Create);
  w.Write("x");
  w.Close();
  EXPECT_EQ(ScratchDir::Read("survive.txt"), "x");
  EXPECT_FALSE(ScratchDir::Exists("SURVIVE.TXT"));
}

TEST_F(FilesTest, TheProbeOpensOnlyWritableRegularFiles) {
  ScratchDir::Write("plain.txt", "x");
  ScratchDir::Write("empty.txt", "");
  ScratchDir::Write("locked.txt", "x", 0444);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0666), 0);  // must not hang the probe
  ASSERT_EQ(symlink("/dev/null", "device"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ScratchDir::Write("sub/inner.txt", "x");

  struct Case {
    std::string name;
    bool exists;
  } cases[] = {{"plain.txt", true},
               {"empty.txt", true},
               {"PLAIN.TXT", true},
               {"missing.txt", false},
               {"", false},
               {"locked.txt", false},
               {"folder", false},
               {"pipe", false},
               {"device", false},
               {"dangling", false},
               {"sub/inner.txt", false},
               {"..", false},
               {".", false},
               {std::string("plain.txt\0x", 11), false}};
  int before = OpenDescriptors();
  for (const Case& c : cases) EXPECT_EQ(FileExists(Text(c.name)), c.exists) << c.name;
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FilesTest, ReadOnlyFilesAreNeverWrittenEvenByRoot) {
  for (auto mode : {TextWriter::Mode::Create, TextWriter::Mode::Append}) {
    ScratchDir::Write("Survive.txt", "kept\x1a", 0444);
    auto code = machine.Run([&] { TextWriter w("survive.txt", mode); });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(ScratchDir::Read("Survive.txt"), "kept\x1a");
    EXPECT_EQ(Report(), mode == TextWriter::Mode::Create ? "Runtime error 005 at create Survive.txt."
                                                         : "Runtime error 005 at append Survive.txt.");
    ConsoleClear();
    std::filesystem::remove("Survive.txt");
  }
}

TEST_F(FilesTest, ByteReadsStopBeforeTheFirstMark) {
  struct Case {
    std::string bytes, readable;
  } cases[] = {
      {"", ""},
      {"\x1a", ""},
      {"\x1a rest", ""},
      {"ab\r\ncd", "ab\r\ncd"},
      {"art\x1aSAUCE\x1a", "art"},
      // A mark just past the first block.
      {std::string(16384, 'x') + "\x1ay", std::string(16384, 'x')},
      {std::string(40000, '\0') + "\x1a", std::string(40000, '\0')},
  };
  for (const Case& c : cases) {
    ScratchDir::Write("screen.ans", c.bytes);
    EXPECT_EQ(ReadAll("screen.ans"), c.readable);
  }
  TextReader r("screen.ans");
  while (!r.AtEnd()) r.ReadByte();
  EXPECT_EQ(r.ReadByte(), 0x1A);
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(FilesTest, LineReads) {
  const std::string longLine(300, 'L');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b", "", ""}},
      {"a\rb", {"a", "b", ""}},
      // A lone LF ends a line as a CR does; LF CR is two line ends.
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\n\nb\n", {"a", "", "b", ""}},
      {"\r\n\n\r\n", {"", "", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"ab\x1a\ncd", {"ab", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"ab\x1a\r\ncd", {"ab", "", ""}},
      {"a\r\x1a\nb", {"a", ""}},
      {longLine + "\r\nnext", {std::string(255, 'L'), "next"}},
      // CR at the end of one block, its LF at the start of the next.
      {std::string(16383, 'x') + "\r\nz", {std::string(255, 'x'), "z", ""}},
      {"", {"", ""}},
  };
  for (const Case& c : cases) {
    ScratchDir::Write("dorinfo1.def", c.bytes);
    EXPECT_EQ(ReadLines("dorinfo1.def", static_cast<int>(c.lines.size())), c.lines)
        << ::testing::PrintToString(c.bytes.substr(0, 20));
  }
}

TEST_F(FilesTest, AppendCutsAtAMarkInTheLast128BytesOnly) {
  auto with = [](std::size_t size, std::vector<std::size_t> marks) {
    std::string s(size, 'a');
    for (auto at : marks) s[at] = '\x1a';
    return s;
  };
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "NEW"},
      {"abc", "abcNEW"},
      {"abc\x1a", "abcNEW"},
      {"ab\x1a\x1a junk", "abNEW"},
      {"\x1a", "NEW"},
      {with(200, {10}), with(200, {10}) + "NEW"},
      {with(200, {10, 150, 180}), with(150, {10}) + "NEW"},
      {with(200, {72}), with(72, {}) + "NEW"},     // first byte of the last 128
      {with(200, {71}), with(200, {71}) + "NEW"},  // just before them
  };
  for (const Case& c : cases) {
    ScratchDir::Write("survive.txt", c.before);
    AppendNew("survive.txt", "NEW");
    EXPECT_EQ(ScratchDir::Read("survive.txt"), c.after) << c.before.size();
  }
}

// The names in the current directory: nothing may be left behind.
std::vector<std::string> Entries() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, CreateWritesEveryByteAndNothingBeside) {
  std::string expected;
  {
    TextWriter w("survive.txt", TextWriter::Mode::Create);
    for (int i = 0; i < 1000; ++i) {
      std::string line = "line " + std::to_string(i);
      w.Write(line);
      w.WriteLineEnd();
      expected += line + "\r\n";
    }
    // Built aside: the name appears only once every byte is written.
    EXPECT_FALSE(ScratchDir::Exists("survive.txt"));
    w.Close();
  }
  EXPECT_EQ(ScratchDir::Read("survive.txt"), expected);
  EXPECT_EQ(Entries(), std::vector<std::string>{"survive.txt"});

  // A writer given up without Close leaves no file.
  {
    TextWriter w("other.txt", TextWriter::Mode::Create);
    w.Write("x");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"survive.txt"});
}

// Whatever has the name already is never emptied, replaced or written
// through, and a writer takes only a regular file of its own.
TEST_F(FilesTest, WritersNeverReplaceOrFollowWhatIsThere) {
  ASSERT_EQ(mkdir("private", 0700), 0);
  ScratchDir::Write("private/secret.txt", "secret", 0600);
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a file", [] { ScratchDir::Write("survive.txt", "kept"); }},
      {"a link to a file", [] { ASSERT_EQ(symlink("private/secret.txt", "survive.txt"), 0); }},
      {"a dangling link", [] { ASSERT_EQ(symlink("nowhere", "survive.txt"), 0); }},
      {"a link to a device", [] { ASSERT_EQ(symlink("/dev/null", "survive.txt"), 0); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("survive.txt", 0666), 0); }},
      {"a directory", [] { ASSERT_EQ(mkdir("survive.txt", 0755), 0); }},
  };
  for (const Case& c : cases) {
    c.make();
    const auto kind = std::filesystem::symlink_status("survive.txt").type();
    for (auto mode : {TextWriter::Mode::Create, TextWriter::Mode::Append}) {
      const bool appendToFile = mode == TextWriter::Mode::Append && std::string(c.name) == "a file";
      if (appendToFile) continue;  // the one thing that may be done
      auto code = machine.Run([&] {
        TextWriter w("survive.txt", mode);
        w.Write("NEW");
        w.Close();
      });
      EXPECT_EQ(code, 5) << c.name;
      EXPECT_EQ(Report(), mode == TextWriter::Mode::Create ? "Runtime error 005 at create survive.txt."
                                                           : "Runtime error 005 at append survive.txt.")
          << c.name;
      ConsoleClear();
      EXPECT_EQ(std::filesystem::symlink_status("survive.txt").type(), kind) << c.name;
    }
    if (kind == std::filesystem::file_type::regular) {
      EXPECT_EQ(ScratchDir::Read("survive.txt"), "kept");
    }
    EXPECT_EQ(ScratchDir::Read("private/secret.txt"), "secret") << c.name;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"private", "survive.txt"})) << c.name;
    std::filesystem::remove("survive.txt");
  }
}

TEST_F(FilesTest, TheProbeWithLinksRefusedTakesOnlyTheFileItself) {
  ScratchDir::Write("survive.txt", "x");
  ASSERT_EQ(symlink("survive.txt", "link.txt"), 0);
  EXPECT_TRUE(FileExists("survive.txt", Links::Refused));
  EXPECT_TRUE(FileExists("link.txt"));
  EXPECT_FALSE(FileExists("link.txt", Links::Refused));
  EXPECT_EQ(machine.Run([] { TextReader r("link.txt", Links::Refused); }), 5);
  EXPECT_EQ(ReadAll("link.txt"), "x");
}

// Whatever is swapped in under a file's name between the door's look and
// its open, a link to a FIFO or a device, or the FIFO or device itself,
// neither is ever opened: the file is opened only through what the look
// found. The opens are seen as the system reports them (inotify), while a
// child probes and reads the names again and again and this process swaps
// them: title.ans (links followed) and survive.txt (links refused, and
// appended to).
TEST_F(FilesTest, ASwappedNameNeverGetsAFifoOrADeviceOpened) {
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  const bool device = mknod("device", S_IFCHR | 0666, makedev(1, 3)) == 0;  // the null device
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, "fifo", IN_OPEN), 0);
  if (device) {
    ASSERT_GE(inotify_add_watch(watch, "device", IN_OPEN), 0);
  }
  auto opened = [watch] {
    char events[4096];
    return read(watch, events, sizeof events) > 0;
  };
  // A look that opens nothing must not count as an open on this system.
  close(open("fifo", O_PATH | O_CLOEXEC));
  if (opened()) GTEST_SKIP() << "this system reports a mere look-up as an open";

  // What each name becomes, by turns: the regular file, or another thing.
  const std::vector<std::string> things =
      device ? std::vector<std::string>{"fifo", "device"} : std::vector<std::string>{"fifo"};
  ScratchDir::Write("plain", "plain");
  for (const std::string& thing : things) {
    ASSERT_EQ(symlink(thing.c_str(), ("link-" + thing).c_str()), 0);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    ScriptedPlatform p;
    for (;;) {
      p.Run([] {
        if (FileExists("title.ans")) TextReader r("title.ans");
        if (FileExists("survive.txt", Links::Refused)) TextReader r("survive.txt", Links::Refused);
        TextWriter w("survive.txt", TextWriter::Mode::Append);
        w.Close();
      });
    }
  }
  // For a second and a half, title.ans is by turns the file or a link to
  // the thing, survive.txt the file or the thing itself; each is put in
  // place whole (rename), as an attacker swapping names would.
  int swaps = 0;
  bool seen = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (; !seen && std::chrono::steady_clock::now() < end; ++swaps) {
    const std::string& thing = things[static_cast<std::size_t>(swaps) % things.size()];
    std::filesystem::copy_file("plain", "title.new", std::filesystem::copy_options::overwrite_existing);
    rename("title.new", "title.ans");
    std::filesystem::copy_file("plain", "hall.new", std::filesystem::copy_options::overwrite_existing);
    rename("hall.new", "survive.txt");
    std::filesystem::copy_symlink("link-" + thing, "title.link");
    rename("title.link", "title.ans");
    if (link(thing.c_str(), "hall.thing") != 0) {
      ADD_FAILURE() << "cannot link the " << thing;
      break;
    }
    rename("hall.thing", "survive.txt");
    seen = opened();
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(seen || opened()) << "a FIFO or device was opened within " << swaps << " swaps";
  std::cout << swaps << " swaps\n";
  close(watch);
}

// Without /proc (a board's chroot may lack it) the files are still reached
// as they should be: opened by name again and checked to be what was found,
// a new file built aside under a hidden name.
TEST_F(FilesTest, WithoutProcTheFilesWorkAlike) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
  ScratchDir::Write("title.ans", "art");
  ScratchDir::Write("locked.txt", "x", 0444);
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  ASSERT_EQ(symlink("title.ans", "link.ans"), 0);
  const MountsGuard alone(true);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0 || access("/proc/self/fd", F_OK) == 0)
      _exit(77);
    ScriptedPlatform p;
    int failed = 0;
    auto check = [&failed](bool ok, int bit) { failed |= ok ? 0 : bit; };
    check(FileExists("title.ans") && FileExists("link.ans") && !FileExists("link.ans", Links::Refused), 1);
    check(!FileExists("locked.txt") && !FileExists("pipe"), 2);
    check(ReadAll("link.ans") == "art", 4);
    check(p.Run([] {
      FileLock lock("survive.txt");
      TextWriter w("survive.txt", TextWriter::Mode::Create);
      w.Write("one\r\n");
      w.Close();
      TextWriter a("survive.txt", TextWriter::Mode::Append);
      a.Write("two\r\n");
      a.Close();
    }) == std::nullopt,
          8);
    check(ScratchDir::Read("survive.txt") == "one\r\ntwo\r\n", 16);
    check(p.Run([] { TextReader r("pipe"); }) == 5, 32);
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace without /proc to be had";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks, by bit";
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.ans", "locked.txt", "pipe", "survive.lck",
                                                 "survive.txt", "title.ans"}));
}

TEST_F(FilesTest, FailuresStopWithTheirNumberAndPlace) {
  ScratchDir::Write("plain.txt", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  struct Case {
    std::function<void()> body;
    int code;
    const char* report;
  } cases[] = {
      {[] { TextReader r("missing.txt"); }, 2, "Runtime error 002 at open missing.txt."},
      {[] { TextWriter w("Missing.TXT", TextWriter::Mode::Append); }, 2,
       "Runtime error 002 at append missing.txt."},
      {[] { TextReader r(FilePath{"plain.txt/inner"}); }, 3, "Runtime error 003 at open plain.txt/inner."},
      {[] { TextReader r("sub/x"); }, 3, "Runtime error 003 at open sub/x."},
      {[] { TextReader r("folder"); }, 5, "Runtime error 005 at open folder."},
      {[] { TextWriter w("folder", TextWriter::Mode::Create); }, 5, "Runtime error 005 at create folder."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine.Run(c.body), c.code) << c.report;
    EXPECT_EQ(Report(), c.report);
    // The same line for the sysop's log.
    EXPECT_EQ(machine.Reports, std::vector<std::string>{c.report});
    machine.Reports.clear();
    ConsoleClear();
  }
  EXPECT_FALSE(ScratchDir::Exists("missing.txt"));
}

// Runs body in a child process with the file size limit a disk that fills
// up would give, and returns its exit code. The door ignores SIGXFSZ, so a
// write past the limit comes short and the next one fails.
template <typename Body>
int WithSizeLimit(rlim_t bytes, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(FilesTest, AFullDiskStopsWith101AndTheFileGainsNothing) {
  // The disk fills at a page boundary: 4000 bytes there, room for 96 more.
  const std::string before(4000, 'o');
  struct Case {
    TextWriter::Mode mode;
    std::size_t size;
    int code;
  } cases[] = {{TextWriter::Mode::Append, 200, 101},
               {TextWriter::Mode::Append, 96, 0},
               {TextWriter::Mode::Create, 5000, 101},
               {TextWriter::Mode::Create, 4096, 0}};
  for (const Case& c : cases) {
    std::filesystem::remove("survive.txt");
    if (c.mode == TextWriter::Mode::Append) ScratchDir::Write("survive.txt", before);
    const int code = WithSizeLimit(4096, [&] {
      ScriptedPlatform p;
      auto stop = p.Run([&] {
        TextWriter w("survive.txt", c.mode);
        w.Write(std::string(c.size, 'x'));
        w.Close();
      });
      if (stop && p.RowText(1).rfind("Runtime error 101 at write survive.txt.", 0) != 0) return 99;
      return stop.value_or(0);
    });
    EXPECT_EQ(code, c.code) << c.size;
    const std::string old = c.mode == TextWriter::Mode::Append ? before : std::string();
    EXPECT_EQ(ScratchDir::Read("survive.txt"), c.code == 0 ? old + std::string(c.size, 'x') : old) << c.size;
    EXPECT_EQ(ScratchDir::Exists("survive.txt"), c.code == 0 || c.mode == TextWriter::Mode::Append);
    EXPECT_EQ(Entries().size(), ScratchDir::Exists("survive.txt") ? 1u : 0u);
  }
}

TEST_F(FilesTest, ErrnoNumbers) {
  struct Case {
    int err, number;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},
               {EPERM, 5},  {EROFS, 5},   {EISDIR, 5},       {ENOSPC, 101}, {EDQUOT, 101}, {EIO, 101}};
  for (const Case& c : cases) EXPECT_EQ(FileErrorNumber(c.err, 77), c.number) << c.err;
  EXPECT_EQ(FileErrorNumber(EINVAL, 77), 77);
}

TEST_F(FilesTest, TheReportGoesToTheLocalScreenOnly) {
  const std::string place = "append " + std::string(300, 'p');
  EXPECT_EQ(machine.Run([&] { FatalFileError(4, place); }), 4);
  EXPECT_TRUE(machine.Sent.empty());
  std::string shown;
  for (int row = 1; row <= 5; ++row) shown += machine.RowText(row);
  EXPECT_EQ(shown.substr(0, 21 + place.size() + 1), "Runtime error 004 at " + place + ".");
  EXPECT_EQ(machine.Reports, std::vector<std::string>{"Runtime error 004 at " + place + "."});
  EXPECT_EQ(ConsoleColumn(), 1);  // after the line end
}

TEST_F(FilesTest, DateText) {
  struct Case {
    ClockDay day;
    const char* text;
  } cases[] = {{{1996, 3, 5, 2}, "Tuesday, 3/5/1996"},
               {{1999, 12, 31, 5}, "Friday, 12/31/1999"},
               {{2024, 9, 1, 0}, "Sunday, 9/1/2024"},
               {{2001, 1, 10, 3}, "Wednesday, 1/10/2001"},
               {{2000, 2, 26, 6}, "Saturday, 2/26/2000"}};
  for (const Case& c : cases) {
    machine.Date = c.day;
    EXPECT_EQ(DateText(), c.text);
  }
}

// One try for a whole-file write lock of the given kind (F_OFD_SETLK or
// F_SETLK) on a descriptor; the lock is let go again when had.
bool CanLock(int fd, int kind) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, kind, &whole) != 0) return false;
  whole.l_type = F_UNLCK;
  fcntl(fd, kind, &whole);
  return true;
}

// The lock holds against every other holder: another open file description
// in the same process, a process lock of the same process, and another
// process of either kind; once it is let go, each can have it.
TEST_F(FilesTest, TheLockExcludesEveryOtherHolderUntilReleased) {
  auto others = [] {
    const int fd = open("survive.lck", O_RDWR | O_CLOEXEC);
    std::vector<std::pair<std::string, bool>> had = {{"description", CanLock(fd, F_OFD_SETLK)},
                                                     {"process lock", CanLock(fd, F_SETLK)}};
    const pid_t pid = fork();
    if (pid == 0) _exit((CanLock(fd, F_OFD_SETLK) ? 1 : 0) | (CanLock(fd, F_SETLK) ? 2 : 0));
    int status = 0;
    waitpid(pid, &status, 0);
    had.push_back({"other process's description", (WEXITSTATUS(status) & 1) != 0});
    had.push_back({"other process's lock", (WEXITSTATUS(status) & 2) != 0});
    close(fd);
    return had;
  };
  {
    FileLock lock("survive.txt");
    ASSERT_TRUE(ScratchDir::Exists("survive.lck"));
    for (const auto& [holder, had] : others()) EXPECT_FALSE(had) << holder;
  }
  for (const auto& [holder, had] : others()) EXPECT_TRUE(had) << holder;
  EXPECT_FALSE(ScratchDir::Exists("survive.txt"));
}

// While another node holds the lock the door sleeps between tries (no
// spinning: the scripted clock moves only by the pauses), and every way a
// wait of the door ends still ends this one at once.
TEST_F(FilesTest, TheLockWaitIsBoundedAndEndsWithTheDoor) {
  test::LockHolder other;
  ASSERT_TRUE(other.Open());
  struct Case {
    const char* name;
    std::function<void(ScriptedPlatform&)> during;  // at each look at the carrier
    std::optional<int> code;
    std::int64_t waitedMs;
  } cases[] = {
      {"held for good", [](ScriptedPlatform&) {}, 5, 30000},  // access denied after 30 s of tries
      {"Ctrl-Break",
       [](ScriptedPlatform& p) {
         if (p.NowMs % 1000 == 500) p.PressBreak();
       },
       255, 550},  // a break at 500 ms is seen after the next 50 ms pause
      {"hang-up",
       [](ScriptedPlatform& p) {
         if (p.NowMs % 1000 == 700) p.Carrier = false;
       },
       2, 700},
      {"let go",
       [&other](ScriptedPlatform& p) {
         if (p.NowMs % 1000 == 300) other.LetGo();
       },
       std::nullopt, 300},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(other.Take());
    ScriptedPlatform p;
    p.NowMs = 0;
    Session.ComPort = 1;  // door mode: the carrier is watched too
    p.OnStatus = [&] {
      c.during(p);
      return p.Carrier;
    };
    EXPECT_EQ(p.Run([] { FileLock lock("survive.txt"); }), c.code) << c.name;
    EXPECT_EQ(static_cast<std::int64_t>(p.NowMs), c.waitedMs) << c.name;
    for (std::uint32_t ms : p.Delays) ASSERT_EQ(ms, 50u) << c.name;
    if (c.code == 5) {
      EXPECT_EQ(p.RowText(1).substr(0, 38), "Runtime error 005 at lock survive.lck.") << c.name;
    }
  }
}

// A new lock file may be read and written by its owner and by whoever may
// write the Hall (a new Hall, while there is none), by nobody else; one
// that is there is taken as it is.
TEST_F(FilesTest, TheLockFileIsMadeWithTheHallsModeReadableOnlyByItsWriters) {
  struct Case {
    std::optional<mode_t> hall;  // none: no Hall yet
    mode_t umask;
    mode_t lock;
  } cases[] = {
      {std::nullopt, 022, 0600}, {std::nullopt, 002, 0660}, {std::nullopt, 0, 0666}, {0644, 0, 0600},
      {0664, 022, 0660},         {0666, 077, 0666},         {0600, 0, 0600},         {0622, 0, 0666},
      {0444, 0, 0600},           {0222, 0, 0666},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("survive.lck");
    std::filesystem::remove("survive.txt");
    if (c.hall) ScratchDir::Write("survive.txt", "x", *c.hall);
    const mode_t old = umask(c.umask);
    { FileLock lock("survive.txt"); }
    umask(old);
    struct stat st {};
    ASSERT_EQ(lstat("survive.lck", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.lock) << std::oct << c.hall.value_or(0) << " " << c.umask;
  }
  ASSERT_EQ(chmod("survive.lck", 0640), 0);
  { FileLock lock("survive.txt"); }
  struct stat st {};
  ASSERT_EQ(lstat("survive.lck", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A lock file that is no regular file of the directory's own is never
// followed, opened or replaced: the win stops with access denied.
TEST_F(FilesTest, ALockFileThatIsNoPlainFileStopsTheWin) {
  ASSERT_EQ(mkdir("private", 0700), 0);
  ScratchDir::Write("private/secret.txt", "secret", 0600);
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a link to a file", [] { ASSERT_EQ(symlink("private/secret.txt", "survive.lck"), 0); }},
      {"a dangling link", [] { ASSERT_EQ(symlink("private/made.lck", "survive.lck"), 0); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("survive.lck", 0666), 0); }},
      {"a directory", [] { ASSERT_EQ(mkdir("survive.lck", 0755), 0); }},
  };
  for (const Case& c : cases) {
    c.make();
    const auto kind = std::filesystem::symlink_status("survive.lck").type();
    EXPECT_EQ(machine.Run([] { FileLock lock("survive.txt"); }), 5) << c.name;
    EXPECT_EQ(Report(), "Runtime error 005 at lock survive.lck.") << c.name;
    ConsoleClear();
    EXPECT_EQ(std::filesystem::symlink_status("survive.lck").type(), kind) << c.name;
    EXPECT_EQ(ScratchDir::Read("private/secret.txt"), "secret") << c.name;
    EXPECT_FALSE(ScratchDir::Exists("private/made.lck")) << c.name;
    std::filesystem::remove("survive.lck");
  }
}

// Someone who may read the directory, but not write the Hall, cannot hold
// the lock, so cannot hold the winners off (as a directory lock once let
// anyone do).
TEST_F(FilesTest, NobodyWhoMayNotWriteTheHallCanHoldTheLock) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  ASSERT_EQ(chmod(".", 0755), 0);
  for (mode_t hall : {0644, 0664}) {
    std::filesystem::remove("survive.lck");
    ScratchDir::Write("survive.txt", "x", hall);
    { FileLock lock("survive.txt"); }
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(98);
      if (open(".", O_RDONLY | O_DIRECTORY) < 0) _exit(97);  // the directory can be read
      for (int access : {O_RDONLY, O_WRONLY, O_RDWR}) {
        const int fd = open("survive.lck", access);
        if (fd < 0) continue;
        struct flock whole {};
        whole.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &whole) == 0) _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0) << std::oct << hall;
  }
}

}  // namespace
}  // namespace ashtrek
