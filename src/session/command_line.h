// The door's command line. Boards start the door in one of two ways:
//
//   ashtrek SPEED [PORT [DROPFILE]]   the door's own: a speed ("0" for the
//                                     drop file's), the port (1 when
//                                     missing), a drop file when the third
//                                     argument's name is one; anything
//                                     else after the second is ignored
//   ashtrek /L                        a local session
//   ashtrek -D PATH -S N ...          the options of the classic door kits
//   ashtrek --help, ashtrek -h        the usage, no session
//   ashtrek --version                 the version, no session
//
// "--help" and "--version" count only as the first argument, "-h" only as
// the whole command line ("-h 5" is the kits' -H 5).
//
// A first argument that is an option (a "-", "--" or "/" and then a
// letter) makes every argument an option, "/L" and "/l" alone excepted:
// they keep their meanings (a local session; a door start whose speed is no
// number). Options are matched in any case, with their value in the next
// argument or right behind the name ("-N 1", "-N1"; a long name also with
// "=", "--line=stdio"). After "--" only a whole long name counts:
//
//   -D PATH                the drop file, read in the layout of its name
//   -S N, -SOCKET N, -H N  the caller on inherited descriptor N, plain bytes
//   --line SETTING, -C SETTING
//                          any line setting ASHTREK_COM<n> takes
//   -L                     a local session
//   -N N                   the node: accepted, not used
//   -B SPEED               the line speed (else the drop file's)
//
// The port is then 1. An option the door does not know, a word that is no
// option and an option without its value are ignored.
#pragma once

#include <string>
#include <vector>

#include "base/door_start.h"

namespace ashtrek {

DoorStart ReadDoorStart(const std::vector<std::string>& args);

}  // namespace ashtrek
