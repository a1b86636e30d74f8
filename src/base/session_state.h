// The session-wide record, live from start to exit.
#pragma once

#include <cstdint>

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
};

extern SessionState Session;

}  // namespace ashtrek
