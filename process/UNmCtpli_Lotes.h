#pragma once
// The run's batches, as pure functions: how many and how large, the condition that
// selects a batch's employees, the batch statement and the batch array sent to Procesar.
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The most batches (and worker threads) a run may have.
inline constexpr int kMaxLotes = 20;

// Planned number of batches and their size for pInFilas list rows and at most
// pSmMaxHilos threads (1 to 20): about ten rows per batch, never more batches than
// threads. 25 rows with 20 threads: 3 batches of 9; 30: 3 of 10; 9: 1 of 9.
struct TPlanLotes {
    int16_t SmLotes = 1;
    int32_t InTamano = 0;
};
TPlanLotes PlanDeLotes(int32_t pInFilas, int16_t pSmMaxHilos);

// The employee code as plain decimal text, whatever the workstation's separators
// (101, 71234567, 12.5).
QString TextoCodigoEmpleado(double pDoCodEmpl);
// The contract number as an SQL string literal: in single quotes, inner quotes doubled.
QString LiteralSql(const QString& pStTexto);

// Appends the term of one employee and contract to an open condition ("(" first, then
// terms joined by " or "); CerrarCondicion adds the final parenthesis.
void AgregarACondicion(QString& pStCondicion, double pDoCodEmpl, const QString& pStNroCont);
// The same for every contract of one employee: one contract as above, several as
// "A.NRO_CONT IN ('1', '2')" (pSlContratos not empty).
void AgregarACondicion(QString& pStCondicion, double pDoCodEmpl, const QStringList& pSlContratos);
void CerrarCondicion(QString& pStCondicion);

// The list's statement, trimmed and cut before its first ORDER BY (any case), then
// "AND " + the closed condition + "ORDER BY A.COD_EMPL".
QString SentenciaDelLote(const QString& pStSentenciaLista, const QString& pStCondicion);

// The session and the server of the worker threads' logins, as they stood when the run
// began: the threads read only this copy, never the session globals.
struct TSesionCorrida {
    QString StAliasCnx, StCodiUsua, StPassUsua, StTipoUsuario, StCodiEmpr, StNombProg, StDirIP, StProtocolo;
    QString StParSrv, StServerGUID, StServerName, StServerGUIDNet, StServerNameNet, StPublicKeyToken;
};

// What every batch of a run shares, copied from the session and the data module when the
// run begins.
struct TDatosCorrida {
    int32_t InSessionID = 0;
    zafiro::core::TDateTime DtFecInic, DtFecFina, DtFecPago;
    bool BoActCalendario = false;
    bool BoValFecFina = true;
    QString StNombProg;
    bool BoVerErrores = true;
    bool BoSimular = false; // a dry run: nothing the batches settle is kept
    TSesionCorrida Sesion;
};

// The eleven elements of the batch array: statement (text), session (32-bit), the three
// dates (date), calendar and validation flags (Boolean), program (text), batch number
// (16-bit), show-errors flag (Boolean), employees (double).
zafiro::core::Variant ArregloDelLote(const QString& pStSentencia, const TDatosCorrida& pDatos, int16_t pSmLote,
                                     double pDoCantidad);
