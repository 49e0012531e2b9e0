#pragma once
// A list of shown texts, each with a code beside it and a selection mark: what the suite's
// code list and code combo hold. Text and code of an entry are kept together, so the
// texts and the codes of a list always have the same length.
//
// IListaCodigos is what forms' rules work on; TZfListCodigo and TZfCmbCodigo implement it
// on their widgets and TListaCodigos in plain memory (rules driven by tests).
// Positions are 0-based; a position out of range raises core::EListError
// "Índice de lista fuera de los límites (<n>)".
#include <QString>
#include <QStringList>
#include <vector>

namespace zafiro::suite {

class IListaCodigos {
public:
    virtual ~IListaCodigos() = default;

    virtual int Count() const = 0;
    virtual QString Texto(int pInIndice) const = 0;
    virtual QString Codigo(int pInIndice) const = 0;
    virtual bool Seleccionado(int pInIndice) const = 0;
    // A single-selection list (the combo) leaves its other entries unselected.
    virtual void SetSeleccionado(int pInIndice, bool pBoSeleccionado) = 0;
    // Appends an entry at the end, unselected.
    virtual void Agregar(const QString& pStTexto, const QString& pStCodigo) = 0;
    virtual void Borrar(int pInIndice) = 0;
    // Empties the texts and the codes.
    virtual void Limpiar() = 0;

    // The shown texts (the platform's Items) and the codes, in order.
    QStringList Items() const;
    QStringList Codigos() const;
    int SelCount() const;
    // The first selected position, or -1.
    int PrimerSeleccionado() const;
    // Position of the first entry with this code (exact), or -1.
    int IndiceDeCodigo(const QString& pStCodigo) const;

protected:
    // Raises the out-of-range error unless 0 <= pInIndice < Count().
    void ValidarIndice(int pInIndice) const;
};

// The plain implementation: multiple selection, no widget.
class TListaCodigos : public IListaCodigos {
public:
    int Count() const override { return int(FEntradas.size()); }
    QString Texto(int pInIndice) const override;
    QString Codigo(int pInIndice) const override;
    bool Seleccionado(int pInIndice) const override;
    void SetSeleccionado(int pInIndice, bool pBoSeleccionado) override;
    void Agregar(const QString& pStTexto, const QString& pStCodigo) override;
    void Borrar(int pInIndice) override;
    void Limpiar() override { FEntradas.clear(); }

private:
    struct TEntrada {
        QString StTexto;
        QString StCodigo;
        bool BoSeleccionado = false;
    };
    std::vector<TEntrada> FEntradas;
};

} // namespace zafiro::suite
