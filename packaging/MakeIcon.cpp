// Draws the editor's icon: a motocross bike in the air over a dirt jump under a blue sky.
// Run at build time; writes the icon in each size the desktop's icon theme asks for.
//
//   MakeIcon HICOLOR_DIR PROGRAM_ICON
//
// writes HICOLOR_DIR/<N>x<N>/apps/brakkentiv.png for every size N, and the largest again as
// PROGRAM_ICON (the window icon the editor loads from its program folder).
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace
{
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The drawing, on a 256 x 256 canvas scaled to the image.
QImage DrawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // The tile: sky, with a rounded outline every size keeps.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    p.setClipPath(tile);
    QLinearGradient sky(0, 8, 0, 248);
    sky.setColorAt(0.0, QColor(0x2f, 0x6f, 0xc9));
    sky.setColorAt(1.0, QColor(0xa9, 0xd8, 0xf2));
    p.fillPath(tile, sky);

    // The sun, and a far green hill.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd3, 0x4d));
    p.drawEllipse(QPointF(62, 64), 22, 22);
    QPainterPath hill;
    hill.moveTo(0, 196);
    hill.cubicTo(60, 150, 120, 170, 170, 182);
    hill.cubicTo(210, 192, 236, 168, 256, 160);
    hill.lineTo(256, 256);
    hill.lineTo(0, 256);
    hill.closeSubpath();
    p.setBrush(QColor(0x4f, 0x8a, 0x35));
    p.drawPath(hill);

    // The dirt: a take-off ramp on the left, the landing on the right.
    QPainterPath dirt;
    dirt.moveTo(0, 256);
    dirt.lineTo(0, 216);
    dirt.cubicTo(45, 214, 76, 196, 96, 162);
    dirt.lineTo(110, 162);
    dirt.cubicTo(122, 184, 130, 206, 138, 226);
    dirt.cubicTo(180, 220, 214, 206, 256, 212);
    dirt.lineTo(256, 256);
    dirt.closeSubpath();
    QLinearGradient soil(0, 150, 0, 256);
    soil.setColorAt(0.0, QColor(0xb5, 0x76, 0x3a));
    soil.setColorAt(1.0, QColor(0x6e, 0x42, 0x1c));
    p.setBrush(soil);
    p.drawPath(dirt);
    p.setClipping(false);

    // The bike, climbing off the ramp: two wheels, the frame, the rider's body.
    const QPointF rear(120, 128), front(184, 108);
    QPen tyre(QColor(0x1c, 0x1c, 0x1c), 9);
    p.setPen(tyre);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(rear, 21, 21);
    p.drawEllipse(front, 21, 21);
    QPen frame(QColor(0xe8, 0x3a, 0x1e), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(frame);
    QPainterPath body;
    body.moveTo(rear);
    body.lineTo(148, 104);
    body.lineTo(172, 96);
    body.lineTo(front);
    body.moveTo(148, 104);
    body.lineTo(158, 122);
    body.lineTo(rear);
    p.drawPath(body);
    QPen rider(QColor(0xf4, 0xf4, 0xf4), 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(rider);
    QPainterPath person;
    person.moveTo(150, 98);
    person.lineTo(160, 72);
    person.lineTo(174, 86);
    p.drawPath(person);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xf4, 0xf4));
    p.drawEllipse(QPointF(160, 58), 11, 11);

    // The tile's edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x14, 0x32, 0x5c), 6));
    p.drawPath(tile);
    p.end();
    return image;
}

bool Save(const QImage& image, const QString& file)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !image.save(file, "PNG"))
    {
        std::fprintf(stderr, "MakeIcon: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: MakeIcon HICOLOR_DIR PROGRAM_ICON\n");
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    QImage largest;
    for (const int size : kSizes)
    {
        largest = DrawIcon(size);
        if (!Save(largest, QString("%1/%2x%2/apps/brakkentiv.png").arg(theme).arg(size)))
            return 1;
    }
    return Save(largest, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
