/*
 * Runs an action and turns whatever it throws into a displayed error and a false result.
 */
#include "platform/ui/ConnectHandler.h"

#include "platform/ui/Application.h"

namespace zafiro::ui {

bool RunProtected(const std::function<void()>& pAction)
{
    try {
        pAction();
        return true;
    } catch (...) {
        Application().HandleException(std::current_exception());
        return false;
    }
}

} // namespace zafiro::ui
