/*
 * Edits a set of query conditions in a grid with one row per field. The constructor loads the
 * widgets from the conditions, and Aplicar gathers them into a copy that replaces the original
 * only after it validates. Row i of FOperadores and FValores belongs to field i of Campos(), so
 * the field list must not change while the dialog exists.
 */
#include "contracts/FrmQbe.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/DialogService.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zafiro::suite {

// Only a reference to the conditions is kept, so the caller's object must outlive the dialog.
TFrmQbe::TFrmQbe(TQbeCondiciones& pCondiciones, QWidget* pParent) : QDialog(pParent), FCondiciones(pCondiciones)
{
    setObjectName(QStringLiteral("FrmQbe"));
    setWindowTitle(QStringLiteral("Consulta por Ejemplo"));
    auto* raiz = new QVBoxLayout(this);
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    auto* lienzo = new QWidget(area);
    auto* rejilla = new QGridLayout(lienzo);
    rejilla->addWidget(new QLabel(QStringLiteral("<b>Campo</b>"), lienzo), 0, 0);
    rejilla->addWidget(new QLabel(QStringLiteral("<b>Condición</b>"), lienzo), 0, 1);
    rejilla->addWidget(new QLabel(QStringLiteral("<b>Valor</b>"), lienzo), 0, 2);
    int fila = 1;
    for (const TQbeCampo& c : FCondiciones.Campos()) {
        rejilla->addWidget(new QLabel(c.StTitulo, lienzo), fila, 0);
        auto* operador = new QComboBox(lienzo);
        operador->setObjectName(QStringLiteral("CmbOperador_") + c.StCampo);
        // Only operators that suit the field's type are offered. The enum value is stored as item
        // data, so Aplicar reads it back without depending on the shown text.
        for (TQbeOperador op : TQbeCondiciones::OperadoresDe(c.Tipo))
            operador->addItem(TQbeCondiciones::TextoOperador(op), int(op));
        // An operator that the type does not offer is not found (-1) and falls back to the first
        // entry, Ninguno.
        operador->setCurrentIndex(std::max(0, operador->findData(int(c.Operador))));
        auto* valor = new QLineEdit(c.StValor, lienzo);
        valor->setObjectName(QStringLiteral("EdtValor_") + c.StCampo);
        valor->setMinimumWidth(200);
        rejilla->addWidget(operador, fila, 1);
        rejilla->addWidget(valor, fila, 2);
        FOperadores.push_back(operador);
        FValores.push_back(valor);
        ++fila;
    }
    // The empty row after the last field takes the spare height, so the field rows stay together
    // at the top.
    rejilla->setRowStretch(fila, 1);
    area->setWidget(lienzo);
    raiz->addWidget(area);

    auto* botones = new QDialogButtonBox(this);
    QPushButton* aceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("BtnAceptar"));
    aceptar->setDefault(true);
    QPushButton* limpiar = botones->addButton(QStringLiteral("&Limpiar"), QDialogButtonBox::ResetRole);
    limpiar->setObjectName(QStringLiteral("BtnLimpiar"));
    QPushButton* cancelar = botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("BtnCancelar"));
    raiz->addWidget(botones);
    ui::ConnectHandler(aceptar, &QPushButton::clicked, this, [this] {
        if (Aplicar())
            accept();
    });
    ui::ConnectHandler(limpiar, &QPushButton::clicked, this, &TFrmQbe::Limpiar);
    ui::ConnectHandler(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The height follows the number of rows: 3 fields leave fila at 4 and give 120 + 34 * 4 = 256.
    // From 14 fields on it stops at 600 and the area scrolls.
    resize(560, std::min(120 + 34 * fila, 600));
}

TFrmQbe::~TFrmQbe() = default;

// On acceptance Aplicar has already written pCondiciones; on cancel they are as they were.
bool TFrmQbe::Ejecutar(TQbeCondiciones& pCondiciones, QWidget* pParent)
{
    TFrmQbe dialogo(pCondiciones, pParent);
    return dialogo.exec() == QDialog::Accepted;
}

bool TFrmQbe::Aplicar()
{
    // Working on a copy means that a value rejected by Validar leaves the caller's conditions
    // untouched, including the rows that were valid.
    TQbeCondiciones nuevas = FCondiciones;
    for (size_t i = 0; i < nuevas.Campos().size(); ++i) {
        nuevas.Campos()[i].Operador = TQbeOperador(FOperadores[i]->currentData().toInt());
        nuevas.Campos()[i].StValor = FValores[i]->text();
    }
    try {
        nuevas.Validar();
    } catch (const core::Exception& e) {
        ui::DialogService().MessageBox(e.Message(), windowTitle(), ui::TMsgIcon::Warning, ui::TMsgButtons::Ok);
        return false;
    }
    FCondiciones = std::move(nuevas);
    return true;
}

// Resets the widgets only; the conditions change when the dialog is accepted. Index 0 is Ninguno
// because OperadoresDe lists it first.
void TFrmQbe::Limpiar()
{
    for (QComboBox* c : FOperadores)
        c->setCurrentIndex(0);
    for (QLineEdit* e : FValores)
        e->clear();
}

} // namespace zafiro::suite
