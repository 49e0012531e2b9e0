#pragma once
// The application object shared by the host and the module: the owner of the long-lived
// objects (forms, data modules), found again by their component name, and the integer
// Tag that holds the current company.
//
// Thread: user-interface thread only.
#include <QObject>
#include <QString>

namespace zafiro::ui {

class TApplication : public QObject {
    Q_OBJECT
public:
    explicit TApplication(QObject* pParent = nullptr);
    ~TApplication() override;

    int Tag() const { return FInTag; }
    void SetTag(int pInTag) { FInTag = pInTag; }
    // Full path of the running executable.
    QString ExeName() const;

    // The directly owned object whose objectName is pStName (letter case ignored), or
    // nullptr. Objects are owned as QObject children of the application object.
    QObject* FindComponent(const QString& pStName) const;
    int ComponentCount() const;

private:
    int FInTag = 0;
};

// The process-wide application object, created on first use and destroyed at exit.
TApplication& Application();

} // namespace zafiro::ui
