#pragma once
// The module's four long-lived objects: created by the load in this order, each owned by
// the application object and held in its module-wide reference, and released by the
// unload in the order lookup dialog, library data module, main form (closed first),
// module data module. Before them the unload stops a run in progress and releases the
// process-state tracker.
//
// Creation stops at the first failure, which is rethrown; what was created before stays
// referenced and is released by a later LiberarObjetosModulo. The creators are
// replaceable (tests inject a failure or note the order); the real ones are the default.
// Thread: user-interface thread.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class TDtmGnLibre;

struct TCreadoresModulo {
    std::function<std::unique_ptr<QObject>()> DtmNmCtpli;
    std::function<std::unique_ptr<QObject>()> DtmGnLibre;
    std::function<std::unique_ptr<QObject>()> FrmNmCtpli;
    std::function<std::unique_ptr<QObject>()> Captura;
};

// The creators in force (the module's own until a test changes them).
TCreadoresModulo& CreadoresModulo();
TCreadoresModulo CreadoresReales();

void CrearObjetosModulo();
void LiberarObjetosModulo();

// The module-wide references (null while the object does not exist).
struct TObjetosModulo {
    QPointer<QObject> DtmNmCtpli;
    QPointer<QObject> DtmGnLibre;
    QPointer<QObject> FrmNmCtpli;
    QPointer<QObject> Captura;
};
const TObjetosModulo& ObjetosModulo();

// The library data module of the module (null while not loaded).
extern TDtmGnLibre* DtmGnLibre;
