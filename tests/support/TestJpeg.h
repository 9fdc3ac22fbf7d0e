// JPEGs made by the tests themselves with libjpeg, and hostile ones made
// from them: a scan repeated many times (a small file that takes long to
// decode) and a frame header that declares another size (a small file of a
// huge picture).
#pragma once

#include <QByteArray>

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <vector>

struct TTestJpeg {
    int Width = 64;
    int Height = 64;
    int Components = 3;       // 1 grey, 3 colour (YCbCr), 4 CMYK (Adobe's inverted form)
    bool Progressive = false;  // libjpeg's own progressive script
    bool Subsampled = true;    // 4:2:0 colour, else 4:4:4
    bool Flat = false;         // one colour: scans of almost no bytes
    int Quality = 85;

    QByteArray Bytes() const
    {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char *out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = JDIMENSION(Width);
        c.image_height = JDIMENSION(Height);
        c.input_components = Components;
        c.in_color_space = Components == 1 ? JCS_GRAYSCALE : Components == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, Quality, TRUE);
        if (Components == 4) {
            c.write_Adobe_marker = TRUE;
        } else if (Components == 3) {
            const int factor = Subsampled ? 2 : 1;
            c.comp_info[0].h_samp_factor = factor;
            c.comp_info[0].v_samp_factor = factor;
        }
        if (Progressive)
            jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<JSAMPLE> row(size_t(Width) * size_t(Components));
        while (c.next_scanline < c.image_height) {
            const unsigned y = c.next_scanline;
            for (int x = 0; x < Width; ++x)
                for (int k = 0; k < Components; ++k)
                    row[size_t(x) * size_t(Components) + size_t(k)] =
                        JSAMPLE(Flat ? 90 + 40 * k : (x * (k + 1) * 7 + int(y) * (3 - k) * 5 + ((x ^ int(y)) & 16)) & 255);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
        std::free(out);
        return bytes;
    }
};

// The JPEG with its last scan (marker, header and data) written Times times
// more before its end: each copy is read again over the whole picture.
inline QByteArray WithLastScanRepeated(const QByteArray &Jpeg, int Times)
{
    const qsizetype last = Jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = Jpeg.size() - 2;  // the end-of-image marker
    const QByteArray scan = Jpeg.mid(last, end - last);
    QByteArray out = Jpeg.left(end);
    out.reserve(out.size() + scan.size() * Times + 2);
    for (int i = 0; i < Times; ++i)
        out += scan;
    return out + Jpeg.right(2);
}

// The JPEG with its frame header declaring Width x Height: the scans'
// data end long before such a picture would, which libjpeg reads as
// a damaged picture and fills.
inline QByteArray WithDeclaredSize(QByteArray Jpeg, int Width, int Height)
{
    qsizetype i = 2;
    while (i + 9 < Jpeg.size()) {
        const uchar marker = uchar(Jpeg[i + 1]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            Jpeg[i + 5] = char(Height >> 8);
            Jpeg[i + 6] = char(Height & 0xFF);
            Jpeg[i + 7] = char(Width >> 8);
            Jpeg[i + 8] = char(Width & 0xFF);
            break;
        }
        i += 2 + (uchar(Jpeg[i + 2]) << 8 | uchar(Jpeg[i + 3]));
    }
    return Jpeg;
}
