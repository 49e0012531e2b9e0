#include "process/UNmCtpli_Desenlace.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

namespace {

const QString kNombre = QStringLiteral("GbConciliacion");

QGroupBox* Caja(QWidget* pTab, bool pBoCrear)
{
    auto* caja = pTab->findChild<QGroupBox*>(kNombre);
    auto* rejilla = qobject_cast<QGridLayout*>(pTab->layout());
    if (caja || !pBoCrear || !rejilla)
        return caja;
    caja = new QGroupBox(QStringLiteral(" Resultado de la preliquidación "), pTab);
    caja->setObjectName(kNombre);
    new QGridLayout(caja);
    // Below whatever the tab holds, across its columns.
    rejilla->addWidget(caja, rejilla->rowCount(), 0, 1, std::max(1, rejilla->columnCount()));
    return caja;
}

} // namespace

void MostrarDesenlace(QWidget* pTbsGrdProgreso, const QStringList& pSlLineas)
{
    QGroupBox* caja = pTbsGrdProgreso ? Caja(pTbsGrdProgreso, true) : nullptr;
    if (!caja)
        return;
    auto* filas = static_cast<QGridLayout*>(caja->layout());
    while (QLayoutItem* item = filas->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int fila = 0;
    for (const QString& linea : pSlLineas) {
        const bool detalle = linea.startsWith(QLatin1Char(' '));
        const qsizetype dosPuntos = linea.indexOf(QStringLiteral(": "));
        const QString nombre = (dosPuntos < 0 ? linea : linea.left(dosPuntos)).trimmed();
        auto* etiqueta = new QLabel(detalle ? QStringLiteral("      ") + nombre : nombre, caja);
        filas->addWidget(etiqueta, fila, 0);
        if (dosPuntos >= 0) {
            auto* valor = new QLabel(linea.mid(dosPuntos + 2).trimmed(), caja);
            valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!detalle) {
                QFont negrita = valor->font();
                negrita.setBold(true);
                valor->setFont(negrita);
            }
            filas->addWidget(valor, fila, 1);
        }
        ++fila;
    }
    // Each figure beside its name, not across the whole tab.
    filas->setColumnMinimumWidth(1, 220);
    filas->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    filas->setColumnStretch(2, 1);
    caja->setVisible(!pSlLineas.isEmpty());
}

void OcultarDesenlace(QWidget* pTbsGrdProgreso)
{
    if (QGroupBox* caja = pTbsGrdProgreso ? Caja(pTbsGrdProgreso, false) : nullptr)
        caja->setVisible(false);
}
