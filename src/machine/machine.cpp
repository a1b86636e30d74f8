#include "machine/machine.h"

#include <cstdlib>

namespace ashtrek {

Machine MachineRecord;

void WaitForInput(bool withLine, int timeoutMs) {
  Machine& m = TheMachine();
  int lineFd = -1, timeout = timeoutMs;
  if (withLine && m.TheDriver) {
    m.TheDriver->Flush();
    lineFd = m.TheDriver->WaitFd();
    const int lineTimeout = m.TheDriver->WaitTimeoutMs();
    if (lineTimeout >= 0 && (timeout < 0 || lineTimeout < timeout)) timeout = lineTimeout;
  }
  if (m.TheDisplay) m.TheDisplay->Present(m.Screen);
  m.TheHost->Idle(m.TheKeyboard ? m.TheKeyboard->WaitFd() : -1, lineFd, timeout);
}

void EndProgram(int code) {
  Machine& m = TheMachine();
  if (m.TheDriver) m.TheDriver->Flush();
  if (m.TheDisplay) m.TheDisplay->Present(m.Screen);
  m.TheHost->Exit(code);
  std::abort();  // a host's Exit does not return
}

}  // namespace ashtrek
