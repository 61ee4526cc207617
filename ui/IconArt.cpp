// Draws the program's icon, a key of the keyboard with a gear on it, as PNG files at the sizes
// given: the shapes of the SVG icon, scaled, and at 16 px a drawing by pixels, so that the key
// and the gear still read at that size; and the Windows icon file that holds them all. The
// drawings are kept in the source tree (ui/icons), so that a cross-build needs no drawing; the
// test suite checks them against this drawing. Usage: draw_icons write|check FOLDER SIZE...
#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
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

// A Windows icon file holding the drawings as PNG images, as Windows has read them since Vista.
QByteArray IconFile(const QList<int>& sizes) {
    QList<QByteArray> images;
    for (int size : sizes) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        DrawIcon(size).save(&buffer, "PNG");
        images << buffer.data();
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sizes.size()); // reserved, icon, count
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const auto side = quint8(sizes[i] >= 256 ? 0 : sizes[i]); // 0 stands for 256
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(images[i].size()) << offset;
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out.writeRawData(image.constData(), int(image.size()));
    return file;
}

const char IconFileName[] = "yplconfig.ico";

int Write(const QString& folder, const QList<int>& sizes) {
    QDir().mkpath(folder);
    for (int size : sizes) {
        if (!DrawIcon(size).save(QStringLiteral("%1/%2.png").arg(folder).arg(size))) {
            std::fprintf(stderr, "draw_icons: cannot write the %d px icon\n", size);
            return 1;
        }
    }
    QFile ico(folder + u'/' + QLatin1String(IconFileName));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(IconFile(sizes)) < 0) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", IconFileName);
        return 1;
    }
    return 0;
}

// The icons kept in the source tree are the drawing, pixel for pixel.
int Check(const QString& folder, const QList<int>& sizes) {
    int differ = 0;
    for (int size : sizes) {
        const QString path = QStringLiteral("%1/%2.png").arg(folder).arg(size);
        const QImage kept(path);
        if (kept.convertToFormat(QImage::Format_ARGB32) != DrawIcon(size)) {
            std::fprintf(stderr, "draw_icons: %s is not the drawing\n", qPrintable(path));
            ++differ;
        }
    }
    QFile ico(folder + u'/' + QLatin1String(IconFileName));
    if (!ico.open(QIODevice::ReadOnly) || ico.readAll() != IconFile(sizes)) {
        std::fprintf(stderr, "draw_icons: %s does not hold the drawings\n", IconFileName);
        ++differ;
    }
    if (differ)
        std::fprintf(stderr,
                     "draw_icons: run \"draw_icons write %s SIZE...\" after changing the "
                     "drawing\n",
                     qPrintable(folder));
    return differ ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc < 4 || (mode != u"write" && mode != u"check")) {
        std::fprintf(stderr, "usage: draw_icons write|check FOLDER SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QList<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    return mode == u"write" ? Write(folder, sizes) : Check(folder, sizes);
}
