#pragma once
// TDtmNmCtpli: the module's data module. It holds the client datasets through which the
// module reads suite data from the application server, the settings of the report
// exports of the error report, and the run parameters that the main form's validation
// writes and the run sends to the server.
//
// One instance lives while the module is loaded (created by the load before the main
// form, released by the unload after it; module-wide reference DtmNmCtpli). Every dataset
// starts closed and uses the main form's connection, given by AsignarConexion.
// The data module handles no errors: those of the server while a dataset opens reach
// whoever opened it. Thread: user-interface thread only.
#include "contracts/SClientDataSet.h"
#include "platform/core/DateTime.h"
#include "platform/report/ExportSettings.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace zafiro::suite {
class SDCOMConnection;
}

// The statements of the employee list and the work-group check (sent as they stand).
namespace SentenciasNmCtpli {
QString Diseno();      // design-time text of QryNmCtrre
QString Simple();      // no work-group filter: the work group is the cost centre
QString GrupoTrabajo(); // work group from NM_EMPGT: only contracts with an assignment
QString ChequeoGrupo(); // employees with pending marks and no assignment
} // namespace SentenciasNmCtpli

class TDtmNmCtpli : public QObject {
    Q_OBJECT
public:
    // objectName "DtmNmCtpli"; runs DataModuleCreate.
    explicit TDtmNmCtpli(QObject* pOwner = nullptr);
    ~TDtmNmCtpli() override; // runs DataModuleDestroy

    void DataModuleCreate(QObject* pSender);
    void DataModuleDestroy(QObject* pSender);

    // Every dataset's remote server (not owned).
    void AsignarConexion(zafiro::suite::SDCOMConnection* pConexion);

    // Run parameters (written by the main form's validation; gStrTurnos by the shift dialog).
    bool gBoActCalendario = false;
    bool gBoSeleTurno = false;
    std::unique_ptr<QStringList> gStrTurnos;
    bool gBoVerErrores = false;
    zafiro::core::TDateTime gDtFecPago{0.0};
    zafiro::core::TDateTime gDtFecInic{0.0};
    zafiro::core::TDateTime gDtFecFina{0.0};
    bool gBoValFecFina = false;

    // Datasets, in creation order (owned as children).
    zafiro::suite::SClientDataSet* QryNmCtrre;
    zafiro::suite::SClientDataSet* QryGnEmpre;
    zafiro::suite::SClientDataSet* QrGnProgr;
    zafiro::suite::SClientDataSet* QryTemporal;
    zafiro::suite::SClientDataSet* QryCountGnDloge;

    // The export settings of the error report's preview.
    zafiro::report::TXlsxExportSettings frxXLSXExport1;
    zafiro::report::TTextExportSettings frxSimpleTextExport;
    zafiro::report::TPdfExportSettings frxPDFExport1;
    zafiro::report::TExportSettings ExportSettings() const;
};

// The module-wide reference; set and cleared by the load and the unload.
extern TDtmNmCtpli* DtmNmCtpli;
