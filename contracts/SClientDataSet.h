#pragma once
// The suite's client dataset on a remote provider.
//
// Open (with ProviderName set) calls the application server's provider method
// (remote::kGetRecordsMethod) over RemoteServer with the provider name, CommandText, the
// parameters in order as [name, field-type code, direction code, value] arrays and the
// company, and loads the data packet it returns; the dataset then behaves as any client
// dataset (Locate, Filter, fields, editing in memory). Output parameters take the values
// the server left in them. Without ProviderName it opens on a loaded packet as
// TClientDataSet does.
//
// Company: Company when it is not 0, else what the company provider says (the
// application's current company once the suite installs it), else 0, which lets the
// server use the session's own company.
//
// Command text: setting it rebuilds Params from the :NAME parameters of the text (as the
// platform's statement parser finds them: not in quotes or comments), in order of first
// appearance; a parameter whose name was already there keeps its type, direction and
// value. A text that does not parse (an unclosed quote) leaves no parameters; opening it
// then fails on the server with its own message.
//
// Persistent fields: the fields the form declares (name, type, size, display label,
// flags). When an open creates a field of that name it takes the declared label,
// required flag and provider flags; the query-by-example dialog offers them while the
// dataset has never been opened.
//
// Errors: core::EDatabaseError when the provider cannot be asked (no connection); the
// server's failures arrive as remote::ERemoteError with its message unchanged; an invalid
// packet is core::EDatabaseError. Any failure leaves the dataset closed.
// Thread: the dataset and its connection belong to one thread.
#include "SDCOMConnection.h"

#include "platform/data/ClientDataSet.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

namespace zafiro::suite {

struct TCampoPersistente {
    QString StNombre;
    data::TFieldType Tipo = data::TFieldType::ftString;
    int InTamano = 0;
    QString StTitulo{}; // empty: the field name is shown
    bool BoRequerido = false;
    data::TProviderFlags Flags = data::TProviderFlag::pfInUpdate | data::TProviderFlag::pfInWhere;
};

class SClientDataSet : public data::TClientDataSet {
    Q_OBJECT
public:
    using TCompanyProvider = int16_t (*)();

    explicit SClientDataSet(QObject* pOwner = nullptr);
    ~SClientDataSet() override;

    // Not owned; forgotten when the connection is destroyed.
    SDCOMConnection* RemoteServer() const { return FRemoteServer.data(); }
    void SetRemoteServer(SDCOMConnection* pConnection) { FRemoteServer = pConnection; }
    const QString& ProviderName() const { return FStProviderName; }
    void SetProviderName(const QString& pStName) { FStProviderName = pStName; }
    const QString& CommandText() const { return FStCommandText; }
    void SetCommandText(const QString& pStText);

    std::vector<TCampoPersistente>& CamposPersistentes() { return FCampos; }
    const std::vector<TCampoPersistente>& CamposPersistentes() const { return FCampos; }

    int16_t Company() const { return FSmCompany; }
    void SetCompany(int16_t pSmCompany) { FSmCompany = pSmCompany; }
    // The suite's audit-fields switch; carried for the suite's forms (default false).
    bool SAuditFields() const { return FBoAuditFields; }
    void SetSAuditFields(bool pBoValue) { FBoAuditFields = pBoValue; }

    // The company that the next open sends.
    int16_t EffectiveCompany() const;
    // Process-wide source of the current company for datasets whose Company is 0;
    // nullptr removes it. Called on the dataset's thread at each open.
    static void SetCompanyProvider(TCompanyProvider pProvider);

protected:
    void InternalOpen() override;
    void FieldsCreated(const std::vector<data::TField*>& pNewFields) override;

private:
    QPointer<SDCOMConnection> FRemoteServer;
    QString FStProviderName;
    QString FStCommandText;
    std::vector<TCampoPersistente> FCampos;
    int16_t FSmCompany = 0;
    bool FBoAuditFields = false;
};

} // namespace zafiro::suite
