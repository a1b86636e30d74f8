// The session-wide record, live from start to exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"

namespace ashtrek {

struct SessionState {
  Text UserName;
  Text BbsName;
  bool LocalMode = false;
  std::int16_t ComPort = 0;
  std::int32_t BaudRate = 0;
  std::int16_t MinutesLeft = 0;
  std::int16_t LastMinute = 0;  // 61 at start-up: no minute seen yet
  // Minutes without a key from either side after which a waiting door lets
  // the caller go; 0 is no limit (local sessions have none). Set at start-up
  // from ASHTREK_IDLE_MINUTES.
  std::int32_t IdleMinutes = 0;
  // The caller's line as a DOOR32.SYS hands it over ("telnet:fd:5"), for
  // the line driver when the sysop names no line for the port; none when
  // the drop file names none. A setting that opens nothing ("telnet:fd:"
  // for a socket without a handle, "" for a comm type the door does not
  // know) says the caller is on no line the door can have.
  std::optional<std::string> HandedLine;
};

extern SessionState Session;

}  // namespace ashtrek
