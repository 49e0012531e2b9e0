#pragma once
// TZNavegador: the suite's dataset navigator, four buttons that move the dataset of a data
// source to its first, prior, next and last record.
//
// First and prior are enabled iff the dataset is open, not empty and not at its
// beginning (Bof); next and last iff it is open, not empty and not at its end (Eof). The
// buttons follow the data source's events. The buttons are named nbFirst, nbPrior,
// nbNext and nbLast. A dataset error while moving reaches the standard exception display.
// Thread: user-interface thread only.
#include "platform/data/DataSource.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QToolButton;

namespace zafiro::suite {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast };

class TZNavegador : public QWidget {
    Q_OBJECT
public:
    explicit TZNavegador(QWidget* pParent = nullptr);
    ~TZNavegador() override;

    // Not owned; forgotten when destroyed.
    data::TDataSource* DataSource() const { return FDataSource.data(); }
    void SetDataSource(data::TDataSource* pSource);

    // Does what the button does, whether it is enabled or not (as a program may); nothing
    // without an open dataset.
    void BtnClick(TNavigateBtn pBoton);
    // Whether the button may be pressed now, by the rule above.
    bool Habilitado(TNavigateBtn pBoton) const;
    QToolButton* Boton(TNavigateBtn pBoton) const { return FBotones[size_t(pBoton)]; }

private:
    void ActualizarBotones();

    QPointer<data::TDataSource> FDataSource;
    QMetaObject::Connection FEventos;
    std::array<QToolButton*, 4> FBotones{};
};

} // namespace zafiro::suite
