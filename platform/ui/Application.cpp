/*
 * Keeps the current application object, the objects it owns and the last-resort display of errors.
 * A constructor makes its object current only when none is, and Application() builds one in
 * gOnDemand when needed. Owned objects enter through OwnObject and leave by Release, by
 * destruction elsewhere or with the application object. Errors pass from HandleException to
 * ShowException, which counts them, emits the signal and opens the dialog.
 */
#include "platform/ui/Application.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace zafiro::ui {

namespace {

TApplication* gCurrent = nullptr;
// Set only while the current object is one that Application() made itself.
std::unique_ptr<TApplication> gOnDemand;

void ReleaseAtQApplicationEnd()
{
    // QApplication calls its post routines before it tears down its widgets, so forms
    // owned by the object can still close properly here.
    gOnDemand.reset();
}

QString MessageOf(const std::exception& pError)
{
    if (const auto* propia = dynamic_cast<const core::Exception*>(&pError))
        return propia->Message();
    return QString::fromUtf8(pError.what());
}

} // namespace

TApplication::TApplication(QObject* pParent) : QObject(pParent)
{
    setObjectName(QStringLiteral("Application"));
    // A second object made while one is current does not take its place.
    if (!gCurrent)
        gCurrent = this;
}

TApplication::~TApplication()
{
    // Last created, first released: a form created after its data module goes before it.
    while (!FOwned.empty()) {
        // The entry leaves the list before the object dies, so the destroyed handler connected in
        // OwnObject finds nothing to change.
        std::unique_ptr<QObject> objeto = std::move(FOwned.back());
        FOwned.pop_back();
        objeto.reset();
    }
    // Cleared last, so that destructors of owned objects can still reach the current application
    // through Instance().
    if (gCurrent == this)
        gCurrent = nullptr;
}

TApplication* TApplication::Instance()
{
    return gCurrent;
}

QString TApplication::ExeName() const
{
    return core::ApplicationExeName();
}

QString TApplication::Title() const
{
    if (!FStTitle.isEmpty())
        return FStTitle;
    // completeBaseName() cuts only the last suffix: ventas.v2.exe gives ventas.v2.
    return QFileInfo(ExeName()).completeBaseName();
}

void TApplication::OwnObject(std::unique_ptr<QObject> pObject)
{
    if (!pObject)
        return;
    QObject* crudo = pObject.get();
    FOwned.push_back(std::move(pObject));
    // An owned object deleted by someone else must not be deleted twice.
    connect(crudo, &QObject::destroyed, this, [this, crudo] {
        auto it = std::find_if(FOwned.begin(), FOwned.end(), [crudo](const auto& p) { return p.get() == crudo; });
        // The object is already being destroyed, so its pointer is let go rather than deleted, and
        // the empty entry is then erased.
        if (it != FOwned.end())
            (void)it->release();
        FOwned.erase(std::remove(FOwned.begin(), FOwned.end(), nullptr), FOwned.end());
    });
}

void TApplication::RefuseOwned(const QObject* pObject)
{
    // Own() has let go of its unique_ptr by now, so this throw does not delete the parent's
    // object.
    throw core::Exception(QStringLiteral("El objeto %1 ya tiene dueño").arg(pObject->objectName()));
}

bool TApplication::Release(QObject* pObject)
{
    auto it = std::find_if(FOwned.begin(), FOwned.end(), [pObject](const auto& p) { return p.get() == pObject; });
    if (it == FOwned.end())
        return false;
    std::unique_ptr<QObject> objeto = std::move(*it);
    FOwned.erase(it);
    objeto.reset();
    return true;
}

bool TApplication::Owns(const QObject* pObject) const
{
    return std::any_of(FOwned.begin(), FOwned.end(), [pObject](const auto& p) { return p.get() == pObject; });
}

QObject* TApplication::FindComponent(const QString& pStName) const
{
    if (pStName.isEmpty())
        return nullptr;
    for (const auto& objeto : FOwned)
        if (objeto && core::SameText(objeto->objectName(), pStName))
            return objeto.get();
    for (QObject* hijo : children())
        if (core::SameText(hijo->objectName(), pStName))
            return hijo;
    return nullptr;
}

int TApplication::ComponentCount() const
{
    return int(FOwned.size() + size_t(children().size()));
}

void TApplication::ShowException(const std::exception& pError)
{
    try {
        // Counted first, so that an error still counts when the signal or the dialog fails.
        ++FInExceptionCount;
        const QString mensaje = MessageOf(pError);
        Q_EMIT ExceptionRaised(mensaje);
        DialogService().MessageBox(mensaje, Title(), TMsgIcon::Error, TMsgButtons::Ok);
    } catch (...) {
        // The display is the last stop of an error: it must never raise one itself.
    }
}

void TApplication::HandleException(std::exception_ptr pError)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is dropped here.
    if (!pError)
        return;
    try {
        std::rethrow_exception(pError);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(core::Exception(QStringLiteral("Error desconocido")));
    }
}

TApplication& Application()
{
    if (gCurrent)
        return *gCurrent;
    gOnDemand = std::make_unique<TApplication>();
    // With no QCoreApplication yet, the object lives until ReleaseOnDemandApplication() or static
    // destruction.
    if (QCoreApplication::instance())
        qAddPostRoutine(&ReleaseAtQApplicationEnd);
    return *gOnDemand;
}

void ReleaseOnDemandApplication()
{
    // Unregistered here, or a later on-demand object would register the routine a second time.
    if (gOnDemand)
        qRemovePostRoutine(&ReleaseAtQApplicationEnd);
    gOnDemand.reset();
}

bool ApplicationCreatedOnDemand()
{
    return gOnDemand && gCurrent == gOnDemand.get();
}

} // namespace zafiro::ui
