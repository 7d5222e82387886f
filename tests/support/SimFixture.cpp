#include "support/SimFixture.h"

#include <QDir>

namespace quillora::test {

QString sourcePath(const QString& relative)
{
    QString root = qEnvironmentVariable("QUILLORA_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(QUILLORA_SOURCE_DIR);
    return QDir(root).filePath(relative);
}

} // namespace quillora::test
