#include "platform/win/Zlib.h"

#include <zlib.h>

#include <new>

namespace {
// Inflated data beyond this is refused rather than exhausting memory.
constexpr qsizetype kMaxInflated = qsizetype(1) << 30;
constexpr int kBlock = 4096;
} // namespace

bool InflateZlib(const QByteArray &data, QByteArray &out)
{
    try {
        out.clear();
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            return false;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        zs.avail_in = static_cast<uInt>(data.size());
        char block[kBlock];
        int rc = Z_OK;
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef *>(block);
            zs.avail_out = kBlock;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
            out.append(block, kBlock - static_cast<int>(zs.avail_out));
            if (out.size() > kMaxInflated) {
                rc = Z_MEM_ERROR;
                break;
            }
            // No progress with input left means the input ended early.
            if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
                rc = Z_BUF_ERROR;
                break;
            }
        }
        inflateEnd(&zs);
        return rc == Z_STREAM_END;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

QByteArray DeflateZlib(const QByteArray &data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef *>(out.data()), &size,
                 reinterpret_cast<const Bytef *>(data.constData()), static_cast<uLong>(data.size())) != Z_OK)
        return QByteArray();
    out.resize(static_cast<qsizetype>(size));
    return out;
}
