#pragma once
// Internals of the demo seeding: a generator that gives the same sequence on every
// platform, the fixed lists the demo draws from, the logo picture and a multi-row insert.
#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zafiro::server::semilla {

// The audit user of every row the demo writes; it is also how demo data is recognised.
inline constexpr const char* kStUsuarioSemilla = "SEMILLA";
inline constexpr const char* kStProgramaDemo = "ZNmCtpli";
inline constexpr int16_t kSmPaisDemo = 170;

// splitmix64: small, fast and fully specified, unlike the standard distributions.
class TAleatorio {
public:
    explicit TAleatorio(quint64 pInSemilla) : FEstado(pInSemilla) {}
    quint64 Siguiente();
    int Entero(int pInDesde, int pInHasta); // both included
    double Real();                          // [0, 1)
    bool Probabilidad(double pDoProbabilidad) { return Real() < pDoProbabilidad; }
    template <class T> const T& Elegir(std::span<const T> pLista) { return pLista[size_t(Entero(0, int(pLista.size()) - 1))]; }

private:
    quint64 FEstado;
};

struct TEmpresaDemo {
    const char* Nombre;
    const char* Iniciales;
    double Nit;
};

struct TTurnoDemo {
    int16_t Codigo;
    const char* Nombre;
    int InicioMin; // minutes after midnight
    int FinMin;    // before the start: the next day
    double Horas;  // ordinary hours
    int16_t Grupo; // the work group that usually works it
    const char* NombreGrupo;
    int Peso;      // share of the contracts on this shift
    bool Corrido;  // works every day, Sundays included
};

struct TCentroCostoDemo {
    int16_t Codigo;
    const char* Nombre;
    bool Administrativo;
};

struct TPaisDemo {
    int16_t Codigo;
    const char* Nombre;
    const char* Abreviatura;
    int Indicativo;
    int16_t Moneda;
};

// One row of gn_divip: a department has municipality 0, a municipality locality 0.
struct TDivisionDemo {
    int16_t Dpto;
    int16_t Mpio;
    int16_t Loca;
    const char* Nombre;
};

std::span<const TEmpresaDemo> EmpresasDemo();
std::span<const TTurnoDemo> TurnosDemo();
std::span<const TCentroCostoDemo> CentrosCostoDemo();
std::span<const TPaisDemo> PaisesDemo();
std::span<const TDivisionDemo> DivisionesDemo(); // of kSmPaisDemo
// The country's holidays that fall on the same date every year: month, day, name.
struct TFestivoDemo {
    int Mes;
    int Dia;
    const char* Nombre;
};
std::span<const TFestivoDemo> FestivosFijosDemo();
std::span<const char* const> NombresHombre();
std::span<const char* const> NombresMujer();
std::span<const char* const> Apellidos();

// The name and initials of demo company pInNumero (from 1); past the list, numbered ones.
QString NombreEmpresa(int pInNumero);
QString InicialesEmpresa(int pInNumero);
double NitEmpresa(int pInNumero);

// A PNG picture (RGB, 200 × 125) for the company's report header; each company gets
// its own colours. Needs no display and no image library.
QByteArray LogoPng(int pInEmpresa);

// Inserts rows into one table, flushing as each statement fills: multi-row prepared
// statements on SQLite; on PostgreSQL one array per column, unnested by the server.
// Values are always bound (on PostgreSQL inside a quoted array literal), never spliced
// into the statement; the table and column names are the caller's constants.
class TInsercion {
public:
    // pStFinal is appended to each statement (for example "ON CONFLICT DO NOTHING").
    TInsercion(QSqlDatabase& pDb, const QString& pStTabla, const QStringList& pSlColumnas,
               const QString& pStFinal = QString());
    ~TInsercion();
    TInsercion(const TInsercion&) = delete;
    TInsercion& operator=(const TInsercion&) = delete;

    // One row: exactly as many values as columns. Throws core::EDatabaseError.
    void Agregar(std::initializer_list<QVariant> pValores);
    // Writes the rows still held. Must be called before the transaction commits.
    void Terminar();
    int Filas() const { return FInFilas; }

private:
    QSqlQuery& Sentencia(int pInFilas);
    void Escribir(int pInFilas);

    QSqlDatabase& FDb;
    QString FStTabla;
    QStringList FSlColumnas;
    QString FStFinal;
    QStringList FSlTiposArreglo; // PostgreSQL array types, one per column; empty: VALUES rows
    int FInPorSentencia = 1;
    std::vector<QVariant> FValores;
    int FInPendientes = 0;
    int FInFilas = 0;
    std::unique_ptr<QSqlQuery> FQryLlena;
    std::unique_ptr<QSqlQuery> FQryResto;
    int FInFilasResto = 0;
};

} // namespace zafiro::server::semilla
