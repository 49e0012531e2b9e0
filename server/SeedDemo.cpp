// The demo data: what is generated and the order in which it is written.
#include "server/SeedDemo.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "server/LiquidacionHoras.h"
#include "server/Passwords.h"
#include "server/Schema.h"
#include "server/SeedDemo_p.h"
#include "server/ServerDb.h"

#include <QSqlError>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zafiro::server {

using namespace semilla;

namespace {

// Shares of the marks that are not plainly pending, each present at least once.
constexpr double kPropSinSalida = 0.010;
constexpr double kPropSinEntrada = 0.003;
constexpr double kPropIgnoradas = 0.010;
constexpr double kPropNoValidadas = 0.005;
constexpr double kPropLiquidadas = 0.030;
// Unlike the shares above, this one is taken of the employees: with 300 of them, 30 get a second
// contract.
constexpr double kPropDosContratos = 0.10;
// Contracts without a work group are taken among the second contracts, so that every
// employee keeps an assignment and the work-group filter of the window stays usable.
constexpr double kPropSinGrupo = 0.30;

// The order matters: EscribirUsuarios gives the code at index 0 access to every company and the
// one at index 1 access to company 1 alone. The codes must stay in capitals, because Verificar
// compares them with UPPER(COD_USUA).
const QStringList kUsuariosDemo{QStringLiteral("DEMO"), QStringLiteral("OPERADOR")};

// Each mark has exactly one kind, drawn before any row is written. The kind decides which time is
// NULL, the flags of the mark and whether a result row goes with it.
enum class TTipoMarca : quint8 { Pendiente, SinSalida, SinEntrada, Ignorada, NoValidada, Liquidada };

// One contract as planned in memory. Planear fills it completely; EscribirEmpleados and
// EscribirMarcas only read it, so the rows of both agree on number, badge, centre and dates.
struct TContratoDemo {
    QString StNroCont;
    QString StCarnet;
    int16_t SmCcos = 0;
    // Points at an element of TurnosDemo() and is not owned here. The writing methods dereference
    // it without a check, so a contract must have its shift before it enters the plan.
    const TTurnoDemo* Turno = nullptr;
    // Set in the last step of Planear; EscribirEmpleados then writes no NM_EMPGT row for the
    // contract.
    bool BoSinGrupo = false;
    int InPrimerDia = 0; // indices into the employee's working days, [first, end)
    int InFinDia = 0;
    QDate DtIngreso;
    QDate DtRetiro;      // invalid while it runs
};

// An employee has one or two contracts, in order of date. The shift of the first one decides the
// working days that the day indices of both refer to.
struct TEmpleadoDemo {
    int16_t SmEmpresa = 0;
    double DoCodigo = 0;
    QString StApellidos;
    QString StNombres;
    QString StCodInte;
    std::vector<TContratoDemo> Contratos;
};

// 'yyyy-MM-dd HH:mm:ss.zzz', the stored form of date-times on both backends.
QString TextoFecha(const QDate& pDia, int pInSegundos)
{
    char b[64];
    // Seconds beyond a day roll the date forward: 108000 seconds from 1 May is 30 hours, stored as
    // 2 May 06:00:00. The count must not be negative, because / and % truncate toward zero and
    // would give negative clock fields.
    const QDate d = pDia.addDays(pInSegundos / 86400);
    const int s = pInSegundos % 86400;
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.000", d.year(), d.month(), d.day(), s / 3600, s / 60 % 60, s % 60);
    return QString::fromLatin1(b);
}

// Milliseconds counted from 30 December 1899, the same day zero as the holiday set in
// EscribirMarcas; the two must agree or CalcularHoras would look up the wrong days. 1 May 2024 is
// day 45413. Seconds past midnight of the next day are simply added.
int64_t Milisegundos(const QDate& pDia, int pInSegundos)
{
    return QDate(1899, 12, 30).daysTo(pDia) * MsPorDia + int64_t(pInSegundos) * 1000;
}

// A share as a whole count, rounded, but at least 1 when there is anything to share. With 0.003,
// 6600 marks give 19.8 and so 20, while 22 marks give 0.066, which rounds to 0 and is raised to 1.
int Cantidad(double pDoProporcion, int pInTotal)
{
    return pInTotal <= 0 ? 0 : std::max(1, int(std::lround(pDoProporcion * pInTotal)));
}

// Picks pInCuantos distinct indices below pInTotal (partial Fisher–Yates).
std::vector<int> Elegidos(TAleatorio& pRnd, int pInTotal, int pInCuantos)
{
    // The pool holds every index once, which is why the result has no duplicates.
    std::vector<int> todos(size_t(std::max(0, pInTotal)));
    for (int i = 0; i < pInTotal; ++i)
        todos[size_t(i)] = i;
    // Asking for more than there are returns all of them instead of reading past the pool.
    pInCuantos = std::min(pInCuantos, pInTotal);
    // Position i is exchanged with one at or after it, so earlier picks are never touched again.
    // For 2 out of 5, the first pick comes from positions 0 to 4 and the second from 1 to 4; the
    // rest of the pool need not be shuffled.
    for (int i = 0; i < pInCuantos; ++i)
        std::swap(todos[size_t(i)], todos[size_t(pRnd.Entero(i, pInTotal - 1))]);
    todos.resize(size_t(pInCuantos));
    return todos;
}

// The working days of an employee: office and day shifts Monday to Friday first, then
// Saturdays, then Sundays; a shift that runs every day takes the month in order.
std::vector<QDate> DiasTrabajo(const QDate& pPrimero, int pInDias, bool pBoCorrido)
{
    std::vector<QDate> dias;
    const int total = pPrimero.daysInMonth();
    // The count is not capped here. ValidateSeedOptions has already limited it to the length of
    // the month, so these dates stay inside it.
    if (pBoCorrido) {
        for (int d = 0; d < pInDias; ++d)
            dias.push_back(pPrimero.addDays(d));
        return dias;
    }
    // Group 0 stands for Monday to Friday; 6 and 7 are Saturday and Sunday as QDate::dayOfWeek
    // numbers them. May 2024 has 23 weekdays and 4 Saturdays: 22 days use weekdays only, and 25
    // days use all 23 plus the first two Saturdays.
    for (const int grupo : {0, 6, 7}) {
        for (int d = 0; d < total && int(dias.size()) < pInDias; ++d) {
            const QDate dia = pPrimero.addDays(d);
            const int semana = dia.dayOfWeek();
            // dayOfWeek runs from 1 to 7, so the second test cannot match while the group is 0.
            if ((grupo == 0 && semana <= 5) || semana == grupo)
                dias.push_back(dia);
        }
    }
    // The groups were appended one after another, so Saturdays may follow the last weekday.
    // Planear cuts this list by index into two contracts, which gives proper date ranges only when
    // it is in calendar order.
    std::sort(dias.begin(), dias.end());
    return dias;
}

// Weighted draw: each shift owns as many values of r as its weight. With weights 3 and 1, r is 0
// to 3; 0, 1 and 2 take the first shift, and 3 becomes 0 after the subtraction and takes the
// second.
const TTurnoDemo* ElegirTurno(TAleatorio& pRnd)
{
    int total = 0;
    for (const TTurnoDemo& t : TurnosDemo())
        total += t.Peso;
    int r = pRnd.Entero(0, total - 1);
    for (const TTurnoDemo& t : TurnosDemo()) {
        if (r < t.Peso)
            return &t;
        r -= t.Peso;
    }
    // r starts below the sum of the weights, so the loop normally returns first; this line gives
    // the function a result on every path.
    return &TurnosDemo().front();
}

// Shift code 4 is matched with administrative centres and every other code with the remaining
// ones. CentrosCostoDemo() must hold at least one centre of each sort, because the draw below
// indexes the filtered list without testing for an empty one.
int16_t ElegirCentro(TAleatorio& pRnd, const TTurnoDemo* pTurno)
{
    const bool oficina = pTurno->Codigo == 4;
    std::vector<int16_t> posibles;
    for (const TCentroCostoDemo& c : CentrosCostoDemo())
        if (c.Administrativo == oficina)
            posibles.push_back(c.Codigo);
    return posibles[size_t(pRnd.Entero(0, int(posibles.size()) - 1))];
}

QString Nombres(TAleatorio& pRnd)
{
    // One list serves both given names, so a first and a second name always come from the same
    // one.
    const auto lista = pRnd.Probabilidad(0.5) ? NombresMujer() : NombresHombre();
    QString nombre = QString::fromUtf8(pRnd.Elegir(lista));
    if (pRnd.Probabilidad(0.35)) {
        const QString segundo = QString::fromUtf8(pRnd.Elegir(lista));
        // Drawing the same name twice leaves a single name, so slightly fewer than 35% of the
        // employees end up with two.
        if (segundo != nombre)
            nombre += QLatin1Char(' ') + segundo;
    }
    return nombre;
}

// Carries out one seeding run: check, plan in memory, then write table by table. The summary
// counters only grow and the plan is only appended to, so an object serves a single call of
// Sembrar. It opens no transaction; SeedDemo wraps the call in one.
class TSembrador {
public:
    TSembrador(QSqlDatabase& pDb, const TSeedOptions& pOpciones);
    TSeedSummary Sembrar();

private:
    void Verificar();
    void BorrarDemo();
    qint64 Contar(const QString& pStSql, const QVariantList& pValores = {});
    void Planear();
    void EscribirReferencias();
    void EscribirEmpresas();
    void EscribirUsuarios();
    void EscribirEmpleados();
    void EscribirMarcas();
    // These three columns close most of the column lists below. The matching rows must end with
    // FStUsuario, FVaAhora and the state "A" in this same order, since values are paired with
    // columns by position.
    QStringList Auditoria() const
    {
        return {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA")};
    }

    // Connection and options are held by reference, so both must outlive the object.
    QSqlDatabase& FDb;
    const TSeedOptions& FOpciones;
    // The single generator behind the plan and the marks. An added, removed or moved draw changes
    // everything generated after it, and so the rows that a given seed produces.
    TAleatorio FRnd;
    QDate FDtPrimero;
    // Written to ACT_USUA, this is the mark by which Verificar and BorrarDemo tell demo companies
    // and users from others. Changing its value would make earlier demo data look like someone
    // else's.
    const QString FStUsuario = QString::fromLatin1(kStUsuarioSemilla);
    // Read once in the constructor, so all rows of a run carry the same audit time.
    QVariant FVaAhora;
    // Filled by Planear, then read by EscribirEmpleados and EscribirMarcas. The order of its
    // elements fixes the numbering of the marks.
    std::vector<TEmpleadoDemo> FEmpleados;
    TSeedSummary FResumen;
};

TSembrador::TSembrador(QSqlDatabase& pDb, const TSeedOptions& pOpciones)
    : FDb(pDb), FOpciones(pOpciones), FRnd(pOpciones.InSemilla)
{
    const QDate mes = pOpciones.DtMes.isValid() ? pOpciones.DtMes : QDate::currentDate();
    // Any day of the month is accepted and reduced to the first, from which all the dates of the
    // marks are counted.
    FDtPrimero = QDate(mes.year(), mes.month(), 1);
    FVaAhora = DateValue(pDb, core::Now());
}

qint64 TSembrador::Contar(const QString& pStSql, const QVariantList& pValores)
{
    QSqlQuery q(FDb);
    if (!q.prepare(pStSql))
        throw core::EDatabaseError(q.lastError().text());
    for (int i = 0; i < pValores.size(); ++i)
        q.bindValue(i, pValores[i]);
    Exec(q);
    std::vector<core::Variant> fila;
    return dac::ReadFirstRow(q, fila) ? fila[0].ToInt64() : 0;
}

// Decides whether the database may be seeded, before anything is planned. The only change it can
// make is the removal of an earlier demo, and that is reached only after the test for foreign
// companies has passed.
void TSembrador::Verificar()
{
    const qint64 demo = Contar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE ACT_USUA = ?"), {FStUsuario});
    const qint64 todas = Contar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"));
    // With 3 companies of which 2 carry the demo user, the message reports 1. This refusal applies
    // even when replacement was requested.
    if (todas > demo)
        throw core::Exception(QStringLiteral("La base de datos tiene empresas que no son de demostración (%1); "
                                             "la demostración solo se siembra en una base de datos sin datos propios.")
                                  .arg(todas - demo));
    if (demo > 0) {
        if (!FOpciones.BoReemplazar)
            throw core::Exception(QStringLiteral("La base de datos ya tiene datos de demostración (empresas: %1). "
                                                 "Use --replace para reemplazarlos.")
                                      .arg(demo));
        // Must come before the table checks below, which expect empty tables and would otherwise
        // count the old demo's own employees, contracts and marks.
        BorrarDemo();
    }
    // Rows left under companies that have no company row are someone's data too.
    for (const QString& tabla : {QStringLiteral("BI_EMPLE"), QStringLiteral("NM_CONTR"), QStringLiteral("NM_CTRRE")}) {
        if (Contar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)) > 0)
            throw core::Exception(QStringLiteral("La tabla %1 ya tiene datos que no son de demostración; "
                                                 "la demostración solo se siembra en una base de datos sin datos propios.")
                                      .arg(tabla));
    }
    // Demo users of an earlier run have been deleted by now when replacing, so a match here is
    // refused. The comparison ignores the case of the stored code: "Demo" also blocks "DEMO".
    for (const QString& usuario : kUsuariosDemo) {
        if (Contar(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"), {usuario}) > 0)
            throw core::Exception(QStringLiteral("El usuario %1 ya existe y no es de demostración.").arg(usuario));
    }
}

// Deletes by company rather than by the author of each row, so rows that users added to a demo
// company go as well. Tables without a company column are left alone, except for the two user
// tables handled at the end.
void TSembrador::BorrarDemo()
{
    QSqlQuery q(FDb);
    // Every table with a company column, the company master last; the names come from
    // our own schema.
    for (const TTableInfo& t : SuiteTables()) {
        // GN_EMPRE has to wait: each delete below finds the demo companies through it, and without
        // those rows would match nothing.
        if (!t.HasCompany || t.Name.compare(QStringLiteral("GN_EMPRE"), Qt::CaseInsensitive) == 0)
            continue;
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR IN (SELECT COD_EMPR FROM GN_EMPRE WHERE ACT_USUA = ?)").arg(t.Name));
        q.bindValue(0, FStUsuario);
        Exec(q);
    }
    // The order is needed here too: the access rows are found through GN_USUAR, so they go before
    // the users themselves.
    for (const QString& sql : {QStringLiteral("DELETE FROM GN_USEMP WHERE COD_USUA IN (SELECT COD_USUA FROM GN_USUAR WHERE ACT_USUA = ?)"),
                               QStringLiteral("DELETE FROM GN_USUAR WHERE ACT_USUA = ?"),
                               QStringLiteral("DELETE FROM GN_EMPRE WHERE ACT_USUA = ?")}) {
        q.prepare(sql);
        q.bindValue(0, FStUsuario);
        Exec(q);
    }
}

// Draws employees and contracts into FEmpleados without touching the database. Contracts are split
// by index into the list of working days, and the ones without a work group are chosen last, once
// all contracts are known.
void TSembrador::Planear()
{
    const int empresas = FOpciones.InEmpresas;
    const int dias = FOpciones.InDias;
    // Running numbers per company, with company 1 at index 0.
    std::vector<int> contratosEmpresa(size_t(empresas), 0);
    std::vector<int> carnetsEmpresa(size_t(empresas), 0);
    std::vector<int> internosEmpresa(size_t(empresas), 0);
    // Hiring year plus a five-digit number that runs on through all years of the company: its
    // third contract, starting in 2019, is 2019-00003. Each call uses up a number, so call it once
    // per contract.
    const auto nuevoContrato = [&](int16_t pSmEmpresa, const QDate& pIngreso) {
        return QStringLiteral("%1-%2").arg(pIngreso.year()).arg(++contratosEmpresa[size_t(pSmEmpresa - 1)], 5, 10, QLatin1Char('0'));
    };
    // Badge numbers start at 1001 in every company, padded to seven digits: the first is 0001001.
    // The same badge number can therefore occur in two companies.
    const auto nuevoCarnet = [&](int16_t pSmEmpresa) {
        return QStringLiteral("%1").arg(1000 + ++carnetsEmpresa[size_t(pSmEmpresa - 1)], 7, 10, QLatin1Char('0'));
    };

    const int n = FOpciones.InEmpleados;
    std::vector<bool> dosContratos(size_t(n), false);
    // A split needs at least one working day on each side, so with a single day nobody changes
    // contract.
    if (dias >= 2) {
        for (const int i : Elegidos(FRnd, n, Cantidad(kPropDosContratos, n)))
            dosContratos[size_t(i)] = true;
    }
    // Shifts the whole series of identification numbers, so that another seed also gives other
    // numbers.
    const quint64 desplazamiento = FRnd.Siguiente() % 1000000;
    FEmpleados.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TEmpleadoDemo e;
        // Employees are dealt out in turn: with 2 companies, indices 0, 1, 2 go to companies 1, 2,
        // 1. Company sizes differ by one at most.
        e.SmEmpresa = int16_t(i % empresas + 1);
        // Identification numbers of eight digits; the multiplier is coprime with the
        // range, so no two employees share one.
        e.DoCodigo = double(10000000 + (quint64(i) * 7919u + desplazamiento) % 89000000u);
        e.StApellidos = QString::fromUtf8(FRnd.Elegir(Apellidos())) + QLatin1Char(' ') + QString::fromUtf8(FRnd.Elegir(Apellidos()));
        e.StNombres = Nombres(FRnd);
        e.StCodInte = QStringLiteral("E%1").arg(++internosEmpresa[size_t(e.SmEmpresa - 1)], 5, 10, QLatin1Char('0'));

        TContratoDemo c;
        c.Turno = ElegirTurno(FRnd);
        c.SmCcos = ElegirCentro(FRnd, c.Turno);
        // The year is at least one before that of the marks, so the hiring date always precedes
        // them. Days stop at 28 to be valid in every month, February included.
        c.DtIngreso = QDate(FDtPrimero.year() - FRnd.Entero(1, 12), FRnd.Entero(1, 12), FRnd.Entero(1, 28));
        c.StNroCont = nuevoContrato(e.SmEmpresa, c.DtIngreso);
        c.StCarnet = nuevoCarnet(e.SmEmpresa);
        c.InPrimerDia = 0;
        c.InFinDia = dias;
        e.Contratos.push_back(c);
        if (dosContratos[size_t(i)]) {
            // A change of contract within the month: the first ends where the second starts.
            const std::vector<QDate> trabajo = DiasTrabajo(FDtPrimero, dias, c.Turno->Corrido);
            TContratoDemo& primero = e.Contratos.front();
            // Leaves each contract at least one day. With 22 days and a cut at 10, the first
            // contract covers indices 0 to 9 and retires on the date at index 9; the second covers
            // 10 to 21.
            primero.InFinDia = FRnd.Entero(1, dias - 1);
            primero.DtRetiro = trabajo[size_t(primero.InFinDia - 1)];
            // Copied after the first contract got its end, so the values specific to the second
            // must all be set again below. The shift is deliberately the same: EscribirMarcas
            // takes the working days of both from the first contract.
            TContratoDemo segundo = primero;
            segundo.InPrimerDia = primero.InFinDia;
            segundo.InFinDia = dias;
            // The next calendar day, which need not be a working day: a first contract ending on a
            // Friday may be followed by one starting on Saturday.
            segundo.DtIngreso = primero.DtRetiro.addDays(1);
            segundo.DtRetiro = QDate();
            segundo.StNroCont = nuevoContrato(e.SmEmpresa, segundo.DtIngreso);
            // In the other cases the employee keeps the old badge, so one badge number may belong
            // to two successive contracts.
            if (FRnd.Probabilidad(0.6))
                segundo.StCarnet = nuevoCarnet(e.SmEmpresa);
            if (FRnd.Probabilidad(0.5))
                segundo.SmCcos = ElegirCentro(FRnd, segundo.Turno);
            // The vector may reallocate here, so the reference primero must not be used after this
            // line.
            e.Contratos.push_back(segundo);
            ++FResumen.InEmpleadosDosContratos;
        }
        FResumen.InContratos += int(e.Contratos.size());
        FEmpleados.push_back(std::move(e));
    }

    // Pointers into the plan; they hold because neither FEmpleados nor any contract list grows
    // from here on.
    std::vector<TContratoDemo*> candidatos;
    for (TEmpleadoDemo& e : FEmpleados)
        if (e.Contratos.size() > 1)
            candidatos.push_back(&e.Contratos.back());
    // Happens when the marks cover a single day. The first contracts are used then, and the
    // employees chosen have no work group at all.
    if (candidatos.empty()) {
        for (TEmpleadoDemo& e : FEmpleados)
            candidatos.push_back(&e.Contratos.front());
    }
    // With 30 second contracts, 9 are left without a group; at least one always is.
    for (const int i : Elegidos(FRnd, int(candidatos.size()), Cantidad(kPropSinGrupo, int(candidatos.size()))))
        candidatos[size_t(i)]->BoSinGrupo = true;
}

void TSembrador::EscribirReferencias()
{
    // These tables are not tied to a company and may already be filled. Existing rows are kept as
    // they are, and seeding again does not fail on duplicates.
    const QString sinConflicto = QStringLiteral("ON CONFLICT DO NOTHING");
    {
        TInsercion ins(FDb, QStringLiteral("gn_paise"),
                       {QStringLiteral("cod_pais"), QStringLiteral("nom_pais"), QStringLiteral("abr_pais"), QStringLiteral("ind_pais"),
                        QStringLiteral("cod_mone"), QStringLiteral("act_usua"), QStringLiteral("act_hora"), QStringLiteral("act_esta")},
                       sinConflicto);
        for (const TPaisDemo& p : PaisesDemo())
            ins.Agregar({int(p.Codigo), QString::fromUtf8(p.Nombre), QString::fromUtf8(p.Abreviatura), p.Indicativo, int(p.Moneda),
                         FStUsuario, FVaAhora, QStringLiteral("A")});
        ins.Terminar();
    }
    {
        TInsercion ins(FDb, QStringLiteral("gn_divip"),
                       {QStringLiteral("cod_pais"), QStringLiteral("cod_dpto"), QStringLiteral("cod_mpio"), QStringLiteral("cod_loca"),
                        QStringLiteral("nom_mpio"), QStringLiteral("act_usua"), QStringLiteral("act_hora"), QStringLiteral("act_esta")},
                       sinConflicto);
        for (const TDivisionDemo& d : DivisionesDemo())
            ins.Agregar({int(kSmPaisDemo), int(d.Dpto), int(d.Mpio), int(d.Loca), QString::fromUtf8(d.Nombre), FStUsuario, FVaAhora,
                         QStringLiteral("A")});
        ins.Terminar();
    }
    {
        TInsercion ins(FDb, QStringLiteral("GN_PROGR"),
                       QStringList{QStringLiteral("COD_PROG"), QStringLiteral("NOM_PROG"), QStringLiteral("TIP_DOCU")} + Auditoria(),
                       sinConflicto);
        // TIP_DOCU is how many worker threads the window may start.
        ins.Agregar({QString::fromLatin1(kStProgramaDemo), QStringLiteral("Preliquidación de Tiempos"), 4, FStUsuario, FVaAhora,
                     QStringLiteral("A")});
        ins.Terminar();
    }
    // Counted in the table rather than from the insertions, so the figures include countries and
    // divisions that were there before.
    FResumen.InPaises = int(Contar(QStringLiteral("SELECT COUNT(*) FROM gn_paise")));
    FResumen.InDivisiones = int(Contar(QStringLiteral("SELECT COUNT(*) FROM gn_divip")));
}

// Gives every company the same shifts, work groups, cost centres and holidays; only the company's
// own row differs. Five insertions are open side by side and filled in one pass over the
// companies.
void TSembrador::EscribirEmpresas()
{
    TInsercion empresas(FDb, QStringLiteral("GN_EMPRE"),
                        QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("INI_EMPR"), QStringLiteral("NOM_EMPR"),
                                    QStringLiteral("BMP_REPO"), QStringLiteral("NIT_EMPR"), QStringLiteral("PAI_EMPR")}
                            + Auditoria());
    TInsercion turnos(FDb, QStringLiteral("NM_TURNO"),
                      QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_TURN"), QStringLiteral("NOM_TURN"),
                                  QStringLiteral("HOR_INIC"), QStringLiteral("HOR_FINA"), QStringLiteral("NUM_HORA")}
                          + Auditoria());
    TInsercion grupos(FDb, QStringLiteral("NM_GRUTR"),
                      QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_GRUT"), QStringLiteral("NOM_GRUT"),
                                  QStringLiteral("COD_TURN")}
                          + Auditoria());
    TInsercion centros(FDb, QStringLiteral("GN_CCOST"),
                       QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_CCOS"), QStringLiteral("NOM_CCOS")} + Auditoria());
    const QString a = QStringLiteral("A");
    TInsercion festivos(FDb, QStringLiteral("GN_FESTI"),
                        QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("FEC_FEST"), QStringLiteral("NOM_FEST")} + Auditoria());
    for (int e = 1; e <= FOpciones.InEmpresas; ++e) {
        // A night shift of the month's last day may reach into the next year.
        for (const int anio : {FDtPrimero.year(), FDtPrimero.year() + 1})
            for (const TFestivoDemo& f : FestivosFijosDemo())
                festivos.Agregar({e, TextoFecha(QDate(anio, f.Mes, f.Dia), 0), QString::fromUtf8(f.Nombre), FStUsuario, FVaAhora, a});
        empresas.Agregar({e, InicialesEmpresa(e), NombreEmpresa(e), LogoPng(e), NitEmpresa(e), int(kSmPaisDemo), FStUsuario, FVaAhora, a});
        for (const TTurnoDemo& t : TurnosDemo()) {
            // Start and end are minutes since midnight. An end smaller than the start means that
            // the shift finishes on the next day, as EscribirMarcas assumes.
            turnos.Agregar({e, int(t.Codigo), QString::fromUtf8(t.Nombre), t.InicioMin, t.FinMin, t.Horas, FStUsuario, FVaAhora, a});
            // Each shift brings its own work group, so an employee's group follows from the shift
            // of the contract.
            grupos.Agregar({e, int(t.Grupo), QString::fromUtf8(t.NombreGrupo), int(t.Codigo), FStUsuario, FVaAhora, a});
        }
        for (const TCentroCostoDemo& c : CentrosCostoDemo())
            centros.Agregar({e, int(c.Codigo), QString::fromUtf8(c.Nombre), FStUsuario, FVaAhora, a});
    }
    empresas.Terminar();
    turnos.Terminar();
    grupos.Terminar();
    centros.Terminar();
    festivos.Terminar();
    FResumen.InFestivos = festivos.Filas();
    FResumen.InEmpresas = FOpciones.InEmpresas;
}

void TSembrador::EscribirUsuarios()
{
    // Both users get the same password. It goes into the summary as plain text, because the tables
    // receive only its hash and the caller could not show a generated one otherwise.
    FResumen.BoClaveGenerada = FOpciones.StClave.isEmpty();
    FResumen.StClave = FResumen.BoClaveGenerada ? RandomPassword() : FOpciones.StClave;
    TInsercion usuarios(FDb, QStringLiteral("GN_USUAR"),
                        QStringList{QStringLiteral("COD_USUA"), QStringLiteral("NOM_USUA"), QStringLiteral("PAS_HASH"),
                                    QStringLiteral("TIP_USUA"), QStringLiteral("IND_AUDI"), QStringLiteral("IND_ACTI")}
                            + Auditoria());
    // This list has no audit columns, which is why BorrarDemo finds these rows through the user
    // codes.
    TInsercion accesos(FDb, QStringLiteral("GN_USEMP"), {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR")});
    const QString a = QStringLiteral("A");
    // The administrator with auditing sees every company; the operator only the first.
    usuarios.Agregar({kUsuariosDemo[0], QStringLiteral("Usuario de demostración"), HashPassword(FResumen.StClave), QStringLiteral("A"),
                      QStringLiteral("S"), QStringLiteral("S"), FStUsuario, FVaAhora, a});
    usuarios.Agregar({kUsuariosDemo[1], QStringLiteral("Operador de nómina"), HashPassword(FResumen.StClave), QStringLiteral("O"),
                      QStringLiteral("N"), QStringLiteral("S"), FStUsuario, FVaAhora, a});
    for (int e = 1; e <= FOpciones.InEmpresas; ++e)
        accesos.Agregar({kUsuariosDemo[0], e});
    accesos.Agregar({kUsuariosDemo[1], 1});
    usuarios.Terminar();
    accesos.Terminar();
    FResumen.SlUsuarios = kUsuariosDemo;
}

// Writes the plan as it stands and draws nothing, so the generator reaches EscribirMarcas in the
// state Planear left it.
void TSembrador::EscribirEmpleados()
{
    TInsercion empleados(FDb, QStringLiteral("BI_EMPLE"),
                         QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("APE_EMPL"),
                                     QStringLiteral("NOM_EMPL"), QStringLiteral("COD_INTE")}
                             + Auditoria());
    TInsercion contratos(FDb, QStringLiteral("NM_CONTR"),
                         QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                     QStringLiteral("FEC_INGR"), QStringLiteral("FEC_RETI"), QStringLiteral("NUM_CARN"),
                                     QStringLiteral("COD_CCOS"), QStringLiteral("COD_TURN"), QStringLiteral("IND_ACTI")}
                             + Auditoria());
    TInsercion asignaciones(FDb, QStringLiteral("NM_EMPGT"),
                            QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                        QStringLiteral("COD_GRUT")}
                                + Auditoria());
    const QString a = QStringLiteral("A");
    for (const TEmpleadoDemo& e : FEmpleados) {
        empleados.Agregar({int(e.SmEmpresa), e.DoCodigo, e.StApellidos, e.StNombres, e.StCodInte, FStUsuario, FVaAhora, a});
        for (const TContratoDemo& c : e.Contratos) {
            // The retirement date and IND_ACTI depend on the same test: a contract still running
            // has a NULL date and "S", while the first of two contracts has its date and "N".
            contratos.Agregar({int(e.SmEmpresa), e.DoCodigo, c.StNroCont, TextoFecha(c.DtIngreso, 0),
                               c.DtRetiro.isValid() ? QVariant(TextoFecha(c.DtRetiro, 0)) : QVariant(), c.StCarnet, int(c.SmCcos),
                               int(c.Turno->Codigo), c.DtRetiro.isValid() ? QStringLiteral("N") : QStringLiteral("S"), FStUsuario, FVaAhora,
                               a});
            if (c.BoSinGrupo)
                ++FResumen.InContratosSinGrupo;
            else
                asignaciones.Agregar({int(e.SmEmpresa), e.DoCodigo, c.StNroCont, int(c.Turno->Grupo), FStUsuario, FVaAhora, a});
        }
    }
    empleados.Terminar();
    contratos.Terminar();
    asignaciones.Terminar();
    FResumen.InEmpleados = int(FEmpleados.size());
}

// Fixes the kind of every mark first, then walks employees, contracts and days in plan order and
// writes one mark per day. Settled marks also get a result row, and the last number used in each
// company is stored at the end.
void TSembrador::EscribirMarcas()
{
    // The contracts of an employee divide the range from 0 to InDias without gaps or overlaps, so
    // the loops below produce exactly this many marks. The limits on the options keep the product
    // within int: 200000 × 31 is 6200000.
    const int total = FOpciones.InEmpleados * FOpciones.InDias;
    std::vector<TTipoMarca> tipos(size_t(total), TTipoMarca::Pendiente);
    {
        // Exact counts scattered over the month, so that even a small demo has each kind.
        size_t siguiente = 0;
        for (const auto& [tipo, proporcion] : {std::pair{TTipoMarca::SinSalida, kPropSinSalida},
                                               std::pair{TTipoMarca::SinEntrada, kPropSinEntrada},
                                               std::pair{TTipoMarca::Ignorada, kPropIgnoradas},
                                               std::pair{TTipoMarca::NoValidada, kPropNoValidadas},
                                               std::pair{TTipoMarca::Liquidada, kPropLiquidadas}}) {
            // Never takes more than is left. With 1 employee and 3 days, the first three kinds get
            // one mark each and the others none; 6600 marks give 66, 20, 66, 33 and 198, leaving
            // 6217 pending.
            const size_t cuantas = std::min(size_t(Cantidad(proporcion, total)), tipos.size() - siguiente);
            std::fill_n(tipos.begin() + qsizetype(siguiente), cuantas, tipo);
            siguiente += cuantas;
        }
        // The kinds lie in blocks at the front until now; without this shuffle they would all fall
        // on the first employees.
        for (int i = total - 1; i > 0; --i)
            std::swap(tipos[size_t(i)], tipos[size_t(FRnd.Entero(0, i))]);
    }

    TInsercion marcas(FDb, QStringLiteral("NM_CTRRE"),
                      QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("RMT_CTRR"), QStringLiteral("COD_EMPL"),
                                  QStringLiteral("NRO_CONT"), QStringLiteral("NUM_CARN"), QStringLiteral("COD_CCOS"),
                                  QStringLiteral("COD_TURN"), QStringLiteral("FEC_SIST"), QStringLiteral("HOR_ENTR"),
                                  QStringLiteral("HOR_SALI"), QStringLiteral("VAL_IDAD"), QStringLiteral("LIQ_UIDA"),
                                  QStringLiteral("IGN_ORAR")}
                          + Auditoria());
    TInsercion resultados(FDb, QStringLiteral("NM_PRELI"),
                          QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("RMT_CTRR"), QStringLiteral("COD_EMPL"),
                                      QStringLiteral("NRO_CONT"), QStringLiteral("FEC_SIST"), QStringLiteral("FEC_PAGO"),
                                      QStringLiteral("RMT_LOGP"), QStringLiteral("HOR_TRAB"), QStringLiteral("HOR_ORDI"),
                                      QStringLiteral("HOR_EXTR"), QStringLiteral("HOR_NOCT"), QStringLiteral("HOR_DOMI")}
                              + Auditoria());
    // Marks settled before the demo begins belong to a mid-month run, paid on the 15th,
    // under no session (RMT_LOGP 0).
    const QString pagoAnterior = TextoFecha(FDtPrimero.addDays(14), 0);
    const TOpcionesLiquidacion reglas;
    // The same two years of holidays that EscribirEmpresas stores, here as day numbers for
    // CalcularHoras. Keep both in step, or the settled hours would not match the calendar in the
    // database.
    TFestivos diasFestivos;
    for (const int anio : {FDtPrimero.year(), FDtPrimero.year() + 1})
        for (const TFestivoDemo& f : FestivosFijosDemo())
            diasFestivos.insert(QDate(1899, 12, 30).daysTo(QDate(anio, f.Mes, f.Dia)));
    const QString a = QStringLiteral("A"), si = QStringLiteral("S"), no = QStringLiteral("N");
    // Last mark number given out in each company; the first mark of every company is number 1.
    std::vector<int> numeros(size_t(FOpciones.InEmpresas), 0);
    // Position in tipos. It runs on across employees and contracts, unlike the day index d, which
    // starts anew for each employee.
    int m = 0;
    for (const TEmpleadoDemo& e : FEmpleados) {
        // Must be called with the same arguments as in Planear, so that the day indices and the
        // retirement date taken from them mean the same dates.
        const std::vector<QDate> trabajo = DiasTrabajo(FDtPrimero, FOpciones.InDias, e.Contratos.front().Turno->Corrido);
        for (const TContratoDemo& c : e.Contratos) {
            const TTurnoDemo& t = *c.Turno;
            for (int d = c.InPrimerDia; d < c.InFinDia; ++d, ++m) {
                const QDate& dia = trabajo[size_t(d)];
                const TTipoMarca tipo = tipos[size_t(m)];
                const int numero = ++numeros[size_t(e.SmEmpresa - 1)];
                // From 15 minutes early to 10 minutes late, plus odd seconds. A shift starting at
                // minute 360 gives entries from 05:45:00 to 06:10:59.
                const int entrada = (t.InicioMin + FRnd.Entero(-15, 10)) * 60 + FRnd.Entero(0, 59);
                // Still counted from midnight of the starting day. For a shift from 22:00 to
                // 06:00, 360 is less than 1320, so 1440 minutes are added: 1800 minutes, or 108000
                // seconds before the variation, which TextoFecha turns into 06:00 of the next day.
                int salida = (t.FinMin + (t.FinMin < t.InicioMin ? 24 * 60 : 0) + FRnd.Entero(-5, 20)) * 60 + FRnd.Entero(0, 59);
                if (FRnd.Probabilidad(0.12))
                    salida += FRnd.Entero(60, 180) * 60; // overtime
                // Both times are drawn even when one is stored as NULL, so a missing entry or exit
                // does not alter the draws that follow.
                const QVariant vaEntrada = tipo == TTipoMarca::SinEntrada ? QVariant() : QVariant(TextoFecha(dia, entrada));
                const QVariant vaSalida = tipo == TTipoMarca::SinSalida ? QVariant() : QVariant(TextoFecha(dia, salida));
                // Pending marks carry either form of "not ignored".
                const QVariant ignorar = tipo == TTipoMarca::Ignorada ? QVariant(si) : FRnd.Probabilidad(0.5) ? QVariant(no) : QVariant();
                const QString fecha = TextoFecha(dia, 0);
                // VAL_IDAD is "N" only for the kind NoValidada and LIQ_UIDA is "S" only for
                // Liquidada. FEC_SIST is the day the shift starts, also when the exit falls on the
                // next one.
                marcas.Agregar({int(e.SmEmpresa), numero, e.DoCodigo, c.StNroCont, c.StCarnet, int(c.SmCcos), int(t.Codigo), fecha, vaEntrada,
                                vaSalida, tipo == TTipoMarca::NoValidada ? no : si, tipo == TTipoMarca::Liquidada ? si : no, ignorar,
                                FStUsuario, FVaAhora, a});
                switch (tipo) {
                case TTipoMarca::SinEntrada:
                case TTipoMarca::SinSalida:
                    ++FResumen.InMarcasIncompletas;
                    break;
                case TTipoMarca::Ignorada:
                case TTipoMarca::NoValidada:
                    ++FResumen.InMarcasIgnoradas;
                    break;
                case TTipoMarca::Liquidada: {
                    // Settled marks have both times, and the hours come from the very seconds
                    // written to the mark, so that the result row agrees with it.
                    const THorasLiquidadas h =
                        CalcularHoras(Milisegundos(dia, entrada), Milisegundos(dia, salida), t.Horas, reglas, &diasFestivos);
                    // Company and mark number are the same as in the NM_CTRRE row, which ties the
                    // result to its mark.
                    resultados.Agregar({int(e.SmEmpresa), numero, e.DoCodigo, c.StNroCont, fecha, pagoAnterior, 0, h.DoTrabajadas,
                                        h.DoOrdinarias, h.DoExtras, h.DoNocturnas, h.DoDominicales, FStUsuario, FVaAhora, a});
                    ++FResumen.InMarcasLiquidadas;
                    break;
                }
                case TTipoMarca::Pendiente:
                    break;
                }
            }
        }
    }
    marcas.Terminar();
    resultados.Terminar();
    FResumen.InMarcas = marcas.Filas();

    // The counter of mark numbers, so that marks added later continue the sequence.
    TInsercion contadores(FDb, QStringLiteral("GN_CORMT"), {QStringLiteral("COD_EMPR"), QStringLiteral("NOM_TABL"), QStringLiteral("RMT_MAXI")});
    // Every company gets a row, even one without employees: with 1 employee and 2 companies, the
    // second is stored with 0.
    for (int e = 1; e <= FOpciones.InEmpresas; ++e)
        contadores.Agregar({e, QStringLiteral("NM_CTRRE"), numeros[size_t(e - 1)]});
    contadores.Terminar();
}

// The order is binding: the check may delete old rows and so precedes all writing, and the plan
// must exist before employees and marks are written. Any exception leaves the method at once, and
// SeedDemo undoes what was written.
TSeedSummary TSembrador::Sembrar()
{
    FResumen.DtDesde = FDtPrimero;
    // The last day of the whole month, not of the last mark: for May, the first plus 30 days.
    FResumen.DtHasta = FDtPrimero.addDays(FDtPrimero.daysInMonth() - 1);
    Verificar();
    Planear();
    EscribirReferencias();
    EscribirEmpresas();
    EscribirUsuarios();
    EscribirEmpleados();
    EscribirMarcas();
    return FResumen;
}

} // namespace

void ValidateSeedOptions(const TSeedOptions& pOptions)
{
    if (pOptions.InEmpleados < 1 || pOptions.InEmpleados > kMaxEmpleadosDemo)
        throw core::Exception(QStringLiteral("El número de empleados (--employees) debe estar entre 1 y %1; se indicó %2.")
                                  .arg(kMaxEmpleadosDemo)
                                  .arg(pOptions.InEmpleados));
    if (pOptions.InEmpresas < 1 || pOptions.InEmpresas > kMaxEmpresasDemo)
        throw core::Exception(QStringLiteral("El número de empresas (--companies) debe estar entre 1 y %1; se indicó %2.")
                                  .arg(kMaxEmpresasDemo)
                                  .arg(pOptions.InEmpresas));
    // Uses the same fallback to the current month as the constructor of TSembrador, so the limit
    // is that of the month actually seeded. For instance, 30 days are refused for February.
    const QDate mes = pOptions.DtMes.isValid() ? pOptions.DtMes : QDate::currentDate();
    if (pOptions.InDias < 1 || pOptions.InDias > mes.daysInMonth())
        throw core::Exception(QStringLiteral("El número de días (--days) debe estar entre 1 y %1, los días de %2; se indicó %3.")
                                  .arg(mes.daysInMonth())
                                  .arg(mes.toString(QStringLiteral("MM/yyyy")))
                                  .arg(pOptions.InDias));
}

// Options and schema are checked before the transaction begins, so those refusals have nothing to
// undo. Everything after that, including the deletion of an earlier demo, is kept or dropped as a
// whole.
TSeedSummary SeedDemo(QSqlDatabase& pDb, const TSeedOptions& pOptions)
{
    ValidateSeedOptions(pOptions);
    if (!SchemaPresent(pDb))
        throw core::EDatabaseError(QStringLiteral("La base de datos no tiene el esquema completo; ejecute init-db primero."));
    QSqlQuery q(pDb);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so that a second seeder waits
    // instead of failing halfway through.
    Exec(q, IsSqlite(pDb) ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    try {
        TSembrador sembrador(pDb, pOptions);
        TSeedSummary resumen = sembrador.Sembrar();
        // Inside the try block, so that an exception from the commit itself also leads to the
        // rollback.
        Exec(q, QStringLiteral("COMMIT"));
        return resumen;
    } catch (...) {
        QSqlQuery r(pDb);
        // Runs through QSqlQuery::exec, which reports failure by its result and does not throw.
        // The exception that led here therefore reaches the caller even if the rollback fails.
        r.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace zafiro::server
