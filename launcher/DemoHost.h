#pragma once
// The demo of zafiro-host: the in-process server on demo.db in the settings folder.
//
// PrepararDemo creates the database with the schema and the demo data when it is
// missing, keeping the demo users' generated password in demo.clave beside it (mode
// 0600, as the other password files), and registers the in-process server on it.
// Messages of what it did go to pOut. core::Exception when the database cannot be made.
#include <QString>

class QTextStream;

inline constexpr char kUsuarioDemo[] = "DEMO";

struct TDemoHost {
    QString StBaseDatos;
    QString StArchivoClave; // where the demo password is kept (may be missing for an old database)
};

TDemoHost PrepararDemo(QTextStream& pOut);
