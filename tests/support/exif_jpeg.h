#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

// A camera's JPEG: the picture stored as `stored`, with an Exif orientation tag (1 upright, 6 turned a
// quarter clockwise for display, 8 a quarter anticlockwise, ...). Empty when the picture cannot be encoded.
namespace exif_jpeg {

inline QByteArray withOrientation(const QImage &stored, int orientation)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, "jpeg").write(stored.convertToFormat(QImage::Format_RGB32)))
            return QByteArray();
    }
    // APP1 "Exif": big-endian TIFF header, one IFD entry Orientation (0x0112, SHORT, count 1).
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0\x2a\0\0\0\x08", 8) +
                            QByteArray("\0\x01", 2) + QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) +
                            QByteArray(1, char(orientation)) + QByteArray("\0\0", 2) + QByteArray("\0\0\0\0", 4);
    const int length = int(exif.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    jpeg.insert(2, app1);
    return jpeg;
}

} // namespace exif_jpeg
