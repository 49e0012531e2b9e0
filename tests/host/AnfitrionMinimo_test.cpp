// The small host of AnfitrionMinimo.cpp against a real zafiro-appserver process on a
// seeded SQLite database, reached through Clases.ini.
#include "tests/server/ServidorPrueba.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zafiro;

namespace {

TEST(AnfitrionMinimo, GetsAHandleAndAVisibleMainForm)
{
    test::TBasePrueba base(test::TBackend::SQLite);
    base.Sembrar();
    test::TProcesoServidor servidor(base.ArgumentosServir());
    ASSERT_NE(servidor.Puerto(), 0);
    test::ScopedSettingsHome home;
    home.WriteFile(QStringLiteral("Clases.ini"),
                   QStringLiteral("[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=tcp://{computer}:%1\n").arg(servidor.Puerto()).toUtf8());

    QProcess anfitrion;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("ZAFIRO_PRUEBA_CLAVE"), test::kClaveAna);
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    anfitrion.setProcessEnvironment(entorno);
    anfitrion.start(test::BinaryDir() + QStringLiteral("/bin/host_AnfitrionMinimo"),
                    {test::BinaryDir() + QStringLiteral("/lib/libZNmCtpli.so"), QStringLiteral("127.0.0.1"), QStringLiteral("ANA"),
                     QStringLiteral("1")});
    ASSERT_TRUE(anfitrion.waitForFinished(120000));
    const QString salida = QString::fromUtf8(anfitrion.readAllStandardOutput());
    const QString errores = QString::fromUtf8(anfitrion.readAllStandardError());
    EXPECT_EQ(anfitrion.exitCode(), 0) << errores.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("HANDLE (\\d+) VISIBLE (\\d) TITULO (.*)\n")).match(salida);
    ASSERT_TRUE(m.hasMatch()) << salida.toStdString();
    EXPECT_NE(m.captured(1).toUInt(), 0u);
    EXPECT_EQ(m.captured(2), QStringLiteral("1")) << errores.toStdString();
    EXPECT_EQ(m.captured(3), QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Preliquidación de Tiempos"));
    EXPECT_TRUE(salida.contains(QStringLiteral("DESCARGADO")));
}

} // namespace
