#include "base/session_state.h"

namespace ashtrek {

SessionState Session;

}  // namespace ashtrek
