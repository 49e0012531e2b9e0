#pragma once
// The benchmark's figures and their Markdown page.
#include "bench/BenchComparacion.h"
#include "bench/BenchCorrida.h"
#include "bench/BenchDatos.h"
#include "bench/BenchLote.h"

#include <QString>
#include <vector>

namespace zafiro::bench {

inline constexpr double kRazonObjetivo = 3.0;
inline constexpr double kMemoriaObjetivoMb = 200.0;
inline constexpr double kRazonServidoresObjetivo = 0.75; // several servers against one

struct TResultadoMotor {
    bool BoSqlite = true;
    bool BoPorServidor = false; // through Procesar of a zafiro-appserver process
    QString StVersion;
    TSembrado Sembrado;
    TMedicionCorrida Corrida;
    TTotales TotalesCorrida;
    double DoSegundosPiso = 0;
    TTotales TotalesPiso;
    TMedicionLote Lote; // the whole run through zafiro-host, when it ran
    TMedicionLote LoteVentana; // the same with --ventana
    TMedicionCorrida PisoParalelo; // BenchEscala.h
    TTotales TotalesPisoParalelo;
    int InServidores = 1;              // --servidores: the run through that many servers too
    TMedicionCorrida CorridaServidores;
    TTotales TotalesServidores;

    double Razon() const { return DoSegundosPiso > 0 ? Corrida.DoSegundos / DoSegundosPiso : 0; }
    double RazonParalela() const { return PisoParalelo.DoSegundos > 0 ? Corrida.DoSegundos / PisoParalelo.DoSegundos : 0; }
    double PicoMb() const { return double(Corrida.InPicoMemoriaKb) / 1024.0; }
    // A whole run through the host: its rest (wall time less its pauses) against the
    // server-only run.
    double RazonLote(const TMedicionLote& pLote) const { return Corrida.DoSegundos > 0 ? pLote.Resto() / Corrida.DoSegundos : 0; }
    double RazonServidores() const { return Corrida.DoSegundos > 0 ? CorridaServidores.DoSegundos / Corrida.DoSegundos : 0; }
    // Both settled the same marks with the same hours, and every batch answered (and so
    // did the batch run through the host).
    bool Correcto() const;
};

struct TInforme {
    TTamano Tamano;
    int InLotes = 20;
    bool BoCalendario = false;
    std::vector<TResultadoMotor> Motores;

    bool Correcto() const;
};

QString Markdown(const TInforme& pInforme);
// Writes the page, creating its folder. Throws core::EInOutError.
void Escribir(const QString& pStRuta, const QString& pStTexto);

} // namespace zafiro::bench
