// Development aid: renders each panel the program has on the simulated desktop to PNG files.
// Usage: quillora-snapshot [output folder]
#include "common/MenuBarIcon.h"
#include "common/Squircle.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

QImage sampleArtwork(int width, int height)
{
    QImage art(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&art);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(64, 140, 255));
    g.setColorAt(1, QColor(120, 40, 200));
    p.fillRect(art.rect(), g);
    p.setPen(QPen(Qt::white, width / 40.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(width * 0.25, height * 0.2, width * 0.5, height * 0.6));
    return art;
}

bool save(const QImage& image, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("snapshots");
    QDir dir;
    dir.mkpath(out);
    dir.setPath(out);

    bool ok = true;
    ok &= save(quillora::MenuBarIcon::render(64), dir, QStringLiteral("menubar-icon.png"));
    ok &= save(quillora::squircled(sampleArtwork(1024, 512), QSize(256, 256)), dir, QStringLiteral("squircled-icon.png"));
    return ok ? 0 : 1;
}
