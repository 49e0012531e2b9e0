// Load and unload: the session globals, the four objects in order, their release in
// order, creation errors, and a refused login, on the in-process server.
#include "contracts/FrmFormaProcesos.h"
#include "contracts/GlobalesSesion.h"
#include "host/CNmCtpli.h"
#include "host/ObjetosModulo.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRecorder.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli.h"
#include "server/InProcess.h"
#include "tests/server/ServidorPrueba.h"

#include <QCloseEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zafiro;

namespace {

// Notes when it is created, closed and destroyed.
class TObjetoAnotado : public QWidget {
public:
    // Stores a reference, so the entries can still be read after the object is gone; pDiario must
    // outlive the widget.
    TObjetoAnotado(QString pStNombre, QStringList& pDiario) : FDiario(pDiario)
    {
        // closeEvent and the destructor write this name later, and the first test finds the form
        // by it through FindComponent.
        setObjectName(pStNombre);
        FDiario << QStringLiteral("crea ") + pStNombre;
    }
    // objectName() still works here because the QObject base is destroyed after this body has run.
    ~TObjetoAnotado() override { FDiario << QStringLiteral("libera ") + objectName(); }

protected:
    // Deleting a widget does not come through this override, so a "cierra" entry proves an
    // explicit close before the release.
    void closeEvent(QCloseEvent* pEvento) override
    {
        FDiario << QStringLiteral("cierra ") + objectName();
        QWidget::closeEvent(pEvento);
    }

private:
    QStringList& FDiario;
};

// Holds the diary and puts the process-wide state back after a test, so that no test inherits the
// objects, creators, server or globals of another.
class CargaModuloTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Released first, while the server registration and the session globals are still in
        // place. A test that has already unloaded loses nothing, since a repeated release does no
        // work.
        LiberarObjetosModulo();
        CreadoresModulo() = CreadoresReales();
        server::UnregisterInProcessServer();
        suite::LimpiarGlobalesSesion();
    }
    // Returns a creator for one slot of CreadoresModulo(); the object is made only when
    // CrearObjetosModulo() runs it. The lambda keeps the bare pNombre pointer, so pass a literal.
    std::function<std::unique_ptr<QObject>()> Anotado(const char* pNombre)
    {
        return [this, pNombre] { return std::unique_ptr<QObject>(new TObjetoAnotado(QString::fromLatin1(pNombre), FDiario)); };
    }
    QStringList FDiario;
};

TEST_F(CargaModuloTest, ObjectsAreCreatedAndReleasedInOrder)
{
    CreadoresModulo() = {Anotado("DtmNmCtpli"), Anotado("DtmGnLibre"), Anotado("FrmNmCtpli"), Anotado("Captura")};
    CrearObjetosModulo();
    for (const QPointer<QObject>& o : {ObjetosModulo().DtmNmCtpli, ObjetosModulo().DtmGnLibre, ObjetosModulo().FrmNmCtpli,
                                       ObjetosModulo().Captura})
        EXPECT_TRUE(o && ui::Application().Owns(o.data()));
    ui::Application().FindComponent(QStringLiteral("FrmNmCtpli"))->setProperty("visto", true);
    LiberarObjetosModulo();
    // The release is not the plain reverse of the creation: DtmGnLibre goes before the form, and
    // DtmNmCtpli stays until the form is closed and destroyed. Captura is a widget here too, yet
    // it is released without a close.
    EXPECT_EQ(FDiario, (QStringList{QStringLiteral("crea DtmNmCtpli"), QStringLiteral("crea DtmGnLibre"), QStringLiteral("crea FrmNmCtpli"),
                                    QStringLiteral("crea Captura"), QStringLiteral("libera Captura"), QStringLiteral("libera DtmGnLibre"),
                                    QStringLiteral("cierra FrmNmCtpli"), QStringLiteral("libera FrmNmCtpli"),
                                    QStringLiteral("libera DtmNmCtpli")}));
    EXPECT_FALSE(ObjetosModulo().DtmNmCtpli);
    // A second unload finds nothing to do.
    LiberarObjetosModulo();
    // Four creations, four releases and one close make 9; a second release of anything would add
    // to it.
    EXPECT_EQ(FDiario.size(), 9);
}

// The third creator throws, so the first two slots stay filled and the fourth creator is never
// run. The unload must cope with that half-made state, and with no form there is no "cierra"
// entry.
TEST_F(CargaModuloTest, ACreationErrorLeavesTheEarlierObjectsForTheUnload)
{
    CreadoresModulo() = {Anotado("DtmNmCtpli"), Anotado("DtmGnLibre"),
                         []() -> std::unique_ptr<QObject> { throw core::Exception(QStringLiteral("falla la forma")); },
                         Anotado("Captura")};
    EXPECT_THROW(CrearObjetosModulo(), core::Exception);
    EXPECT_TRUE(ObjetosModulo().DtmNmCtpli);
    EXPECT_TRUE(ObjetosModulo().DtmGnLibre);
    EXPECT_FALSE(ObjetosModulo().FrmNmCtpli);
    EXPECT_FALSE(ObjetosModulo().Captura);
    ZOpUnLoadDll();
    EXPECT_EQ(FDiario, (QStringList{QStringLiteral("crea DtmNmCtpli"), QStringLiteral("crea DtmGnLibre"),
                                    QStringLiteral("libera DtmGnLibre"), QStringLiteral("libera DtmNmCtpli")}));
    // The real form refuses to come without its data module.
    CreadoresModulo() = CreadoresReales();
    // An empty creator is skipped, not called: DtmGnLibre, which comes after it, still gets
    // created, so the exception rises from a later step. TearDown releases what this leaves
    // behind.
    CreadoresModulo().DtmNmCtpli = nullptr;
    EXPECT_THROW(CrearObjetosModulo(), core::Exception);
    EXPECT_TRUE(ObjetosModulo().DtmGnLibre);
}

class CargaRealTest : public CargaModuloTest {
protected:
    void SetUp() override
    {
        FBase.Sembrar();
        server::RegisterInProcessServer(FBase.Location());
    }
    uint32_t Cargar(const QString& pStClave)
    {
        const auto w = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
        const QString protocolo = QStringLiteral("DCOM"), alias = QStringLiteral("ALIAS1"), servidor = QStringLiteral("equipo1"),
                      usuario = QStringLiteral("ANA"), empresa = QStringLiteral("1"),
                      parametros = QStringLiteral("P1 P2 \"AND A.COD_CCOS = 5\""), version = QStringLiteral("7.1;2023-06-21");
        return ZOpLoadDllW(0, w(protocolo), w(alias), w(servidor), w(usuario), w(pStClave), w(empresa), w(parametros), w(version));
    }
    test::ScopedSettingsHome FHome;
    test::TBasePrueba FBase{test::TBackend::SQLite};
};

TEST_F(CargaRealTest, TheLoadWritesTheSessionAndReturnsTheMainWindow)
{
    // In place before the load, so that a dialog raised during it is counted.
    ui::TRecordingDialogs cajas;
    const uint32_t ventana = Cargar(test::kClaveAna);
    // Fatal on null, because the checks below dereference the form.
    ASSERT_NE(FrmPrincipal, nullptr);
    // The load hands back the form's window id narrowed to 32 bits.
    EXPECT_EQ(ventana, uint32_t(FrmPrincipal->winId()));
    EXPECT_EQ(FrmNmCtpli, FrmPrincipal);
    EXPECT_NE(DtmNmCtpli, nullptr);
    EXPECT_NE(DtmGnLibre, nullptr);
    ASSERT_TRUE(ObjetosModulo().Captura);
    EXPECT_TRUE(ObjetosModulo().Captura->inherits("TCaptura"));
    EXPECT_FALSE(qobject_cast<QWidget*>(ObjetosModulo().Captura.data())->isVisible());
    EXPECT_TRUE(ui::Application().Owns(FrmPrincipal));
    EXPECT_TRUE(ui::Application().Owns(DtmNmCtpli));
    EXPECT_EQ(suite::gStParSrv, QStringLiteral("equipo1"));
    EXPECT_EQ(suite::gStAliasCnx, QStringLiteral("ALIAS1"));
    EXPECT_EQ(suite::gStParPas, test::kClaveAna);
    // The unquoted words of the parameter string go to the list, while the quoted AND entry goes
    // to gStParHpv without its quotes.
    EXPECT_EQ(suite::gSlParams, (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    EXPECT_EQ(suite::gStParHpv, QStringLiteral("AND A.COD_CCOS = 5"));
    // "7.1;2023-06-21" is cut at the semicolon into version and date.
    EXPECT_EQ(suite::gStVersionCliente, QStringLiteral("7.1"));
    EXPECT_EQ(suite::gStFechaCliente, QStringLiteral("2023-06-21"));
    EXPECT_EQ(suite::gStServerName, QStringLiteral("ZNmCtpli.ZNmCtpliDmr"));
    EXPECT_EQ(suite::gStServerGUID, QStringLiteral("{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}"));
    // The base form started the session.
    EXPECT_TRUE(FrmPrincipal->SesionIniciada());
    EXPECT_EQ(suite::gStCodiUsua, QStringLiteral("ANA"));
    EXPECT_GT(suite::gInSessionID, 0);
    EXPECT_TRUE(suite::gBoUsuaAudi);
    EXPECT_EQ(ui::Application().Tag(), 1);
    EXPECT_EQ(suite::gStNombProg, QStringLiteral("ZNmCtpli"));
    EXPECT_EQ(cajas->Count(), 0);

    // Taken before the unload because the globals are reset by it. A QPointer turns null only when
    // its object is destroyed, so these show a real release and not just cleared globals.
    QPointer<QObject> forma = FrmPrincipal;
    QPointer<QObject> captura = ObjetosModulo().Captura;
    ZOpUnLoadDll();
    EXPECT_FALSE(forma);
    EXPECT_FALSE(captura);
    EXPECT_EQ(FrmPrincipal, nullptr);
    EXPECT_EQ(DtmNmCtpli, nullptr);
    EXPECT_EQ(DtmGnLibre, nullptr);
    // The session variables keep their values.
    EXPECT_EQ(suite::gStParSrv, QStringLiteral("equipo1"));
}

// A refused login does not make the load fail: a window still comes back, with both panels
// disabled and one error dialog raised.
TEST_F(CargaRealTest, ARefusedLoginLeavesAnUnusableFormThatUnloads)
{
    ui::TRecordingDialogs cajas;
    const uint32_t ventana = Cargar(QStringLiteral("mala"));
    // The returned id does not reveal the refusal; SesionIniciada() does.
    EXPECT_NE(ventana, 0u);
    ASSERT_NE(FrmPrincipal, nullptr);
    EXPECT_FALSE(FrmPrincipal->SesionIniciada());
    EXPECT_FALSE(FrmPrincipal->PnlFrm->isEnabled());
    EXPECT_FALSE(FrmPrincipal->PnlBotones->isEnabled());
    // Fatal on a mismatch, since Entries()[0] is read next.
    ASSERT_EQ(cajas->Count(), 1);
    EXPECT_EQ(cajas->Entries()[0].Icon, ui::TMsgIcon::Error);
    EXPECT_TRUE(cajas->Entries()[0].StText.contains(QStringLiteral("Usuario o clave no válidos.")));
    // The rejected password must not be repeated in the message.
    EXPECT_FALSE(cajas->Entries()[0].StText.contains(QStringLiteral("mala")));
    ZOpUnLoadDll();
    EXPECT_EQ(FrmPrincipal, nullptr);
}

} // namespace
