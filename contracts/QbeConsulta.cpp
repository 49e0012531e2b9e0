#include "contracts/QbeConsulta.h"

#include "contracts/FrmQbe.h"
#include "contracts/SClientDataSet.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

#include <QRegularExpression>

namespace zafiro::suite {

namespace {

TQbeConsulta::TDialogoQbe& DialogoInstalado()
{
    static TQbeConsulta::TDialogoQbe dialogo;
    return dialogo;
}

// Splits at the commas that are outside parentheses and quotes.
QStringList PartirLista(const QString& pStLista)
{
    QStringList partes;
    int nivel = 0;
    bool comilla = false;
    QString actual;
    for (QChar c : pStLista) {
        if (c == u'\'')
            comilla = !comilla;
        if (!comilla && c == u'(')
            ++nivel;
        if (!comilla && c == u')')
            --nivel;
        if (!comilla && nivel == 0 && c == u',') {
            partes << actual;
            actual.clear();
        } else {
            actual += c;
        }
    }
    partes << actual;
    return partes;
}

} // namespace

TQbeConsulta::TQbeConsulta(QObject* pParent) : QObject(pParent) {}

TQbeConsulta::~TQbeConsulta() = default;

void TQbeConsulta::SetDataset(SClientDataSet* pDataSet)
{
    FDataSet = pDataSet;
    FStBase.clear();
    FStUltima.clear();
}

TQbeConsulta::TDialogoQbe TQbeConsulta::DialogoQbe()
{
    if (DialogoInstalado())
        return DialogoInstalado();
    return [](TQbeCondiciones& pCondiciones, QWidget* pPadre) { return TFrmQbe::Ejecutar(pCondiciones, pPadre); };
}

TQbeConsulta::TDialogoQbe TQbeConsulta::SetDialogoQbe(TDialogoQbe pDialogo)
{
    TDialogoQbe anterior = std::move(DialogoInstalado());
    DialogoInstalado() = std::move(pDialogo);
    return anterior;
}

QHash<QString, QString> TQbeConsulta::OrigenesSelect(const QString& pStSql)
{
    QHash<QString, QString> origenes;
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+(DISTINCT\\s+)?"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression from(QStringLiteral("\\sFROM\\s"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch inicio = select.match(pStSql);
    if (!inicio.hasMatch())
        return origenes;
    const QRegularExpressionMatch fin = from.match(pStSql, inicio.capturedEnd());
    if (!fin.hasMatch())
        return origenes;
    static const QRegularExpression alias(QStringLiteral("^(.+)\\s+AS\\s+([A-Za-z_][A-Za-z0-9_]*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression columna(QStringLiteral("^(?:[A-Za-z_][A-Za-z0-9_]*\\.)?([A-Za-z_][A-Za-z0-9_]*)$"));
    for (const QString& crudo : PartirLista(pStSql.mid(inicio.capturedEnd(), fin.capturedStart() - inicio.capturedEnd()))) {
        const QString item = crudo.simplified();
        if (const auto m = alias.match(item); m.hasMatch())
            origenes.insert(m.captured(2).toUpper(), m.captured(1).trimmed());
        else if (const auto c = columna.match(item); c.hasMatch())
            origenes.insert(c.captured(1).toUpper(), item);
    }
    return origenes;
}

QString TQbeConsulta::Base()
{
    if (!FDataSet)
        throw core::Exception(QStringLiteral("El botón de consulta no tiene un conjunto de datos."));
    const QString actual = FDataSet->CommandText();
    if (FStBase.isEmpty() || actual != FStUltima)
        FStBase = actual;
    return FStBase;
}

void TQbeConsulta::ActualizarCampos()
{
    std::vector<TQbeCampo> anteriores = std::move(FCondiciones.Campos());
    std::vector<TQbeCampo> campos;
    const QHash<QString, QString> origenes = FDataSet ? OrigenesSelect(Base()) : QHash<QString, QString>();
    const auto excluido = [this](const QString& pStNombre) {
        return std::any_of(FSlExcluir.begin(), FSlExcluir.end(),
                           [&](const QString& e) { return !core::Trim(e).isEmpty() && core::SameText(core::Trim(e), pStNombre); });
    };
    const auto agregar = [&](const QString& pStNombre, const QString& pStTitulo, data::TFieldType pTipo) {
        if (excluido(pStNombre) || pTipo == data::TFieldType::ftBlob || pTipo == data::TFieldType::ftGraphic
            || pTipo == data::TFieldType::ftBytes || pTipo == data::TFieldType::ftVarBytes)
            return;
        TQbeCampo c;
        c.StCampo = pStNombre;
        c.StTitulo = pStTitulo;
        c.StColumna = origenes.value(pStNombre.toUpper());
        c.Tipo = pTipo;
        for (const TQbeCampo& a : anteriores)
            if (core::SameText(a.StCampo, pStNombre) && a.Tipo == pTipo) {
                c.Operador = a.Operador;
                c.StValor = a.StValor;
            }
        campos.push_back(std::move(c));
    };
    if (FDataSet && FDataSet->Fields().Count() > 0) {
        for (int i = 0; i < FDataSet->Fields().Count(); ++i) {
            const data::TField& f = FDataSet->Fields()[i];
            agregar(f.FieldName(), f.DisplayLabel(), f.DataType());
        }
    } else if (FDataSet) {
        for (const TCampoPersistente& p : FDataSet->CamposPersistentes())
            agregar(p.StNombre, p.StTitulo.isEmpty() ? p.StNombre : p.StTitulo, p.Tipo);
    }
    FCondiciones.SetCampos(std::move(campos));
}

TQbeCondiciones& TQbeConsulta::Condiciones()
{
    ActualizarCampos();
    return FCondiciones;
}

void TQbeConsulta::Inicializar(bool pBoAuditado)
{
    FBoAuditado = pBoAuditado;
    if (FDataSet)
        (void)Base();
    ActualizarCampos();
    FCondiciones.Limpiar();
}

QString TQbeConsulta::SentenciaConCondiciones()
{
    const QString base = Base();
    ActualizarCampos();
    const QString condiciones = FCondiciones.Sentencia();
    // Lines end in CR LF in the module's statements; a lone LF is taken as well.
    QStringList lineas = base.split(QLatin1Char('\n'));
    const auto marca = std::find_if(lineas.begin(), lineas.end(), [](const QString& l) { return l.trimmed() == QStringView(kMarcaQbe); });
    if (marca == lineas.end()) {
        if (!condiciones.isEmpty())
            throw core::Exception(
                QStringLiteral("La sentencia de %1 no tiene la línea %2: no se pueden poner las condiciones.")
                    .arg(FDataSet->Name(), QString::fromUtf16(kMarcaQbe)));
        return base;
    }
    if (!condiciones.isEmpty())
        *marca = QStringLiteral(" AND ") + condiciones + QLatin1Char(' ') + (marca->endsWith(u'\r') ? QStringLiteral("\r") : QString());
    return lineas.join(QLatin1Char('\n'));
}

void TQbeConsulta::Kquery()
{
    const QString sentencia = SentenciaConCondiciones();
    const bool cambio = sentencia != FDataSet->CommandText();
    FDataSet->SetCommandText(sentencia);
    FStUltima = sentencia;
    if (OnSetupParametros)
        OnSetupParametros(this);
    if (FDataSet->Active() && !cambio && !FBoRefrescar)
        return;
    FDataSet->Close();
    FDataSet->Open();
}

bool TQbeConsulta::Preguntar(QWidget* pPadre)
{
    (void)Base(); // no dataset: refused before the dialog opens
    TQbeCondiciones& condiciones = Condiciones();
    TQbeCondiciones copia = condiciones;
    if (!DialogoQbe()(copia, pPadre))
        return false;
    copia.Validar();
    condiciones = std::move(copia);
    Kquery();
    return true;
}

} // namespace zafiro::suite
