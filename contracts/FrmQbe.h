#pragma once
// The query-by-example dialog: one line per field (title, operator, value) over a
// TQbeCondiciones. "Aceptar" writes the lines back and validates them; a value that does
// not fit stays on screen with the message shown through the dialog service.
// Controls are named "CmbOperador_<FIELD>" and "EdtValor_<FIELD>".
#include "contracts/QbeCondiciones.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLineEdit;

namespace zafiro::suite {

class TFrmQbe : public QDialog {
    Q_OBJECT
public:
    TFrmQbe(TQbeCondiciones& pCondiciones, QWidget* pParent = nullptr);
    ~TFrmQbe() override;

    // Shows the dialog modally on pCondiciones; true when accepted.
    static bool Ejecutar(TQbeCondiciones& pCondiciones, QWidget* pParent);

    // Writes the lines into the conditions and validates them; false (message shown)
    // when a value does not fit. The "Aceptar" button calls it.
    bool Aplicar();
    void Limpiar();

private:
    TQbeCondiciones& FCondiciones;
    std::vector<QComboBox*> FOperadores;
    std::vector<QLineEdit*> FValores;
};

} // namespace zafiro::suite
