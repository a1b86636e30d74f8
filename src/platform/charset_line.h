// The caller's line in the character set of the caller's terminal
// (charset.h): a transport that translates both ways for a UTF-8
// terminal, put over the line's own transport when the line is opened.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/charset.h"
#include "platform/line_transport.h"

namespace ashtrek::linux_platform {

// How long a terminal asked for its type may take to answer (auto).
inline constexpr int kTerminalTypeWaitMs = 1000;

// The line for this setting: as it is for cp437; translated for utf-8;
// for auto, translated when the terminal, asked on a telnet line, answers
// within kTerminalTypeWaitMs with the type of an xterm-like one (on any
// other line, and for any other answer or none, as it is). The wait
// blocks in poll on fd (the line's input) and ends early, with the line as
// it is, when the line goes or a signal or the local keyboard's break
// needs the door. What the caller typed meanwhile (at most room bytes,
// already in code page 437) is put in typed, to be received first.
std::unique_ptr<LineTransport> WithCharset(std::unique_ptr<LineTransport> line, Charset charset, int fd,
                                           std::size_t room, std::string& typed);

}  // namespace ashtrek::linux_platform
