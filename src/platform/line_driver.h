// The Linux stand-in for the resident serial driver: answers the driver's
// interrupt functions over a device (a serial line, a pseudo-terminal, the
// standard streams, a socket with or without telnet, or anything else that
// reads and writes bytes).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "machine/fossil_registers.h"
#include "platform/charset.h"

namespace ashtrek::linux_platform {

// onStandardStreams is called when a port is activated whose device is the
// standard input and output: the local screen and keyboard must then keep
// off the caller's line.
// onActivated is called each time a port answers its activation.
// A port's line is the one the door's start names for it (CallerLine in
// base/door_start.h: a line option, ASHTREK_COM<n>, the drop file's), else
// the serial port of that number. charset is what the caller's terminal
// speaks (charset.h), for every port.
std::unique_ptr<FossilDriver> MakeLineDriver(std::function<void()> onStandardStreams,
                                             std::function<void()> onActivated = {},
                                             Charset charset = Charset::Cp437);

}  // namespace ashtrek::linux_platform
