#pragma once
// The options of zafiro-host. Each option is one entry of a table (name, value or
// switch, help text), so a new mode adds its entries there and reads them back by name.
// "--name value" and "--name=value" are both taken; "-h" is "--help".
#include <QHash>
#include <QString>
#include <QStringList>

struct TOpcionHost {
    const char* Nombre;    // without the leading "--"
    const char* Valor;     // placeholder of its value in the help; nullptr for a switch
    const char* Ayuda;
    const char* Omision;   // value when not given (nullptr: empty)
};

// Every option, in the order the help lists them.
const std::vector<TOpcionHost>& OpcionesHost();

class TOpcionesHost {
public:
    // core::Exception naming the option for an unknown option, a missing value, a value
    // given to a switch, or an argument that is not an option.
    static TOpcionesHost Parsear(const QStringList& pArgs);
    static QString Ayuda();

    // The value given, else the option's default.
    QString Valor(const char* pNombre) const;
    bool Activa(const char* pNombre) const; // switches (and values given)

private:
    QHash<QString, QString> FValores;
};
