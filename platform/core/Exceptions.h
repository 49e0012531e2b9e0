#pragma once
// The platform's exception family. Every error the module raises is one of these;
// messages are the system's own Spanish texts.
#include <QString>
#include <QByteArray>
#include <exception>

namespace zafiro::core {

class Exception : public std::exception {
public:
    // FMessage is declared before FUtf8, so it is already filled when the UTF-8 copy is made from
    // it; swapping the two fields would break this.
    explicit Exception(QString pStMessage) : FMessage(std::move(pStMessage)), FUtf8(FMessage.toUtf8()) {}
    ~Exception() override = default;
    const QString& Message() const noexcept { return FMessage; }
    void SetMessage(const QString& pStMessage) { FMessage = pStMessage; FUtf8 = FMessage.toUtf8(); }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    // Owns the bytes what() points to, so that pointer holds until SetMessage or destruction.
    QByteArray FUtf8;
};

// Inheriting the constructors lets each class take a message directly.
#define ZAFIRO_EXCEPTION_CLASS(Name, Base)                   \
    class Name : public Base {                               \
    public:                                                  \
        using Base::Base;                                    \
    };

ZAFIRO_EXCEPTION_CLASS(EConvertError, Exception)
ZAFIRO_EXCEPTION_CLASS(EVariantError, Exception)
ZAFIRO_EXCEPTION_CLASS(EVariantTypeCastError, EVariantError)
ZAFIRO_EXCEPTION_CLASS(EInOutError, Exception)
ZAFIRO_EXCEPTION_CLASS(EListError, Exception)
ZAFIRO_EXCEPTION_CLASS(EDatabaseError, Exception)
ZAFIRO_EXCEPTION_CLASS(EInvalidCast, Exception)

#undef ZAFIRO_EXCEPTION_CLASS

// The platform's error for an index outside a list: "Índice de lista fuera de los límites (%d)".
inline EListError ListIndexError(int pInIndex)
{
    return EListError(QStringLiteral("Índice de lista fuera de los límites (%1)").arg(pInIndex));
}

} // namespace zafiro::core
