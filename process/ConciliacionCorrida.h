#pragma once
// The closing reconciliation of a run as the clerk reads it: the text that the server's
// batches leave in the session's progress row ("CONC" and KEY=integer pairs: L listed,
// S settled, SS SL SO SR SI SD EC pending by cause, HT HO HE HN HD hours in milliseconds;
// docs/SERVER.md), read, added up over a dry run's batches, and laid out as the progress
// tab and batch mode show it.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

struct TConciliacionCorrida {
    static constexpr int kCausas = 7;
    static constexpr int kHoras = 5;
    bool BoLeida = false; // false: the text was not a reconciliation
    int64_t InListadas = 0;
    int64_t InLiquidadas = 0;
    std::array<int64_t, kCausas> Pendientes{};
    std::array<int64_t, kHoras> MsHoras{};

    // Unknown keys are skipped; a text that is not a reconciliation leaves BoLeida false.
    static TConciliacionCorrida DeFila(const QString& pStFila);
    void Sumar(const TConciliacionCorrida& pOtra);
    int64_t TotalPendientes() const;
    QString Fila() const;
    // One line per figure, in Spanish (listed, settled, pending and each cause, hours).
    QStringList Lineas() const;
};
