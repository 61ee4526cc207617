// Draws the program's icon, a key of the keyboard with a gear on it, as PNG files at the sizes
// given: the shapes of the SVG icon, scaled, and at 16 px a drawing by pixels, so that the key
// and the gear still read at that size. Usage: draw_icons FOLDER SIZE...
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

const QColor Frame(0x2f, 0x6f, 0xb0);
const QColor Shadow(0x1d, 0x4e, 0x80);
const QColor Face(0xf4, 0xf7, 0xfb);
const QColor Gear(0xe8, 0x86, 0x2a);

// The SVG's shapes, on its 128-unit square.
void DrawShapes(QPainter& painter, int size) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 128.0, size / 128.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Frame);
    painter.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    painter.setBrush(Shadow);
    painter.drawRoundedRect(QRectF(18, 22, 92, 84), 14, 14);
    painter.setBrush(Face);
    painter.drawRoundedRect(QRectF(22, 18, 84, 78), 12, 12);
    painter.translate(64, 57);
    painter.setBrush(Gear);
    painter.drawEllipse(QPointF(0, 0), 20, 20);
    for (int tooth = 0; tooth < 8; ++tooth) {
        painter.save();
        painter.rotate(45 * tooth);
        painter.drawRoundedRect(QRectF(-6, -30, 12, 14), 2, 2);
        painter.restore();
    }
    painter.setBrush(Face);
    painter.drawEllipse(QPointF(0, 0), 8, 8);
}

// 16 by 16, pixel by pixel: a frame with cut corners, the key face over its shadow, and a gear
// of four teeth with a hole.
void DrawPixels(QImage& image) {
    const char* const rows[16] = {
        " FFFFFFFFFFFFFF ", //
        "FFFFFFFFFFFFFFFF", //
        "FFKKKKKKKKKKKKFF", //
        "FFKKKKKGGKKKKKFF", //
        "FFKKKKGGGGKKKKFF", //
        "FFKKKGGGGGGKKKFF", //
        "FFKKGGGKKGGGKKFF", //
        "FFKKGGGKKGGGKKFF", //
        "FFKKKGGGGGGKKKFF", //
        "FFKKKKGGGGKKKKFF", //
        "FFKKKKKGGKKKKKFF", //
        "FFSKKKKKKKKKKKSF", //
        "FFSSSSSSSSSSSSSF", //
        "FFFFFFFFFFFFFFFF", //
        "FFFFFFFFFFFFFFFF", //
        " FFFFFFFFFFFFFF ", //
    };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const char pixel = rows[y][x];
            const QColor colour = pixel == 'F'   ? Frame
                                  : pixel == 'S' ? Shadow
                                  : pixel == 'K' ? Face
                                  : pixel == 'G' ? Gear
                                                 : QColor(Qt::transparent);
            image.setPixelColor(x, y, colour);
        }
    }
}

QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (size == 16) {
        DrawPixels(image);
    } else {
        QPainter painter(&image);
        DrawShapes(painter, size);
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: draw_icons FOLDER SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (!DrawIcon(size).save(QStringLiteral("%1/%2.png").arg(folder).arg(size))) {
            std::fprintf(stderr, "draw_icons: cannot write the %d px icon\n", size);
            return 1;
        }
    }
    return 0;
}
