#pragma once
// The suite's notes component of a process form: it names the form (Forma) and its title
// (TituloForma) for the suite's notes and help texts. The module only sets both.
#include <QObject>
#include <QString>

namespace zafiro::suite {

class TZNotas : public QObject {
    Q_OBJECT
public:
    explicit TZNotas(QObject* pParent = nullptr) : QObject(pParent) {}

    const QString& TituloForma() const { return FStTituloForma; }
    void SetTituloForma(const QString& pStValor) { FStTituloForma = pStValor; }
    const QString& Forma() const { return FStForma; }
    void SetForma(const QString& pStValor) { FStForma = pStValor; }

private:
    QString FStTituloForma;
    QString FStForma;
};

} // namespace zafiro::suite
