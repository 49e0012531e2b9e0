/*
 * Checks how the application object owns other objects and how it reports exceptions. Witness
 * objects write their names into a log as they die, which makes the order and number of deletions
 * visible. The ownership tests build a local TApplication, while the exception test uses the
 * process-wide one and catches its dialogs in a recorder.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRecorder.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zafiro::ui;

namespace {

// Writes its name into a shared log when it is destroyed.
class TTestigo : public QObject {
public:
    // Holds the log by reference, so each test declares the log before the application that will
    // destroy the witness.
    TTestigo(QString pStNombre, QStringList& pLog) : FLog(pLog) { setObjectName(std::move(pStNombre)); }
    ~TTestigo() override { FLog << objectName(); }

private:
    QStringList& FLog;
};

} // namespace

TEST(TApplication, TheTestMainsObjectIsCurrent)
{
    ASSERT_NE(TApplication::Instance(), nullptr);
    EXPECT_EQ(&Application(), TApplication::Instance());
    EXPECT_FALSE(ApplicationCreatedOnDemand());
}

TEST(TApplication, ReleasesOwnedObjectsLastFirst)
{
    QStringList log;
    {
        TApplication app;
        app.Own(std::make_unique<TTestigo>(QStringLiteral("DtmPrimero"), log));
        app.Own(std::make_unique<TTestigo>(QStringLiteral("FrmSegundo"), log));
        app.Own(std::make_unique<TTestigo>(QStringLiteral("Tercero"), log));
        EXPECT_EQ(app.ComponentCount(), 3);
    }
    EXPECT_EQ(log, (QStringList{"Tercero", "FrmSegundo", "DtmPrimero"}));
}

TEST(TApplication, OwnsWidgetsFindsThemByNameAndReleasesOnRequest)
{
    QStringList log;
    TApplication app;
    auto* forma = app.Own(std::make_unique<QWidget>());
    forma->setObjectName(QStringLiteral("FrmNmCtpli"));
    auto* testigo = app.Own(std::make_unique<TTestigo>(QStringLiteral("DtmNmCtpli"), log));
    // The lookup ignores case: the form was named FrmNmCtpli.
    EXPECT_EQ(app.FindComponent(QStringLiteral("frmnmctpli")), forma);
    EXPECT_EQ(app.FindComponent(QStringLiteral("DtmNmCtpli")), testigo);
    EXPECT_EQ(app.FindComponent(QStringLiteral("Nada")), nullptr);
    // An empty name matches nothing, so an unnamed component cannot be found by accident.
    EXPECT_EQ(app.FindComponent(QString()), nullptr);

    EXPECT_TRUE(app.Release(testigo));
    EXPECT_EQ(log, QStringList{"DtmNmCtpli"});
    // The second call compares a pointer whose object is already gone; it must answer false
    // without touching it.
    EXPECT_FALSE(app.Release(testigo));
    EXPECT_EQ(app.FindComponent(QStringLiteral("DtmNmCtpli")), nullptr);

    // Deleted by someone else: forgotten, never deleted twice.
    delete forma;
    EXPECT_FALSE(app.Owns(forma));
    EXPECT_EQ(app.ComponentCount(), 0);
}

TEST(TApplication, RefusesAnObjectThatAlreadyHasAnOwner)
{
    TApplication app;
    QObject padre;
    auto hijo = std::make_unique<QObject>(&padre);
    QObject* crudo = hijo.get();
    EXPECT_THROW(app.Own(std::move(hijo)), zafiro::core::Exception);
    // Reading through crudo after the throw requires that Own let go of the pointer without
    // deleting the child.
    EXPECT_EQ(crudo->parent(), &padre); // still the parent's
}

TEST(TApplication, ShowExceptionShowsTheMessageOnceUnderTheTitle)
{
    TRecordingDialogs dialogos;
    TApplication& app = Application();
    app.SetTitle(QStringLiteral("Zafiro"));
    // The shared object may have counted exceptions in earlier tests, so only the difference is
    // checked.
    const int antes = app.ExceptionCount();
    app.ShowException(zafiro::core::EConvertError(QStringLiteral("'x' no es una fecha válida")));
    app.HandleException(std::make_exception_ptr(std::runtime_error("fallo estándar")));
    ASSERT_EQ(dialogos->Count(), 2);
    EXPECT_EQ(dialogos->Entries()[0].StText, QStringLiteral("'x' no es una fecha válida"));
    EXPECT_EQ(dialogos->Entries()[0].StCaption, QStringLiteral("Zafiro"));
    EXPECT_EQ(dialogos->Entries()[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(dialogos->Entries()[1].StText, QStringLiteral("fallo estándar"));
    EXPECT_EQ(app.ExceptionCount(), antes + 2);
}
