// A fresh temporary directory that is the current directory for the life
// of the object: the previous one is restored and the scratch directory
// removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/door_start.h"

namespace ashtrek::test {

class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ashtrek-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    // Read-only entries are removed too: the directory's own bits decide.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Writes a file of these bytes (relative names land in the scratch dir).
  static void Write(const std::filesystem::path& name, std::string_view bytes, mode_t mode = 0644) {
    {
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + name.string());
    }
    ::chmod(name.c_str(), mode);
  }
  static std::string Read(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::filesystem::path& name) {
    std::error_code ec;
    return std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Sets one of the door's settings in the environment (unsets it for a null
// value), as a board does before it starts the door, and has the door read
// its settings again, as start-up does (ReadDoorSettings).
inline void SetDoorSetting(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
  Settings = ReadDoorSettings();
}

// Sets one of the door's settings in the environment (unsets it for a null
// value) for the life of the object, as a board does before it starts the
// door, and has the door read its settings again (ReadDoorSettings, as
// start-up does); restores the previous value (or its absence) and the
// settings afterwards.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    SetDoorSetting(name, value);
  }
  ~ScopedSetting() { SetDoorSetting(name_.c_str(), had_ ? old_.c_str() : nullptr); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace ashtrek::test
