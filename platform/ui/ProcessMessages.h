#pragma once
// Lets the application handle its pending events from inside a long loop of the
// user-interface thread.
#include <QtGlobal>

namespace zafiro::ui {

// Handles every event pending now and returns.
void ProcessMessages();
// As ProcessMessages, but when nothing is pending it waits up to pInMaxWaitMs for the next
// event instead of returning at once, so that a waiting loop does not spin a core.
void ProcessMessagesWaiting(int pInMaxWaitMs);

} // namespace zafiro::ui
