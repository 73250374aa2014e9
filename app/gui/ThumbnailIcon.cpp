#include "app/gui/ThumbnailIcon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "formats/FormatTable.h"

namespace {

// A LoadedImage buffer (rows bottom-up, grey, grey+alpha, RGB or RGBA) as a
// QImage of its own.
QImage ToQImage(const LoadedImage& loaded)
{
    const int width = static_cast<int>(loaded.width);
    const int height = static_cast<int>(loaded.height);
    const int channels = static_cast<int>(loaded.bitsPerPixel / 8);
    QImage image(width, height, channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = loaded.pixels.get() + std::size_t(height - 1 - y) * width * channels;
        std::uint8_t* to = image.scanLine(y);
        for (int x = 0; x < width; ++x, from += channels) {
            if (channels == 1) {
                *to++ = from[0];
                continue;
            }
            const bool grey = channels < 3;
            *to++ = from[0];
            *to++ = grey ? from[0] : from[1];
            *to++ = grey ? from[0] : from[2];
            *to++ = channels == 2 ? from[1] : channels == 4 ? from[3] : 255;
        }
    }
    return image;
}

} // namespace

QIcon ThumbnailIcon(const QString& path, int side)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const ImageFormat* format = FindFormatForReading(name);
    if (!format)
        return {};
    const LoadedImage loaded = format->load(name);
    if (!loaded || loaded.bitsPerPixel % 8 != 0 || loaded.bitsPerPixel == 0 || loaded.bitsPerPixel > 32)
        return {};
    const QImage picture = ToQImage(loaded).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centred in a clear square: a list draws text after its icon's own
    // width, so only equal widths keep the names in line.
    QPixmap box = ClearIconBox(side).pixmap(side, side);
    QPainter painter(&box);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    painter.end();
    return QIcon(box);
}

QIcon ClearIconBox(int side)
{
    QPixmap box(side, side);
    box.fill(Qt::transparent);
    return QIcon(box);
}
