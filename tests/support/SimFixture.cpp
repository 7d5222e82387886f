/*
 * Adds a fixed second screen to a simulated display set, and resolves paths inside the source
 * tree.
 */
#include "support/SimFixture.h"

#include <QDir>

namespace quillora::test {

platform::Screen addSecondDisplay(sim::SimDisplays& displays)
{
    platform::Screen second;
    second.displayID = 2;
    second.name = QStringLiteral("Studio Display");
    second.frame = QRectF(1728, 0, 2560, 1440);
    // The visible frame starts 25 points below the top, so its height is 1440 − 25 = 1415.
    second.visibleFrame = QRectF(1728, 25, 2560, 1415);
    second.maximumFramesPerSecond = 60;
    displays.addScreen(second);
    return second;
}

QString sourcePath(const QString& relative)
{
    // A non-empty environment variable wins over the path compiled in as QUILLORA_SOURCE_DIR.
    QString root = qEnvironmentVariable("QUILLORA_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(QUILLORA_SOURCE_DIR);
    return QDir(root).filePath(relative);
}

} // namespace quillora::test
