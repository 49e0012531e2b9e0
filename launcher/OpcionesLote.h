#pragma once
// The options of a batch job, checked before anything connects: a job refused here
// changes nothing and says which option is wrong and what it expects.
#include <QString>

class TOpcionesHost;

struct TOpcionesLote {
    QString StDesde, StHasta, StPago; // as the workstation writes dates; empty: the form's own
    bool BoFiltroGrupo = false;
    int InHilos = 0;                  // 0: the program's own maximum
    QString StSalida;                 // folder of the error report (exists and is writable)
    bool BoMedir = false;
    bool BoSimular = false;           // a dry run: everything settled is rolled back
    bool BoVentana = false;           // show the windows all the same
};

// core::Exception naming the option, for: a date that is empty or not a date in the
// workstation's short format (31/02/2024, 2024-03-01), an end before the start, a payment
// date before the start (dates left out are the form's, the current month), a thread
// count that is not 1 to 20, an output folder that cannot be created or written.
// The output folder is created here.
TOpcionesLote LeerOpcionesLote(const TOpcionesHost& pOpciones);

// core::Exception when --company is given and is not a company code (1 to 32767).
void RevisarEmpresa(const TOpcionesHost& pOpciones);

// The workstation's short date format as a clerk reads it ("dd/mm/aaaa").
QString FormatoFechaLegible();
