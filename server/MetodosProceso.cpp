#include "server/Metodos.h"

#include "platform/core/DateTime.h"
#include "platform/core/Elapsed.h"
#include "platform/core/Exceptions.h"
#include "server/Liquidacion.h"
#include "server/RegistrosHuerfanos.h"
#include "server/ServerDb.h"
#include "server/ServerLog.h"
#include "server/SqlGuard.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <cmath>
#include <malloc.h>
#include <semaphore>

namespace zafiro::server {

namespace {

// A refusal of the batch: the reason travels as result 1, as the contract asks.
class ELoteInvalido : public core::Exception {
public:
    using core::Exception::Exception;
};

// Marked noreturn because it ends by throwing; callers can go on as if the condition they tested
// holds.
[[noreturn]] void Invalido(const QString& pStMotivo)
{
    throw ELoteInvalido(QStringLiteral("Lote no válido: %1").arg(pStMotivo));
}

// The caller evaluates the condition and passes it in, so this only builds the message, with the
// element's index and the type that arrived.
void ExigirTipo(const core::Variant& v, int pInIndice, bool pBoValido, const char* pChQue)
{
    if (!pBoValido)
        Invalido(QStringLiteral("el elemento %1 debe ser %2 (llegó %3).")
                     .arg(pInIndice)
                     .arg(QString::fromUtf8(pChQue), core::Variant::TypeName(v.VarType())));
}

// The batch statement's rows: the employees and contracts, each once, in their order.
std::vector<TEmpleadoLote> Empleados(const core::Variant& pPaquete)
{
    const int colEmpl = ColumnaDelPaquete(pPaquete, QStringLiteral("COD_EMPL"));
    const int colCont = ColumnaDelPaquete(pPaquete, QStringLiteral("NRO_CONT"));
    // A negative index means that the column is missing. It has to be caught here, before the loop
    // uses both indexes on the rows.
    if (colEmpl < 0 || colCont < 0)
        Invalido(QStringLiteral("la sentencia del lote debe devolver las columnas COD_EMPL y NRO_CONT."));
    std::vector<TEmpleadoLote> out;
    QSet<QString> vistos;
    for (const core::Variant& fila : FilasDelPaquete(pPaquete)) {
        // A row without an employee is skipped, but one without a contract is kept with an empty
        // contract text.
        if (fila[colEmpl].IsNull())
            continue;
        TEmpleadoLote e{fila[colEmpl].ToDouble(), fila[colCont].IsNull() ? QString() : fila[colCont].ToString()};
        // Seventeen significant digits tell any two different doubles apart. The separator keeps
        // the two parts from running together: employee 1 with contract 23 and employee 12 with
        // contract 3 would otherwise both give 123.
        const QString clave = QString::number(e.DoCodEmpl, 'g', 17) + QLatin1Char('\x1f') + e.StNroCont;
        if (vistos.contains(clave))
            continue;
        vistos.insert(clave);
        out.push_back(std::move(e));
    }
    return out;
}

// Checks a client statement that may use only :FECINIC and :FECFINA.
void RevisarSentenciaLote(const QString& pStSql)
{
    TSentenciaRevisada r;
    try {
        // A rejection by the general check is rethrown as an invalid batch, so both callers have a
        // single exception type to handle for a bad statement.
        r = RevisarSelectCliente(pStSql);
    } catch (const core::Exception& e) {
        Invalido(e.Message());
    }
    // Only the two dates are supplied when the statement runs, so another parameter would have no
    // value. A statement with neither of them passes.
    for (const QString& p : r.SlParametros)
        if (p != u"FECINIC" && p != u"FECFINA")
            Invalido(QStringLiteral("la sentencia del lote solo admite los parámetros :FECINIC y :FECFINA (tiene :%1).").arg(p));
}

struct TLote {
    QString StSentencia;
    TParametrosLiquidacion Params;
};

// Turns the eleven-element array into typed parameters or throws ELoteInvalido. The types of all
// elements are settled first, because the conversions further down rely on them; ranges and
// ownership come after.
TLote LeerLote(TSesion& pSesion, const core::Variant& pDatos)
{
    if (!pDatos.IsArray())
        Invalido(QStringLiteral("se esperaba un arreglo de 11 elementos."));
    if (pDatos.ArrayLength() != 11)
        Invalido(QStringLiteral("el arreglo debe tener 11 elementos y tiene %1.").arg(pDatos.ArrayLength()));
    const auto& v = pDatos.Elements();
    ExigirTipo(v[0], 0, v[0].IsText() && !v[0].RawText().trimmed().isEmpty(), "la sentencia del lote (texto)");
    ExigirTipo(v[1], 1, v[1].IsOrdinal(), "el número de sesión (entero)");
    for (int i : {2, 3, 4})
        ExigirTipo(v[size_t(i)], i, v[size_t(i)].BaseType() == core::varDate, "una fecha");
    for (int i : {5, 6, 9})
        ExigirTipo(v[size_t(i)], i, v[size_t(i)].BaseType() == core::varBoolean, "un valor lógico");
    ExigirTipo(v[7], 7, v[7].IsText(), "el código de programa (texto)");
    ExigirTipo(v[8], 8, v[8].IsOrdinal(), "el número de lote (entero)");
    // The boolean type is excluded by name, so a logical value cannot stand in for the number of
    // employees.
    ExigirTipo(v[10], 10, v[10].IsNumeric() && v[10].BaseType() != core::varBoolean, "el número de empleados (número)");

    TLote lote;
    lote.StSentencia = v[0].RawText();
    TParametrosLiquidacion& p = lote.Params;
    const int64_t sesion = v[1].ToInt64();
    // The limits are tested on the 64-bit value, so the cast to int32_t cannot turn a large number
    // into a different session.
    if (sesion <= 0 || sesion > INT32_MAX || !pSesion.SesionDelUsuario(int32_t(sesion)))
        Invalido(QStringLiteral("la sesión %1 no pertenece al usuario %2.").arg(sesion).arg(pSesion.Usuario().StCodUsua));
    p.InSessionID = int32_t(sesion);
    p.DtFecInic = v[2].ToDate();
    p.DtFecFina = v[3].ToDate();
    p.DtFecPago = v[4].ToDate();
    // Equal dates pass, so a period of a single day is accepted.
    if (p.DtFecFina < p.DtFecInic)
        Invalido(QStringLiteral("la fecha final es anterior a la inicial."));
    p.BoActCalendario = v[5].RawBool();
    p.BoValFecFina = v[6].RawBool();
    p.StCodProg = v[7].RawText().trimmed();
    // The program must be the one given at login, with letter case ignored. The empty test stands
    // apart because two empty texts would compare as equal.
    if (p.StCodProg.isEmpty() || p.StCodProg.compare(pSesion.Usuario().StCodProg, Qt::CaseInsensitive) != 0)
        Invalido(QStringLiteral("el programa \"%1\" no es el de la sesión (%2).").arg(p.StCodProg, pSesion.Usuario().StCodProg));
    const int64_t numero = v[8].ToInt64();
    if (numero < 1 || numero > 20)
        Invalido(QStringLiteral("el número de lote debe estar entre 1 y 20 (es %1).").arg(numero));
    p.SmLote = int16_t(numero);
    p.BoVerErrores = v[9].RawBool();
    p.DoCantidad = v[10].ToDouble();
    // NaN needs the isfinite test, since a comparison with 0 is false for it.
    if (!std::isfinite(p.DoCantidad) || p.DoCantidad < 0)
        Invalido(QStringLiteral("el número de empleados del lote no es válido."));
    // Company and user come from the session, not from the array, so the client does not choose
    // them per batch.
    p.SmCodEmpr = pSesion.EmpresaActual();
    p.StCodUsua = pSesion.Usuario().StCodUsua;
    RevisarSentenciaLote(lote.StSentencia);
    return lote;
}

} // namespace

namespace {

// A run's batches arrive together, and while its statement is checked, compiled and read
// a batch of a large office needs several MiB (its tokens, its rewritten text, SQLite's
// parse of the pairs' membership, the rows): twenty at once took the server past 100 MiB
// at 50,000 employees, and each thread's malloc arena kept its share for the whole batch.
// On SQLite, where all of that work is this process's, a few large statements are read
// at a time; the file's one writer makes the others wait longer than that anyway. On
// PostgreSQL the read is mostly the database's planning, which must not be queued.
constexpr qsizetype kSentenciaGrande = 16 * 1024; // characters: some 400 employees
std::counting_semaphore<4> gLecturasGrandes(4);

// What the large statement's work freed goes back to the system, from every arena
// (docs/BENCHMARKS-escala.md).
void DevolverMemoria()
{
    malloc_trim(0);
}

// The batch statement's length, before the batch is checked.
qsizetype LargoSentencia(const core::Variant& pDatos)
{
    return pDatos.IsArray() && pDatos.ArrayLength() > 0 && pDatos[0].IsText() ? pDatos[0].RawText().size() : 0;
}

class TLecturaGrande {
public:
    TLecturaGrande(const QSqlDatabase& pDb, qsizetype pInLargo)
        : FBoGrande(pInLargo >= kSentenciaGrande), FBoTurno(FBoGrande && IsSqlite(pDb))
    {
        if (FBoTurno)
            gLecturasGrandes.acquire();
    }
    ~TLecturaGrande()
    {
        if (FBoGrande)
            DevolverMemoria();
        if (FBoTurno)
            gLecturasGrandes.release();
    }
    TLecturaGrande(const TLecturaGrande&) = delete;
    TLecturaGrande& operator=(const TLecturaGrande&) = delete;

private:
    const bool FBoGrande;
    const bool FBoTurno;
};

// The batch's employees from its statement.
std::vector<TEmpleadoLote> LeerEmpleados(TSesion& pSesion, const TLote& pLote)
{
    const TValoresParametros fechas{{QStringLiteral("FECINIC"), core::Variant(pLote.Params.DtFecInic)},
                                    {QStringLiteral("FECFINA"), core::Variant(pLote.Params.DtFecFina)}};
    return Empleados(pSesion.Cliente().Consultar(pLote.StSentencia, fechas, pLote.Params.SmCodEmpr));
}

// What a batch's settlement hands back to Procesar and to the dry run.
struct TRespuestaLote {
    int32_t InResultado = 1;
    QString StMensaje;
    int32_t InEmpleados = 0;
    QString StConciliacion; // the batch's own reconciliation row ("" when it did not settle)
};

TRespuestaLote LiquidarPedido(TSesion& pSesion, const core::Variant& pDatos)
{
    const bool simulada = TSimulacionLiquidacion::Activa();
    TRespuestaLote respuesta;
    try {
        QElapsedTimer reloj;
        reloj.start();
        TLote lote;
        std::vector<TEmpleadoLote> lista;
        {
            // The check and the read in turn with the other large statements (the wait
            // counts as the statement's time in the log).
            const TLecturaGrande turno(pSesion.Db(), LargoSentencia(pDatos));
            lote = LeerLote(pSesion, pDatos);
            lista = LeerEmpleados(pSesion, lote);
        }
        const qint64 msLectura = reloj.elapsed();
        respuesta.InEmpleados = int32_t(lista.size());
        if (!simulada)
            LimpiarRegistrosHuerfanos(pSesion.Db(), lote.Params, pSesion.Ajustes().DoMinutosRegistroHuerfano);
        RegistrarLote(pSesion.Db(), lote.Params);
        const TResultadoLote r = LiquidarLote(pSesion.Db(), lote.Params, lista, pSesion.Ajustes().Liquidacion);
        // The arenas the employees' transactions spread over, for the next run.
        if (lote.StSentencia.size() >= kSentenciaGrande)
            DevolverMemoria();
        respuesta.InResultado = r.InResultado;
        respuesta.StMensaje = r.StMensaje;
        respuesta.StConciliacion = r.Lote.Fila();
        const char* que = simulada ? "dry-run batch" : "batch";
        qCInfo(lcServer).noquote() << "Session" << lote.Params.InSessionID << que << lote.Params.SmLote << ":" << respuesta.InEmpleados
                                   << "employees, result" << respuesta.InResultado;
        // Where the time went (docs/BENCHMARKS-escala.md).
        const TTiemposLote& t = r.Tiempos;
        qCInfo(lcServer).noquote() << "Session" << lote.Params.InSessionID << que << lote.Params.SmLote << "times: statement"
                                   << msLectura << "ms, waiting for the writer" << t.NsEsperaEscritor / 1000000 << "ms,"
                                   << t.InTransacciones << "transactions" << t.NsTransacciones / 1000000 << "ms, of which commits"
                                   << t.NsConfirmaciones / 1000000 << "ms, whole batch" << reloj.elapsed() << "ms";
        // The closing reconciliation, the batch's and the session's so far (docs/SERVER.md).
        qCInfo(lcServer).noquote() << "Session" << lote.Params.InSessionID << que << lote.Params.SmLote
                                   << "reconciliation:" << r.Lote.Fila();
        if (!simulada)
            qCInfo(lcServer).noquote() << "Session" << lote.Params.InSessionID << "reconciliation so far:" << r.Sesion.Fila();
    } catch (const ELoteInvalido& e) {
        respuesta.StMensaje = e.Message();
        qCInfo(lcServer).noquote() << "Session" << pSesion.Usuario().InSessionID << "batch refused";
    } catch (const core::Exception& e) {
        respuesta.StMensaje = QStringLiteral("Error en el lote: %1").arg(e.Message());
        qCWarning(lcServer).noquote() << "Session" << pSesion.Usuario().InSessionID << "batch failed";
    }
    return respuesta;
}

// "SimularService": [1] the batch array of Procesar. The batch is settled with every
// transaction rolled back; [1] out: employees, time, message, the batch's reconciliation.
core::Variant SimularLote(TSesion& pSesion, const core::Variant& pDatos, TArgumentos& pArgs)
{
    if (pDatos.ArrayLength() != 2)
        throw core::Exception(QStringLiteral("SimularService espera 2 elementos (el servicio y el arreglo del lote) y recibió %1.")
                                  .arg(pDatos.ArrayLength()));
    const core::TDateTime inicio = core::Now();
    TRespuestaLote r;
    {
        const TSimulacionLiquidacion simulacion;
        r = LiquidarPedido(pSesion, pDatos[1]);
    }
    pArgs[1] = core::Variant::ArrayOf({core::Variant(r.InEmpleados), core::Variant(core::FormatElapsed(inicio, core::Now())),
                                       core::Variant(r.StMensaje), core::Variant(r.StConciliacion)});
    return core::Variant(r.InResultado);
}

} // namespace

core::Variant Procesar(TSesion& pSesion, TArgumentos& pArgs)
{
    if (const int pausa = pSesion.Ajustes().InPausaProcesarMs; pausa > 0)
        QThread::msleep(ulong(pausa)); // a stalled server, for the tests of the client's watchdog
    const core::TDateTime inicio = core::Now();
    const core::Variant datos = Argumento(pArgs, 0);
    Argumento(pArgs, 1);
    Argumento(pArgs, 2);
    const TRespuestaLote r = LiquidarPedido(pSesion, datos);
    pArgs[1] = core::Variant::ArrayOf({core::Variant(r.InEmpleados), core::Variant(core::FormatElapsed(inicio, core::Now()))});
    pArgs[2] = core::Variant(r.StMensaje);
    return core::Variant(r.InResultado);
}

core::Variant Generic(TSesion& pSesion, TArgumentos& pArgs)
{
    const core::Variant datos = Argumento(pArgs, 0);
    Argumento(pArgs, 1);
    if (!datos.IsArray() || datos.ArrayLength() < 1 || !datos[0].IsText())
        throw core::Exception(QStringLiteral("Generic espera un arreglo cuyo primer elemento es el nombre del servicio."));
    const QString servicio = datos[0].RawText().trimmed();
    if (servicio == u"SimularService")
        return SimularLote(pSesion, datos, pArgs);
    if (servicio != u"ProcesarService")
        throw core::Exception(
            QStringLiteral("Servicio desconocido: \"%1\". El servidor ofrece \"ProcesarService\" y \"SimularService\".").arg(servicio));
    if (datos.ArrayLength() != 7)
        throw core::Exception(QStringLiteral("ProcesarService espera 7 elementos y recibió %1.").arg(datos.ArrayLength()));
    const auto& v = datos.Elements();
    if (!v[1].IsText() || v[1].RawText().trimmed().isEmpty())
        throw core::Exception(QStringLiteral("ProcesarService: el elemento 1 debe ser la sentencia de empleados."));
    for (int i : {2, 3, 4})
        if (v[size_t(i)].BaseType() != core::varDate)
            throw core::Exception(QStringLiteral("ProcesarService: el elemento %1 debe ser una fecha.").arg(i));
    for (int i : {5, 6})
        if (v[size_t(i)].BaseType() != core::varBoolean)
            throw core::Exception(QStringLiteral("ProcesarService: el elemento %1 debe ser un valor lógico.").arg(i));
    if (v[3].ToDate() < v[2].ToDate())
        throw core::Exception(QStringLiteral("ProcesarService: la fecha final es anterior a la inicial."));
    try {
        RevisarSentenciaLote(v[1].RawText());
    } catch (const ELoteInvalido& e) {
        throw core::Exception(QStringLiteral("ProcesarService: %1").arg(e.Message()));
    }
    const TValoresParametros fechas{{QStringLiteral("FECINIC"), v[2]}, {QStringLiteral("FECFINA"), v[3]}};
    const core::Variant paquete = pSesion.Cliente().Consultar(v[1].RawText(), fechas, pSesion.EmpresaActual());
    const int col = ColumnaDelPaquete(paquete, QStringLiteral("COD_EMPL"));
    if (col < 0)
        throw core::Exception(QStringLiteral("ProcesarService: la sentencia debe devolver la columna COD_EMPL."));
    QSet<QString> distintos;
    for (const core::Variant& fila : FilasDelPaquete(paquete))
        if (!fila[col].IsNull())
            distintos.insert(QString::number(fila[col].ToDouble(), 'g', 17));
    pArgs[1] = core::Variant::ArrayOf({core::Variant(int32_t(distintos.size()))});
    return core::Variant();
}

} // namespace zafiro::server
