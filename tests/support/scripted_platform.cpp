/*
 * Stands in for the whole machine under the door: one object serves as display, keyboard, clock,
 * random source, line driver and host. Tests queue keys, caller bytes and draws, and the door's
 * calls consume them while time moves only on the virtual clock. Waits that could never end throw
 * Starved, and the program's end is thrown as Halted, which Run turns into an exit code.
 */
#include "support/scripted_platform.h"

#include <gtest/gtest.h>

#include "base/door_start.h"
#include "base/session_state.h"
#include "door/ansi.h"
#include "game/game.h"
#include "link/fossil.h"

namespace ashtrek::test {

// The machine and the session records are program-wide, so only one of these can be in use at a
// time. The machine is cleared before the pointers to this object are set.
ScriptedPlatform::ScriptedPlatform() {
  Machine& m = TheMachine();
  m = Machine{};
  m.TheDisplay = this;
  m.TheKeyboard = this;
  m.TheClock = this;
  m.TheRandom = this;
  m.TheDriver = this;
  m.TheHost = this;
  m.TheFiles = &files_;
  Session = SessionState{};
  Start = DoorStart{};
  Ansi = AnsiState{};
  ParamFields = ParamFieldTable{};
  Registers = FossilRegisters{};
  DayCount = 0;
  StatusMinutes = 0;
  NowMs = 10 * 3600 * 1000;  // 10:00:00
}

ScriptedPlatform::~ScriptedPlatform() {
  Machine& m = TheMachine();
  m = Machine{};
}

// Only Halted is caught; Starved passes through to the test.
std::optional<int> ScriptedPlatform::Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const Halted& h) {
    return h.Code;
  }
  return std::nullopt;
}

void ScriptedPlatform::Keys(const std::string& keys) {
  for (unsigned char c : keys) keys_.push_back(c);
}

void ScriptedPlatform::CallerTypes(const std::string& bytes) {
  for (unsigned char c : bytes) callerBytes_.push_back(c);
}

// Keeps the hour, seconds and milliseconds, and may move time back: at 10:07:30, minute 5 gives
// 10:05:30.
void ScriptedPlatform::SetMinute(int minute) {
  std::uint64_t hourStart = NowMs - NowMs % 3600000;
  NowMs = hourStart + static_cast<std::uint64_t>(minute) * 60000 + NowMs % 60000;
}

void ScriptedPlatform::Draws(std::initializer_list<int> values) {
  for (int v : values) DrawQueue.push_back(v);
}

std::string ScriptedPlatform::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= ConsoleScreen::kColumns; ++c)
    s.push_back(static_cast<char>(TheMachine().Screen.At(c, row).Char));
  return s;
}

const Cell& ScriptedPlatform::CellAt(int column, int row) const {
  return TheMachine().Screen.At(column, row);
}

bool ScriptedPlatform::KeyWaiting() { return !keys_.empty(); }

std::uint8_t ScriptedPlatform::ReadKey() {
  // A pending break is answered with 0 before the queue is looked at, so queued keys stay.
  if (breakPending_) return 0;
  if (keys_.empty()) throw Starved{};
  std::uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

ClockTimeOfDay ScriptedPlatform::TimeOfDay() {
  // Called first, so a clock the hook moves shows in this very reading.
  if (OnClockRead) OnClockRead();
  std::uint64_t ms = NowMs % (24ull * 3600 * 1000);
  ClockTimeOfDay t;
  t.Hour = static_cast<int>(ms / 3600000);
  t.Minute = static_cast<int>(ms / 60000 % 60);
  t.Second = static_cast<int>(ms / 1000 % 60);
  t.Hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

void ScriptedPlatform::Delay(std::uint32_t milliseconds) {
  Delays.push_back(milliseconds);
  NowMs += milliseconds;
}

int ScriptedPlatform::Draw(int n) {
  DrawBounds.push_back(n);
  // A draw with bound 1 has only the one value: it takes nothing queued.
  if (n <= 1 || DrawQueue.empty()) return 0;
  int v = DrawQueue.front();
  DrawQueue.pop_front();
  // A value out of range fails the test but is still returned, as EXPECT_TRUE does not stop it.
  EXPECT_TRUE(v >= 0 && v < n) << "draw(" << n << ") scripted as " << v;
  return v;
}

void ScriptedPlatform::Interrupt(FossilRegisters& regs) {
  if (RecordCalls) Calls.push_back(regs);
  const bool sending = regs.AH() == 0x01;
  // A byte joins the last piece only if that piece is the one sending_ names; an entry added to
  // pieces_ meanwhile starts a new one. Status, "H", "i", status, "!" gives "Hi" and "!".
  if (sending && !(sending_ && *sending_ + 1 == pieces_->size())) {
    pieces_->emplace_back();
    sending_ = pieces_->size() - 1;
  }
  if (!sending) sending_.reset();
  switch (regs.AH()) {
    case 0x00:  // set line
      regs.AX = 0;
      break;
    case 0x01:  // transmit with wait
      Sent.push_back(static_cast<char>(regs.AL()));
      pieces_->back().push_back(static_cast<char>(regs.AL()));
      // Checked before the answer is made, so the byte that reaches the limit already reports the
      // carrier gone.
      if (DropCarrierAfter && Sent.size() >= *DropCarrierAfter) Carrier = false;
      regs.AX = 0x6000 | (Carrier ? 0x80 : 0);
      break;
    case 0x02: {  // receive with wait
      if (callerBytes_.empty()) throw Starved{};
      std::uint8_t b = callerBytes_.front();
      callerBytes_.pop_front();
      regs.AX = b;
      break;
    }
    case 0x03: {  // status
      std::uint16_t ah = (callerBytes_.empty() ? 0 : 0x01) | (CanSend ? 0x20 : 0) | 0x40;
      // The input bit was settled above, so bytes the hook queues show only at the next status
      // call. Its answer stays in Carrier afterwards.
      if (OnStatus) Carrier = OnStatus();
      std::uint16_t al = (Carrier ? 0x80 : 0) | 0x08;
      regs.AX = static_cast<std::uint16_t>(ah << 8 | al);
      break;
    }
    case 0x04:  // activate
      regs.AX = InitAnswer;
      break;
    default: break;
  }
}

// A lost carrier also counts as done, since there is nothing left to wait for.
bool ScriptedPlatform::SendWait(int timeoutMs) {
  if (CanSend || !Carrier) {
    stalledSince_.reset();
    return true;
  }
  // A wait without a bound, or one that never ends, would last forever.
  if (timeoutMs < 0 || ++refusals_ >= 1000000) throw Starved{};
  // Noted before the clock moves, so the first wait counts: two waits of 500 ms make StalledMs
  // 1000.
  if (!stalledSince_) stalledSince_ = NowMs;
  NowMs += static_cast<std::uint64_t>(timeoutMs);
  return false;
}

bool ScriptedPlatform::Flush(int timeoutMs) {
  FlushBounds.push_back(timeoutMs);
  return Session.LocalMode || SendWait(timeoutMs);
}

// The hook replaces the wait entirely: neither the clock nor the stall is touched here.
void ScriptedPlatform::WaitToSend(int timeoutMs) {
  if (OnWaitToSend) {
    OnWaitToSend();
    return;
  }
  SendWait(timeoutMs);
}

std::int64_t ScriptedPlatform::StalledMs() const {
  if (CanSend || !stalledSince_) return 0;
  return static_cast<std::int64_t>(NowMs - *stalledSince_);
}

void ScriptedPlatform::Idle(int, int, int timeoutMs) {
  auto woken = [&] {
    // A lost carrier wakes a real wait too.
    return !keys_.empty() || !callerBytes_.empty() || breakPending_ || (!Carrier && !Session.LocalMode);
  };
  // Input that is there costs no time and starts the count of empty rounds afresh.
  if (woken()) {
    idleWithoutInput_ = 0;
    return;
  }
  // OnIdle may queue input, or only let time pass; a wait that stays empty
  // for many rounds would last forever.
  if (++idleWithoutInput_ >= 1000) throw Starved{};
  if (OnIdle) {
    OnIdle();
    // An unbounded wait returns after the hook even with nothing queued; the limit on empty rounds
    // ends a caller that keeps asking.
    if (timeoutMs < 0 || woken()) return;
  }
  // A wait with a bound ends when it is over, as a real one would.
  if (timeoutMs >= 0) {
    NowMs += static_cast<std::uint64_t>(timeoutMs);
    return;
  }
  throw Starved{};
}

// Throwing unwinds the door's code up to Run, and keeps the promise never to return.
void ScriptedPlatform::Exit(int code) { throw Halted{code}; }

}  // namespace ashtrek::test
