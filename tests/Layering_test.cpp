// Includes point inward: each folder includes only the folders below it, and the server
// no widgets at all.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace {

const QStringList kPlataforma = {QStringLiteral("platform/core"), QStringLiteral("platform/data"), QStringLiteral("platform/dac"),
                                 QStringLiteral("platform/remote"), QStringLiteral("platform/ui"), QStringLiteral("platform/report")};
const QStringList kModulo = {QStringLiteral("host"), QStringLiteral("process"), QStringLiteral("monitor"),
                             QStringLiteral("library"), QStringLiteral("lookup")};

// The module's headers that a host may include besides its exports: they name what the
// exports hand over (the main form's properties of a batch job).
const QStringList kInterfazModulo = {QStringLiteral("process/PropiedadesLote.h")};

// The folders each folder may include, besides itself.
std::map<QString, QStringList> Reglas()
{
    std::map<QString, QStringList> r;
    r[QStringLiteral("platform/core")] = {};
    r[QStringLiteral("platform/data")] = {QStringLiteral("platform/core")};
    r[QStringLiteral("platform/dac")] = {QStringLiteral("platform/core"), QStringLiteral("platform/data")};
    r[QStringLiteral("platform/remote")] = {QStringLiteral("platform/core")};
    r[QStringLiteral("platform/ui")] = {QStringLiteral("platform/core")};
    r[QStringLiteral("platform/report")] = {QStringLiteral("platform/core"), QStringLiteral("platform/data"), QStringLiteral("platform/ui")};
    r[QStringLiteral("contracts")] = kPlataforma;
    // The host's entry points and object lifecycle sit on top of the module: the module's
    // other units never reach up to them (the run takes what it needs when it begins).
    QStringList debajoDelHost = kModulo;
    debajoDelHost.removeAll(QStringLiteral("host"));
    for (const QString& unidad : kModulo)
        r[unidad] = kPlataforma + QStringList{QStringLiteral("contracts")} + (unidad == u"host" ? kModulo : debajoDelHost);
    // The host's demo runs the in-process server and its batch mode prints the server's
    // reconciliation.
    r[QStringLiteral("launcher")] = kPlataforma + QStringList{QStringLiteral("contracts"), QStringLiteral("server")};
    r[QStringLiteral("server")] = {QStringLiteral("platform/core"), QStringLiteral("platform/data"), QStringLiteral("platform/dac"),
                                   QStringLiteral("platform/remote")};
    return r;
}

// The folder of ours that an include names ("platform/dac/DacQuery.h" → "platform/dac").
QString CarpetaIncluida(const QString& pStRuta)
{
    const QStringList partes = pStRuta.split(QLatin1Char('/'));
    if (partes.size() < 2)
        return QString();
    return partes[0] == QLatin1String("platform") && partes.size() >= 3 ? partes[0] + QLatin1Char('/') + partes[1] : partes[0];
}

QStringList Fuentes(const QString& pStCarpeta)
{
    QStringList archivos;
    QDirIterator it(QDir(zafiro::test::SourceDir()).filePath(pStCarpeta), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        archivos << it.next();
    return archivos;
}

TEST(Layering, EveryFolderIncludesOnlyTheFoldersBelowIt)
{
    static const QRegularExpression kInclude(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                             QRegularExpression::MultilineOption);
    const auto reglas = Reglas();
    int revisados = 0;
    for (const auto& [carpeta, permitidas] : reglas) {
        for (const QString& archivo : Fuentes(carpeta)) {
            QFile f(archivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << archivo.toStdString();
            const QString texto = QString::fromUtf8(f.readAll());
            ++revisados;
            for (auto m = kInclude.globalMatch(texto); m.hasNext();) {
                const QString ruta = m.next().captured(1);
                const QString incluida = CarpetaIncluida(ruta);
                if (incluida.isEmpty() || incluida == carpeta || !reglas.count(incluida))
                    continue;
                if (carpeta == QLatin1String("launcher") && kInterfazModulo.contains(ruta))
                    continue;
                EXPECT_TRUE(permitidas.contains(incluida))
                    << archivo.toStdString() << " includes " << incluida.toStdString() << ", which " << carpeta.toStdString()
                    << " may not use";
            }
        }
    }
    EXPECT_GT(revisados, 100);
}

TEST(Layering, TheServerUsesNoWidgets)
{
    // Every header name of QtWidgets ("QWidget", "QDialog", "qapplication.h", …).
    const QDir widgets(QStringLiteral(ZAFIRO_QTWIDGETS_INCLUDE_DIR));
    ASSERT_TRUE(widgets.exists()) << ZAFIRO_QTWIDGETS_INCLUDE_DIR;
    QStringList nombres = widgets.entryList(QDir::Files);
    nombres.removeAll(QStringLiteral("QtWidgetsDepends"));
    ASSERT_TRUE(nombres.contains(QStringLiteral("QWidget")));
    static const QRegularExpression kInclude(QStringLiteral("^\\s*#\\s*include\\s*<([^>]+)>"), QRegularExpression::MultilineOption);
    for (const QString& archivo : Fuentes(QStringLiteral("server"))) {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << archivo.toStdString();
        for (auto m = kInclude.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
            const QString incluida = m.next().captured(1);
            const QString nombre = QFileInfo(incluida).fileName();
            EXPECT_FALSE(incluida.startsWith(QLatin1String("QtWidgets")) || nombres.contains(nombre))
                << archivo.toStdString() << " includes <" << incluida.toStdString() << ">";
        }
    }
}

} // namespace
