// The headers compiled on their own (tests/CMakeLists.txt) are every header of the tree.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const char* const kCompiled[] = {
#include "HeaderList.inc"
};

// Compares the header list built into the test with a walk of the source folders made now, so a
// header added since the list was generated fails here.
TEST(SelfContainedHeaders, EveryHeaderOfTheTreeIsCompiledOnItsOwn)
{
    QStringList compiled;
    for (const char* header : kCompiled)
        compiled << QString::fromUtf8(header);
    const QDir root(zafiro::test::SourceDir());
    QStringList found;
    for (const QString& folder : QString::fromLatin1(ZAFIRO_HEADER_FOLDERS).split(QLatin1Char(','))) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << root.relativeFilePath(it.next());
    }
    // The directory walk promises no order, and the lists are compared element by element.
    found.sort();
    compiled.sort();
    // Two empty lists would compare equal; this floor catches that.
    EXPECT_GT(compiled.size(), 80);
    EXPECT_EQ(found, compiled) << "re-run CMake after adding a header";
}

} // namespace
