// The caller's side of a telnet connection, as the tests read it: the
// door's bytes split into data (IAC IAC as one FFh) and commands (each
// negotiation and sub-negotiation whole, from its IAC on), across any
// number of reads. Written apart from the door's own telnet code, so that
// the tests check it rather than repeat it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ashtrek::test {

namespace telnet {
inline constexpr char kIac = '\xff', kDont = '\xfe', kDo = '\xfd', kWont = '\xfc', kWill = '\xfb',
                      kSb = '\xfa', kSe = '\xf0', kNop = '\xf1', kAyt = '\xf6';
inline constexpr char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kCompress2 = 86;
// One command: IAC, the verb and (for negotiations) the option.
inline std::string Command(char verb, char option) { return {kIac, verb, option}; }
inline std::string Command(char verb) { return {kIac, verb}; }
// Bytes as a telnet sender puts them: every FFh doubled.
inline std::string Escaped(std::string_view data) {
  std::string out;
  for (char c : data) {
    out.push_back(c);
    if (c == kIac) out.push_back(kIac);
  }
  return out;
}
}  // namespace telnet

class TelnetPeer {
 public:
  // Returns the data bytes among these.
  std::string Feed(std::string_view bytes) {
    std::string data;
    for (char c : bytes) {
      switch (state_) {
        case State::Data:
          if (c == telnet::kIac) {
            state_ = State::Iac;
            command_.assign(1, c);
          } else {
            data.push_back(c);
          }
          break;
        case State::Iac:
          command_.push_back(c);
          if (c == telnet::kIac) {
            data.push_back(c);
            state_ = State::Data;
          } else if (c == telnet::kWill || c == telnet::kWont || c == telnet::kDo || c == telnet::kDont) {
            state_ = State::Option;
          } else if (c == telnet::kSb) {
            state_ = State::Sub;
          } else {
            End();
          }
          break;
        case State::Option:
          command_.push_back(c);
          End();
          break;
        case State::Sub:
          command_.push_back(c);
          if (c == telnet::kIac) state_ = State::SubIac;
          break;
        case State::SubIac:
          command_.push_back(c);
          if (c == telnet::kSe)
            End();
          else
            state_ = State::Sub;
          break;
      }
    }
    data_ += data;
    return data;
  }

  const std::string& Data() const { return data_; }
  const std::vector<std::string>& Commands() const { return commands_; }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  void End() {
    commands_.push_back(command_);
    state_ = State::Data;
  }

  State state_ = State::Data;
  std::string command_, data_;
  std::vector<std::string> commands_;
};

}  // namespace ashtrek::test
