#pragma once
// The server object of a connection, for late-bound calls by method name:
//   Connection.AppServer().Call("Procesar", vrDatos, vrSalida, vrMensaje);
// Every argument goes by reference: after the call each holds what the server left in
// it. Errors as TRemoteConnection::Call. Valid while its connection lives.
#include "platform/core/Variant.h"

#include <QString>
#include <concepts>
#include <vector>

namespace zafiro::remote {

class TRemoteConnection;

class TAppServerProxy {
public:
    explicit TAppServerProxy(TRemoteConnection& pConnection) : FConnection(&pConnection) {}

    core::Variant Call(const QString& pStMethod, std::vector<core::Variant>& pArgs);

    template <typename... TArgs>
        requires(std::same_as<TArgs, core::Variant> && ...)
    core::Variant Call(const QString& pStMethod, TArgs&... pArgs)
    {
        std::vector<core::Variant> args{pArgs...};
        core::Variant result = Call(pStMethod, args);
        std::size_t i = 0;
        ((pArgs = std::move(args[i++])), ...);
        return result;
    }

private:
    TRemoteConnection* FConnection;
};

} // namespace zafiro::remote
