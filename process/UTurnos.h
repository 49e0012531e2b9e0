#pragma once
// TFrmTurnos: the shift selection dialog. Shifts on the left (ZLCOrigen), shifts to
// settle on the right (ZLCLiqu), four buttons between them; OK (BitBtn1) and Cancel
// (BitBtn2) close it with their result.
//
// Whoever opens it fills the left list (text and code per shift) and, after an OK close,
// reads the codes of the right list: CodigosLiquidar(), in the order in which they
// arrived. Both lists start empty. The rules live in TReglasTurnos.
// Thread: user-interface thread only.
#include "process/UTurnos_Reglas.h"

#include <QDialog>

class QLabel;
class QToolButton;
class QPushButton;

namespace zafiro::suite {
class TZfListCodigo;
}

class TFrmTurnos : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTurnos(QWidget* pParent = nullptr);
    ~TFrmTurnos() override;

    zafiro::suite::TZfListCodigo& ZLCOrigen() const { return *FZLCOrigen; }
    zafiro::suite::TZfListCodigo& ZLCLiqu() const { return *FZLCLiqu; }
    TReglasTurnos& Reglas() { return FReglas; }
    // The codes of the shifts to settle.
    QStringList CodigosLiquidar() const;

private:
    zafiro::suite::TZfListCodigo* FZLCOrigen;
    zafiro::suite::TZfListCodigo* FZLCLiqu;
    TReglasTurnos FReglas;
};
