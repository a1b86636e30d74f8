/*
 * Turns the text of a port's setting into a LineSetting and tells whether a setting lands on the
 * door's own standard streams. Prefixes are peeled from the front: telnet: is noted first, then
 * fd: and tcp: are tried, then the word stdio, and what remains is a device path. Nothing is
 * opened here, so a path or host that does not exist still parses.
 */
#include "platform/line_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace ashtrek::linux_platform {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Decimal digits only, at most max.
std::optional<long> Number(std::string_view digits, long max) {
  // Ten digits are enough for INT_MAX (2147483647) and cannot overflow a 64-bit long; leading
  // zeros count towards the ten.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Compares the files behind the descriptors, not their numbers, so a duplicate of descriptor 0
// matches it; a closed descriptor matches nothing.
bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

}  // namespace

bool OnStandardStreams(const LineSetting& setting) {
  if (setting.What == LineSetting::Kind::StandardStreams) return true;
  return setting.What == LineSetting::Kind::Descriptor &&
         (SameFile(setting.Fd, STDIN_FILENO) || SameFile(setting.Fd, STDOUT_FILENO));
}

std::optional<LineSetting> ParseLineSetting(std::string_view setting) {
  LineSetting parsed;
  if (StartsWith(setting, "telnet:")) {
    parsed.Telnet = true;
    setting.remove_prefix(7);
  }
  if (StartsWith(setting, "fd:")) {
    const auto fd = Number(setting.substr(3), INT_MAX);
    if (!fd) return std::nullopt;
    parsed.What = LineSetting::Kind::Descriptor;
    parsed.Fd = static_cast<int>(*fd);
    return parsed;
  }
  if (StartsWith(setting, "tcp:")) {
    setting.remove_prefix(4);
    // The last colon divides host from port, since an IPv6 host has its own: [::1]:23 gives [::1]
    // and 23.
    const std::size_t colon = setting.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = setting.substr(0, colon);
    const std::string_view port = setting.substr(colon + 1);
    const auto number = Number(port, 65535);
    if (!number || *number == 0) return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    parsed.What = LineSetting::Kind::Connect;
    parsed.Host = std::string(host);
    parsed.Port = std::string(port);
    return parsed;
  }
  if (parsed.Telnet) return std::nullopt;  // telnet is spoken on sockets only
  if (setting == "stdio") {
    parsed.What = LineSetting::Kind::StandardStreams;
    return parsed;
  }
  if (setting.empty()) return std::nullopt;
  // What keeps its default, Device, so a mistyped prefix also ends here as a path.
  parsed.Path = std::string(setting);
  return parsed;
}

}  // namespace ashtrek::linux_platform
