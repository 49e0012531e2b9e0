/*
 * Builds a row of four buttons and keeps their enabled state in step with the dataset behind a
 * data source. Clicks and program calls both move the cursor through BtnClick. Habilitado decides
 * for one button, and ActualizarBotones applies that to the row after construction, a change of
 * source, a source event or a move.
 */
#include "ZNavegador.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectHandler.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace zafiro::suite {

namespace {

struct TBotonDef {
    const char* Nombre;
    const char* Pista;
    QStyle::StandardPixmap Icono;
};

// The order must be that of TNavigateBtn, because the constructor and ActualizarBotones cast the
// index to it: entry 2 is nbNext. FBotones uses the same index.
const std::array<TBotonDef, 4> kBotones = {{
    {"nbFirst", "Primer registro", QStyle::SP_MediaSkipBackward},
    {"nbPrior", "Registro anterior", QStyle::SP_MediaSeekBackward},
    {"nbNext", "Registro siguiente", QStyle::SP_MediaSeekForward},
    {"nbLast", "Último registro", QStyle::SP_MediaSkipForward},
}};

} // namespace

TZNavegador::TZNavegador(QWidget* pParent) : QWidget(pParent)
{
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    for (size_t i = 0; i < kBotones.size(); ++i) {
        auto* boton = new QToolButton(this);
        boton->setObjectName(QString::fromLatin1(kBotones[i].Nombre));
        boton->setToolTip(QString::fromUtf8(kBotones[i].Pista));
        boton->setIcon(style()->standardIcon(kBotones[i].Icono));
        boton->setMinimumSize(25, 25);
        fila->addWidget(boton);
        FBotones[i] = boton;
        // Captured by value, so each button keeps its own action after the loop ends.
        const auto accion = TNavigateBtn(i);
        ui::ConnectHandler(boton, &QToolButton::clicked, this, [this, accion] { BtnClick(accion); });
    }
    fila->addStretch();
    // No source is set yet, so the buttons start disabled.
    ActualizarBotones();
}

TZNavegador::~TZNavegador() = default;

void TZNavegador::SetDataSource(data::TDataSource* pSource)
{
    // Without this the former source would go on refreshing the buttons, and setting the same
    // source twice would connect it twice. On the first call the handle is empty and nothing
    // happens.
    QObject::disconnect(FEventos);
    FDataSource = pSource;
    if (pSource)
        FEventos = ui::ConnectHandler(pSource, &data::TDataSource::DataEventSent, this,
                                      &TZNavegador::ActualizarBotones);
    ActualizarBotones();
}

void TZNavegador::BtnClick(TNavigateBtn pBoton)
{
    data::TDataSet* conjunto = FDataSource ? FDataSource->DataSet() : nullptr;
    // Looser than Habilitado: a disabled source or an empty dataset does not stop the move here.
    if (!conjunto || !conjunto->Active())
        return;
    switch (pBoton) {
    case TNavigateBtn::nbFirst: conjunto->First(); break;
    case TNavigateBtn::nbPrior: conjunto->Prior(); break;
    case TNavigateBtn::nbNext: conjunto->Next(); break;
    case TNavigateBtn::nbLast: conjunto->Last(); break;
    }
    // A move within the same record sends no event, yet Bof or Eof may have changed.
    ActualizarBotones();
}

bool TZNavegador::Habilitado(TNavigateBtn pBoton) const
{
    // A disabled source counts as having no dataset. With Bof true and Eof false, first and prior
    // are off while next and last are on.
    const data::TDataSet* conjunto = FDataSource && FDataSource->Enabled() ? FDataSource->DataSet() : nullptr;
    if (!conjunto || !conjunto->Active() || conjunto->IsEmpty())
        return false;
    if (pBoton == TNavigateBtn::nbFirst || pBoton == TNavigateBtn::nbPrior)
        return !conjunto->Bof();
    return !conjunto->Eof();
}

void TZNavegador::ActualizarBotones()
{
    for (size_t i = 0; i < FBotones.size(); ++i)
        FBotones[i]->setEnabled(Habilitado(TNavigateBtn(i)));
}

} // namespace zafiro::suite
