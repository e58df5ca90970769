#include "model/mipmaps.h"

#include <algorithm>

namespace kt::model {

QList<QByteArray> mipLevels(const QByteArray &rgba, int width, int height)
{
    QList<QByteArray> levels;
    if (width <= 0 || height <= 0 || rgba.size() < qint64(width) * height * 4)
        return levels;
    const uchar *source = reinterpret_cast<const uchar *>(rgba.constData());
    int w = width, h = height;
    while (w > 1 || h > 1) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        QByteArray next(qsizetype(nw) * nh * 4, Qt::Uninitialized);
        uchar *out = reinterpret_cast<uchar *>(next.data());
        // Each new texel covers texels x0..x1, y0..y1 of the level before; where a side
        // is one texel, that one twice. An odd last column or row is left out.
        for (int y = 0; y < nh; ++y) {
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const uchar *a = source + (qsizetype(y0) * w + x0) * 4;
                const uchar *b = source + (qsizetype(y0) * w + x1) * 4;
                const uchar *c = source + (qsizetype(y1) * w + x0) * 4;
                const uchar *d = source + (qsizetype(y1) * w + x1) * 4;
                uchar *o = out + (qsizetype(y) * nw + x) * 4;
                for (int k = 0; k < 4; ++k)
                    o[k] = uchar((a[k] + b[k] + c[k] + d[k] + 2) / 4);
            }
        }
        levels.append(next);
        source = reinterpret_cast<const uchar *>(levels.last().constData());
        w = nw;
        h = nh;
    }
    return levels;
}

}  // namespace kt::model
