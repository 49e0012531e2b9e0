#pragma once
// The application object shared by the host and the module.
//
// It is created after QApplication (QCoreApplication for tools without widgets) and holds:
//   - the integer Tag that keeps the current company;
//   - the long-lived objects (forms, data modules) that it owns in a registry, found again
//     by their component name;
//   - the standard exception display, which shows an error that an event handler did not
//     catch and lets the application go on.
//
// Ownership: Own() takes an object that has no parent. The destructor releases what is
// still owned in the reverse order of Own(), so what was created first goes last. Release()
// frees one owned object at once, for owners that must keep an order of their own.
// Widgets cannot be QObject children of a non-widget; that is why the registry owns them.
//
// Instances: at most one is current. A host creates its own (an object on the stack of
// main(), after QApplication); when none was created, Application() creates one on first
// use, which ReleaseOnDemandApplication() or the end of QApplication frees.
// Thread: user-interface thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

namespace zafiro::ui {

class TApplication : public QObject {
    Q_OBJECT
public:
    explicit TApplication(QObject* pParent = nullptr);
    ~TApplication() override;

    // The current application object, or nullptr when none exists.
    static TApplication* Instance();

    int Tag() const { return FInTag; }
    void SetTag(int pInTag) { FInTag = pInTag; }
    // Full path of the running executable.
    QString ExeName() const;
    // Caption of the exception display; the executable's base name until set.
    QString Title() const;
    void SetTitle(const QString& pStTitle) { FStTitle = pStTitle; }

    // Takes ownership of pObject and returns it. An object that already has a QObject parent
    // stays its parent's: core::Exception, and the object is left as it was.
    template <typename T>
    T* Own(std::unique_ptr<T> pObject)
    {
        T* objeto = pObject.get();
        if (objeto && objeto->parent()) {
            (void)pObject.release();
            RefuseOwned(objeto);
        }
        OwnObject(std::unique_ptr<QObject>(pObject.release()));
        return objeto;
    }
    // Frees pObject now when it is owned here; false when it is not.
    bool Release(QObject* pObject);
    // True iff pObject is in the registry.
    bool Owns(const QObject* pObject) const;

    // The owned object, or direct QObject child, whose objectName is pStName (letter case
    // ignored), or nullptr. Owned objects are searched first, in the order of Own().
    QObject* FindComponent(const QString& pStName) const;
    int ComponentCount() const;

    // The standard exception display: the error's message, through the dialog service,
    // under Title() with the error icon. Never throws.
    void ShowException(const std::exception& pError);
    void HandleException(std::exception_ptr pError);
    // Errors shown so far (tests and batch mode read it).
    int ExceptionCount() const { return FInExceptionCount; }

Q_SIGNALS:
    // Emitted by ShowException before the message is shown, with the message text.
    void ExceptionRaised(const QString& pStMessage);

private:
    void OwnObject(std::unique_ptr<QObject> pObject);
    [[noreturn]] static void RefuseOwned(const QObject* pObject);

    int FInTag = 0;
    int FInExceptionCount = 0;
    QString FStTitle;
    std::vector<std::unique_ptr<QObject>> FOwned;
};

// The current application object; created on first use when none exists.
TApplication& Application();
// Frees the application object that Application() created on demand, if any (the objects
// it owns go with it). An object that a host created itself is left alone.
void ReleaseOnDemandApplication();
// True iff the current application object was created on demand.
bool ApplicationCreatedOnDemand();

} // namespace zafiro::ui
