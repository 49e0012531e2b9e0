// Values the server binds: a text never assigned reaches the database as '' and only a
// null variant writes NULL, on both backends.
#include "platform/core/Variant.h"
#include "server/ServerDb.h"
#include "tests/server/SqlPrueba.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

class ServerDbTextos : public TOnEveryBackend<> {
protected:
    void Prepare() override
    {
        Sql(FBase->Db(), QStringLiteral("CREATE TABLE T_TEXTO (ID INTEGER NOT NULL, TXT VARCHAR(20) NOT NULL, OPC VARCHAR(20))"));
    }
    void Insertar(int pInId, const QVariant& pTexto, const QVariant& pOpcional)
    {
        QSqlQuery q(FBase->Db());
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO T_TEXTO (ID, TXT, OPC) VALUES (?, ?, ?)")));
        q.addBindValue(pInId);
        q.addBindValue(pTexto);
        q.addBindValue(pOpcional);
        server::Exec(q);
    }
};

TEST_P(ServerDbTextos, ANullQStringIsBoundAsAnEmptyText)
{
    // QString() becomes a variant that holds a null string, which isn't a null variant: both
    // columns must be ''.
    Insertar(1, QString(), QString());
    Insertar(2, server::BindValue(FBase->Db(), core::Variant(QString())), server::BindValue(FBase->Db(), core::Variant::Null()));
    Insertar(3, QStringLiteral(""), QVariant());
    // Also of type QString, but with no value in the variant, so OPC must be NULL here, unlike in
    // row 1.
    Insertar(4, QStringLiteral("x"), QVariant(QMetaType(QMetaType::QString)));
    EXPECT_EQ(Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM T_TEXTO WHERE TXT = ''")), 3);
    EXPECT_EQ(Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM T_TEXTO WHERE OPC = ''")), 1);
    // The lowest ID being 2, together with the count of 3 below, proves that the rows are exactly
    // 2, 3 and 4.
    EXPECT_EQ(Entero(FBase->Db(), QStringLiteral("SELECT MIN(ID) FROM T_TEXTO WHERE OPC IS NULL")), 2)
        << "Null, an invalid variant and a typed null variant write NULL";
    EXPECT_EQ(Entero(FBase->Db(), QStringLiteral("SELECT COUNT(*) FROM T_TEXTO WHERE OPC IS NULL")), 3);
}

ZAFIRO_ON_EVERY_BACKEND(ServerDbTextos);

} // namespace
} // namespace zafiro::test
