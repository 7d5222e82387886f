#pragma once

#include "catalog/ApplicationItem.h"
#include "support/BundleFixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace quillora::test {

/// A square image of one colour (an icon whose art fills its whole canvas).
inline QImage filledImage(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

/// A bundle "Apps/<name>.app" in `tree` with the id "com.x.<name>" and `icon` as its PNG icon
/// file; returns its record, named `name`.
inline ApplicationItem addAppWithIcon(BundleFixture& tree, const QString& name, const QImage& icon,
                                      bool deletable = true)
{
    const QString id = QStringLiteral("com.x.") + name;
    const QVariantMap info{{QStringLiteral("CFBundleIdentifier"), id},
                           {QStringLiteral("CFBundleIconFile"), QStringLiteral("Icon.png")}};
    const QString path = tree.addBundle(QStringLiteral("Apps/") + name + QStringLiteral(".app"), info);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    tree.addFile(QStringLiteral("Apps/") + name + QStringLiteral(".app/Contents/Resources/Icon.png"), png);
    ApplicationItem app;
    app.id = id;
    app.name = name;
    app.bundleIdentifier = id;
    app.url = QUrl::fromLocalFile(path);
    app.isDeletable = deletable;
    return app;
}

} // namespace quillora::test
