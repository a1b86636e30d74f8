#include "session/session_state.h"

namespace ashtrek {

SessionState Session;

}  // namespace ashtrek
