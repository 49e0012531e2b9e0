#pragma once
// The one way event handlers are connected: an error that a handler does not catch stops
// here and reaches the application's standard exception display; the event loop goes on.
//
//   ConnectHandler(boton, &QPushButton::clicked, this, &TFrmNmCtpli::BitBtnAceptaClick);
//   ConnectHandler(edit, &QLineEdit::textChanged, this, [this](const QString& t) { … });
//
// The handler may take the signal's arguments or none. pReceiver is the connection's
// context: the connection ends with it.
// Thread: user-interface thread only.
#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

namespace zafiro::ui {

// Runs pAction; any error it raises goes to the standard exception display. True iff it
// ended without an error.
bool RunProtected(const std::function<void()>& pAction);

template <typename TSender, typename TSignal, typename TReceiver, typename THandler>
QMetaObject::Connection ConnectHandler(TSender* pSender, TSignal pSignal, TReceiver* pReceiver, THandler pHandler)
{
    return QObject::connect(pSender, pSignal, pReceiver, [pReceiver, pHandler](auto&&... pArgs) {
        RunProtected([&] {
            if constexpr (std::is_member_function_pointer_v<THandler>) {
                if constexpr (std::is_invocable_v<THandler, TReceiver*, decltype(pArgs)...>)
                    std::invoke(pHandler, pReceiver, std::forward<decltype(pArgs)>(pArgs)...);
                else
                    std::invoke(pHandler, pReceiver);
            } else {
                if constexpr (std::is_invocable_v<THandler, decltype(pArgs)...>)
                    std::invoke(pHandler, std::forward<decltype(pArgs)>(pArgs)...);
                else
                    std::invoke(pHandler);
            }
        });
    });
}

} // namespace zafiro::ui
