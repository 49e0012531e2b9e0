// The summary that opens the error report: the run's facts, its reconciliation with a bar
// per cause of pending marks, every batch's summary sentence and the pending marks that
// the server's log rows name, with the employee's name and the mark's times.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "platform/core/Formatting.h"
#include "platform/core/StrUtils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Params.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>

using zafiro::core::TDateTime;
using zafiro::data::TFieldType;

namespace {

// The reconciliation's keys (docs/SERVER.md), in the order a clerk reads them.
struct TClaveConciliacion {
    const char* Clave;
    const char* Nombre;
};
constexpr TClaveConciliacion kCausas[] = {
    {"SS", "sin hora de salida"},    {"SL", "más largas que el límite"}, {"SO", "solapadas"},
    {"SR", "con la fila rechazada"}, {"SI", "no válidas"},               {"SD", "retenidas con su día"},
    {"EC", "en curso el último día"},
};
constexpr TClaveConciliacion kHoras[] = {
    {"HT", "trabajadas"}, {"HO", "ordinarias"}, {"HE", "extras"}, {"HN", "nocturnas"}, {"HD", "dominicales y festivas"},
};

// "CONC L=120 S=100 SS=3 …" as key and value; empty when the text is no reconciliation.
std::map<QString, qint64> LeerConciliacion(const QString& pStTexto)
{
    std::map<QString, qint64> valores;
    const QStringList partes = pStTexto.split(u' ', Qt::SkipEmptyParts);
    if (partes.isEmpty() || partes.front() != u"CONC")
        return valores;
    for (const QString& parte : partes.mid(1)) {
        bool ok = false;
        const qint64 v = parte.section(u'=', 1).toLongLong(&ok);
        if (ok)
            valores[parte.section(u'=', 0, 0)] = v;
    }
    return valores;
}

// A batch's summary sentence: its message up to the end of the first sentence, whole.
// The rest of the message (the causes, one per mark) is in the list of pending marks.
QString FraseDelLote(const QString& pStMensaje)
{
    const QString m = pStMensaje.simplified();
    const qsizetype fin = m.indexOf(QLatin1String(". "));
    return fin < 0 ? m : m.left(fin + 1);
}

// What the server writes for a mark it leaves pending (server/Liquidacion.cpp, Causa)
// and for an employee it could not settle at all.
const QRegularExpression& PatronMarca()
{
    static const QRegularExpression p(
        QStringLiteral("^Empleado (\\S+), contrato (.*?), marcación (\\d+), fecha (\\d\\d/\\d\\d/\\d{4}): (.*?)\\.?$"),
        QRegularExpression::DotMatchesEverythingOption);
    return p;
}
const QRegularExpression& PatronEmpleado()
{
    static const QRegularExpression p(QStringLiteral("^Empleado (\\S+), contrato (.*?): (no se pudo liquidar: .*?)\\.?$"),
                                      QRegularExpression::DotMatchesEverythingOption);
    return p;
}

struct TPendiente {
    double DoCodEmpl = 0;
    QString StNroCont;
    int InRmtCtrr = 0; // 0: the employee as a whole
    TDateTime DtFecha = 0;
    QString StCausa;
};

// Up to this many marks per statement: a bounded number of bound parameters.
constexpr int kMarcasPorConsulta = 200;

struct TDatosMarca {
    QString StNombre;
    TDateTime DtEntrada = 0;
    TDateTime DtSalida = 0;
    bool BoEntrada = false;
    bool BoSalida = false;
};

QString NombreDe(zafiro::data::TDataSet& pQry)
{
    return (zafiro::core::Trim(pQry.FieldByName(QStringLiteral("APE_EMPL")).AsString()) + QLatin1Char(' ')
            + zafiro::core::Trim(pQry.FieldByName(QStringLiteral("NOM_EMPL")).AsString()))
        .trimmed();
}

// Runs pStSql, whose "%1" stands for a list of values, once per part of pValores,
// through the provider that runs the module's own read-only statements: the company and
// the values bound, never written into the text. pFila sees each row read.
template <typename T>
void ConsultarPorPartes(zafiro::suite::SClientDataSet& pQryGnEmpre, int16_t pSmCodEmpr, const QString& pStSql,
                        TFieldType pTipo, std::vector<T> pValores, const std::function<void(zafiro::data::TDataSet&)>& pFila)
{
    std::sort(pValores.begin(), pValores.end());
    pValores.erase(std::unique(pValores.begin(), pValores.end()), pValores.end());
    for (size_t desde = 0; desde < pValores.size(); desde += kMarcasPorConsulta) {
        const size_t hasta = std::min(pValores.size(), desde + kMarcasPorConsulta);
        zafiro::suite::SClientDataSet qry;
        qry.SetRemoteServer(pQryGnEmpre.RemoteServer());
        qry.SetProviderName(QStringLiteral("DtsPTemporal"));
        auto& params = qry.Params();
        params.CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), zafiro::data::TParamType::ptInput)
            .SetAsSmallInt(pSmCodEmpr);
        QStringList marcadores;
        for (size_t i = desde; i < hasta; ++i) {
            const QString nombre = QStringLiteral("PVA_%1").arg(i - desde);
            marcadores << QLatin1Char(':') + nombre;
            params.CreateParam(pTipo, nombre, zafiro::data::TParamType::ptInput).SetValue(zafiro::core::Variant(pValores[i]));
        }
        qry.SetCommandText(pStSql.arg(marcadores.join(QStringLiteral(", "))));
        qry.Open();
        for (qry.First(); !qry.Eof(); qry.Next())
            pFila(qry);
    }
}

// The marks' employee names and times, and the names of the employees refused whole.
void LeerMarcas(zafiro::suite::SClientDataSet& pQryGnEmpre, int16_t pSmCodEmpr, const std::vector<TPendiente>& pPendientes,
                std::map<int, TDatosMarca>& pMarcas, std::map<double, QString>& pNombres)
{
    std::vector<int32_t> ids;
    std::vector<double> empleados;
    for (const TPendiente& p : pPendientes) {
        if (p.InRmtCtrr > 0)
            ids.push_back(p.InRmtCtrr);
        else
            empleados.push_back(p.DoCodEmpl);
    }
    ConsultarPorPartes(pQryGnEmpre, pSmCodEmpr,
                       QStringLiteral("SELECT A.RMT_CTRR, A.HOR_ENTR, A.HOR_SALI, B.APE_EMPL, B.NOM_EMPL FROM NM_CTRRE A"
                                      " JOIN BI_EMPLE B ON B.COD_EMPR = A.COD_EMPR AND B.COD_EMPL = A.COD_EMPL"
                                      " WHERE A.COD_EMPR = :PSM_COD_EMPR AND A.RMT_CTRR IN (%1)"),
                       TFieldType::ftInteger, ids, [&](zafiro::data::TDataSet& q) {
                           TDatosMarca& d = pMarcas[q.FieldByName(QStringLiteral("RMT_CTRR")).AsInteger()];
                           d.StNombre = NombreDe(q);
                           const zafiro::data::TField& entrada = q.FieldByName(QStringLiteral("HOR_ENTR"));
                           const zafiro::data::TField& salida = q.FieldByName(QStringLiteral("HOR_SALI"));
                           if ((d.BoEntrada = !entrada.IsNull()))
                               d.DtEntrada = entrada.AsDateTime();
                           if ((d.BoSalida = !salida.IsNull()))
                               d.DtSalida = salida.AsDateTime();
                       });
    ConsultarPorPartes(pQryGnEmpre, pSmCodEmpr,
                       QStringLiteral("SELECT COD_EMPL, APE_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = :PSM_COD_EMPR"
                                      " AND COD_EMPL IN (%1)"),
                       TFieldType::ftFloat, empleados, [&](zafiro::data::TDataSet& q) {
                           pNombres[q.FieldByName(QStringLiteral("COD_EMPL")).AsFloat()] = NombreDe(q);
                       });
}

void Agregar(zafiro::data::TClientDataSet& pCds, const QString& pStTexto, const QString& pStValor = {}, double pDoBarra = 0)
{
    pCds.Append();
    pCds.FieldByName(QStringLiteral("TXT_RESU")).SetAsString(pStTexto);
    pCds.FieldByName(QStringLiteral("VAL_RESU")).SetAsString(pStValor);
    pCds.FieldByName(QStringLiteral("FRA_RESU")).SetAsFloat(pDoBarra);
    pCds.Post();
}

QString Fecha(TDateTime pDt)
{
    return zafiro::core::FormatDateTime(QStringLiteral("dd/mm/yyyy"), pDt);
}

} // namespace

void TDtmGnLibre::CrearDatosResumen()
{
    const auto crear = [this](const char* pNombre, std::initializer_list<std::tuple<const char*, TFieldType, int>> pCampos) {
        auto* cds = new zafiro::data::TClientDataSet(this);
        cds->setObjectName(QString::fromLatin1(pNombre));
        for (const auto& [campo, tipo, largo] : pCampos)
            cds->FieldDefs().Add(QString::fromLatin1(campo), tipo, largo);
        return cds;
    };
    CdsRptResumen = crear("CdsRptResumen", {{"TXT_RESU", TFieldType::ftString, 255},
                                            {"VAL_RESU", TFieldType::ftString, 80},
                                            {"FRA_RESU", TFieldType::ftFloat, 0}});
    CdsRptLotes = crear("CdsRptLotes", {{"TXT_LOTE", TFieldType::ftMemo, 0}});
    CdsRptPendientes = crear("CdsRptPendientes", {{"COD_EMPL", TFieldType::ftFloat, 0},
                                                  {"NOM_EMPL", TFieldType::ftString, 81},
                                                  {"NRO_CONT", TFieldType::ftString, 12},
                                                  {"FEC_SIST", TFieldType::ftDate, 0},
                                                  {"HOR_ENTR", TFieldType::ftDateTime, 0},
                                                  {"HOR_SALI", TFieldType::ftDateTime, 0},
                                                  {"TXT_FECH", TFieldType::ftString, 10},
                                                  {"TXT_ENTR", TFieldType::ftString, 5},
                                                  {"TXT_SALI", TFieldType::ftString, 5},
                                                  {"CAU_PEND", TFieldType::ftMemo, 0}});
}

void TDtmGnLibre::LlenarResumen(int32_t pInSessionID, zafiro::suite::SClientDataSet& pQryGnEmpre)
{
    for (zafiro::data::TClientDataSet* cds : {CdsRptResumen, CdsRptLotes, CdsRptPendientes}) {
        if (!cds->Active())
            cds->CreateDataSet();
        cds->EmptyDataSet();
    }

    // The pending marks that the server's log rows name, in the log's order.
    std::vector<TPendiente> pendientes;
    TDateTime finLog = 0;
    if (QryGnDloge->Active()) {
        for (QryGnDloge->First(); !QryGnDloge->Eof(); QryGnDloge->Next()) {
            // The run writes its period's end on every row; the latest of them stands for it.
            if (const zafiro::data::TField& f = QryGnDloge->FieldByName(QStringLiteral("FEC_PROC")); !f.IsNull())
                finLog = std::max(finLog.Val, f.AsDateTime().Val);
            const QString texto = zafiro::core::Trim(QryGnDloge->FieldByName(QStringLiteral("TXT_ERRO")).AsString());
            TPendiente p;
            QRegularExpressionMatch m = PatronMarca().match(texto);
            if (m.hasMatch()) {
                p.InRmtCtrr = m.captured(3).toInt();
                const QDate dia = QDate::fromString(m.captured(4), QStringLiteral("dd/MM/yyyy"));
                p.DtFecha = dia.isValid() ? zafiro::core::EncodeDate(uint16_t(dia.year()), uint16_t(dia.month()), uint16_t(dia.day())) : TDateTime(0);
                p.StCausa = m.captured(5);
            } else if ((m = PatronEmpleado().match(texto)).hasMatch()) {
                p.StCausa = m.captured(3);
            } else {
                continue;
            }
            p.DoCodEmpl = m.captured(1).toDouble();
            p.StNroCont = m.captured(2).trimmed();
            pendientes.push_back(std::move(p));
        }
    }
    const int16_t empresa = gSmCodigoEmpresa;
    std::map<int, TDatosMarca> marcas;
    std::map<double, QString> nombres;
    QString falloNombres;
    if (!pendientes.empty()) {
        try {
            LeerMarcas(pQryGnEmpre, empresa, pendientes, marcas, nombres);
        } catch (const std::exception& e) {
            // The list is still worth printing without names.
            falloNombres = QString::fromUtf8(e.what());
        }
    }

    // The run's facts.
    const TDateTime fin = gDtRptFecFina != 0 ? gDtRptFecFina : finLog;
    QString periodo = gDtRptFecInic != 0 && fin != 0 ? QStringLiteral("del %1 al %2").arg(Fecha(gDtRptFecInic), Fecha(fin))
                      : fin != 0                     ? QStringLiteral("hasta el %1").arg(Fecha(fin))
                                                     : QStringLiteral("no indicado");
    QString nombreEmpresa;
    if (pQryGnEmpre.Active() && !pQryGnEmpre.IsEmpty())
        nombreEmpresa = zafiro::core::Trim(pQryGnEmpre.FieldByName(QStringLiteral("NOM_EMPR")).AsString());
    Agregar(*CdsRptResumen, QStringLiteral("Periodo"), periodo);
    Agregar(*CdsRptResumen, QStringLiteral("Empresa"),
            nombreEmpresa.isEmpty() ? QString::number(empresa) : QStringLiteral("%1 - %2").arg(empresa).arg(nombreEmpresa));
    Agregar(*CdsRptResumen, QStringLiteral("Usuario"), zafiro::core::Trim(gStCodUsua));
    Agregar(*CdsRptResumen, QStringLiteral("Corrida"), QStringLiteral("sesión %1").arg(pInSessionID));

    // The reconciliation, the pending marks by cause with their bars.
    const std::map<QString, qint64> c = LeerConciliacion(gStRptConciliacion);
    const auto valor = [&c](const char* pClave) {
        const auto it = c.find(QString::fromLatin1(pClave));
        return it == c.end() ? qint64(0) : it->second;
    };
    if (c.empty()) {
        Agregar(*CdsRptResumen, QStringLiteral("Conciliación"), QStringLiteral("el servidor no dejó la de esta corrida"));
    } else {
        qint64 pendientesTotal = 0, mayor = 0;
        for (const TClaveConciliacion& k : kCausas) {
            pendientesTotal += valor(k.Clave);
            mayor = std::max(mayor, valor(k.Clave));
        }
        Agregar(*CdsRptResumen, QStringLiteral("Marcaciones listadas"), QString::number(valor("L")));
        Agregar(*CdsRptResumen, QStringLiteral("Marcaciones liquidadas"), QString::number(valor("S")));
        Agregar(*CdsRptResumen, QStringLiteral("Marcaciones pendientes"), QString::number(pendientesTotal));
        for (const TClaveConciliacion& k : kCausas)
            Agregar(*CdsRptResumen, QStringLiteral("    %1").arg(QString::fromUtf8(k.Nombre)), QString::number(valor(k.Clave)),
                    mayor > 0 ? double(valor(k.Clave)) / double(mayor) : 0);
        for (const TClaveConciliacion& k : kHoras)
            Agregar(*CdsRptResumen, QStringLiteral("Horas %1").arg(QString::fromUtf8(k.Nombre)),
                    QString::number(double(valor(k.Clave)) / 3600000.0, 'f', 2));
    }
    if (!falloNombres.isEmpty())
        Agregar(*CdsRptResumen, QStringLiteral("Nombres de los empleados"), QStringLiteral("no se pudieron leer: %1").arg(falloNombres));

    // Every batch's sentence, whole: each message of the run holds one line per batch.
    for (const QString& mensaje : gSlRptMensajes)
        for (const QString& linea : mensaje.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts))
            if (!linea.trimmed().isEmpty()) {
                CdsRptLotes->Append();
                CdsRptLotes->FieldByName(QStringLiteral("TXT_LOTE")).SetAsString(FraseDelLote(linea));
                CdsRptLotes->Post();
            }

    for (const TPendiente& p : pendientes) {
        const auto it = marcas.find(p.InRmtCtrr);
        CdsRptPendientes->Append();
        const auto campo = [this](const char* pNombre) -> zafiro::data::TField& {
            return CdsRptPendientes->FieldByName(QString::fromLatin1(pNombre));
        };
        campo("COD_EMPL").SetAsFloat(p.DoCodEmpl);
        campo("NRO_CONT").SetAsString(p.StNroCont);
        campo("CAU_PEND").SetAsString(p.StCausa);
        if (p.DtFecha != 0) {
            campo("FEC_SIST").SetAsDateTime(p.DtFecha);
            campo("TXT_FECH").SetAsString(Fecha(p.DtFecha));
        }
        if (const auto nombre = nombres.find(p.DoCodEmpl); nombre != nombres.end())
            campo("NOM_EMPL").SetAsString(nombre->second);
        if (it != marcas.end()) {
            campo("NOM_EMPL").SetAsString(it->second.StNombre);
            if (it->second.BoEntrada) {
                campo("HOR_ENTR").SetAsDateTime(it->second.DtEntrada);
                campo("TXT_ENTR").SetAsString(zafiro::core::FormatDateTime(QStringLiteral("hh:nn"), it->second.DtEntrada));
            }
            if (it->second.BoSalida) {
                campo("HOR_SALI").SetAsDateTime(it->second.DtSalida);
                campo("TXT_SALI").SetAsString(zafiro::core::FormatDateTime(QStringLiteral("hh:nn"), it->second.DtSalida));
            }
        }
        CdsRptPendientes->Post();
    }
}
