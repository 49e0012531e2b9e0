#include "platform/ui/Application.h"

#include "platform/core/StrUtils.h"

namespace zafiro::ui {

TApplication::TApplication(QObject* pParent) : QObject(pParent)
{
    setObjectName(QStringLiteral("Application"));
}

TApplication::~TApplication() = default;

QString TApplication::ExeName() const
{
    return core::ApplicationExeName();
}

QObject* TApplication::FindComponent(const QString& pStName) const
{
    if (pStName.isEmpty())
        return nullptr;
    for (QObject* hijo : children())
        if (core::SameText(hijo->objectName(), pStName))
            return hijo;
    return nullptr;
}

int TApplication::ComponentCount() const
{
    return int(children().size());
}

TApplication& Application()
{
    static TApplication gApplication;
    return gApplication;
}

} // namespace zafiro::ui
