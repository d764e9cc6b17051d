// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the application's SVG icon into the PNG sizes of an icon theme, at build time:
//   vantory-render-icon SOURCE.svg OUTDIR NAME SIZE...
// writes OUTDIR/<SIZE>x<SIZE>/apps/NAME.png for each size.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Loads one SVG and draws it afresh at each requested size, so no PNG is scaled from another.
// Sizes are handled in order and the first failure ends the run, leaving the PNGs already written
// in place. Exit code 1 means a failed step, reported through fail(), and 2 means wrong usage.
int fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "vantory-render-icon: %s %s\n", what, qPrintable(detail));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Program name, three fixed arguments and at least one size make five.
    if (argc < 5) {
        std::fprintf(stderr, "usage: vantory-render-icon SOURCE.svg OUTDIR NAME SIZE...\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return fail("cannot read the SVG", source);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int sizePx = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // The ok flag rejects text such as "48x", and the range keeps the image from being empty
        // or huge.
        if (!ok || sizePx < 1 || sizePx > 4096)
            return fail("not a size:", QString::fromLocal8Bit(argv[i]));
        QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves
        // gaps.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, sizePx, sizePx));
        }
        // The size replaces both %2 marks, so 48 gives OUTDIR/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(sizePx);
        if (!QDir().mkpath(dir))
            return fail("cannot create", dir);
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!image.save(path, "PNG"))
            return fail("cannot write", path);
    }
    return 0;
}
