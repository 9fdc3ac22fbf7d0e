#include "platform/vcl/JpegDecoder.h"

#include "platform/vcl/DecodeMemory.h"
#include "platform/vcl/PictureCodec.h"

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <cstdarg>
#include <jpeglib.h>

namespace {

struct TJpegError {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<TJpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Message);
    std::longjmp(err->Jump, 1);
}

void NoOutput(j_common_ptr) {}

// Ends the decoding with the text as its reason.
[[noreturn]] __attribute__((format(printf, 2, 3))) void Refuse(TJpegError &err, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(err.Message, sizeof err.Message, format, args);
    va_end(args);
    std::longjmp(err.Jump, 1);
}

// What a picture read in too many scans or too large for them may do.
constexpr const char *kSaveAsBaseline = "save it again as a baseline (not progressive) JPEG";

// libjpeg calls its progress monitor before each row of blocks it reads
// and each row it puts out; the monitor counts the scans and the blocks
// they read, and ends the decoding at a bound. A scan's number is set when
// its header is read, with the components it holds, before any of its data.
struct TJpegProgress {
    jpeg_progress_mgr Pub;
    TJpegError *Err;
    int Scan;
    qint64 BlockReads;
};

void CountScans(j_common_ptr common)
{
    auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto *p = reinterpret_cast<TJpegProgress *>(common->progress);
    if (cinfo->input_scan_number == p->Scan)
        return;
    p->Scan = cinfo->input_scan_number;
    if (p->Scan > kMaxJpegScans)
        Refuse(*p->Err, "It is written in more than %d scans; %s.", kMaxJpegScans, kSaveAsBaseline);
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
        p->BlockReads += qint64(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->height_in_blocks;
    if (p->BlockReads > kMaxJpegBlockReads)
        Refuse(*p->Err, "Its scans read more than %lld blocks of pixels in all; %s.", kMaxJpegBlockReads,
               kSaveAsBaseline);
}

// The memory libjpeg keeps for a picture read in more than one scan: each
// component's blocks of coefficients, rounded up to whole blocks of its
// sampling (64 coefficients of 2 bytes a block).
qint64 CoefficientBytes(const jpeg_decompress_struct &cinfo)
{
    qint64 bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info &c = cinfo.comp_info[i];
        const qint64 w = (qint64(c.width_in_blocks) + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const qint64 h = (qint64(c.height_in_blocks) + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        bytes += w * h * DCTSIZE2 * qint64(sizeof(JCOEF));
    }
    return bytes;
}

// The row buffers of libjpeg's stages beside the coefficients: well under
// this for any width (measured: 2 MB at 65,000 pixels).
qint64 RowBytes(const jpeg_decompress_struct &cinfo)
{
    return (qint64(1) << 20) + 64 * qint64(cinfo.image_width);
}

// Adobe's CMYK JPEGs hold their inks inverted: each colour is its
// channel times the black channel, in place over the row.
void CmykToRgb(uchar *row, int width)
{
    auto *out = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x) {
        const uchar *p = row + 4 * x;
        const int k = p[3];
        out[x] = qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
    }
}

// One decoding's state, kept in the frame of DecodeJpeg so that the part
// libjpeg may leave by longjmp owns nothing with a destructor.
struct TJpegSession {
    jpeg_decompress_struct Info;
    TJpegError Err;
    TJpegProgress Progress;
    TDecodeMemory Memory;
    QImage Picture;
    QSize Full;
};

bool Decode(TJpegSession &s, const QByteArray &data, QSize atLeast)
{
    jpeg_decompress_struct &cinfo = s.Info;
    cinfo.err = jpeg_std_error(&s.Err.Pub);
    s.Err.Pub.error_exit = ErrorExit;
    s.Err.Pub.output_message = NoOutput;
    if (setjmp(s.Err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    s.Progress.Pub.progress_monitor = CountScans;
    s.Progress.Err = &s.Err;
    cinfo.progress = &s.Progress.Pub;
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);

    const qint64 w = cinfo.image_width, h = cinfo.image_height;
    if (w * h * 4 > kMaxPictureBytes)
        Refuse(s.Err, "The picture of %lld x %lld pixels is too large", w, h);
    const qint64 coefficients = jpeg_has_multiple_scans(&cinfo) ? CoefficientBytes(cinfo) : 0;
    if (coefficients > kMaxJpegMemory)
        Refuse(s.Err, "Reading its scans takes more than %ld MB; %s.", kMaxJpegMemory >> 20, kSaveAsBaseline);
    s.Full = QSize(int(w), int(h));

    const bool whole = !atLeast.isValid();
    unsigned num = 8;
    if (!whole) {
        num = 1;
        while (num < 8 && ((w * num + 7) / 8 < atLeast.width() || (h * num + 7) / 8 < atLeast.height()))
            ++num;
    }
    cinfo.scale_num = num;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_ISLOW;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    QImage::Format format = QImage::Format_RGB32;
    if (cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else if (whole && cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else {
        // QImage::Format_RGB32 in memory on little and big endian alike.
        cinfo.out_color_space = Q_BYTE_ORDER == Q_BIG_ENDIAN ? JCS_EXT_XRGB : JCS_EXT_BGRX;
    }
    jpeg_calc_output_dimensions(&cinfo);
    const qint64 pixelBytes = format == QImage::Format_Grayscale8 ? 1 : 4;
    s.Memory.Take(coefficients + qint64(cinfo.output_width) * cinfo.output_height * pixelBytes + RowBytes(cinfo));

    jpeg_start_decompress(&cinfo);
    s.Picture = QImage(int(cinfo.output_width), int(cinfo.output_height), format);
    if (s.Picture.isNull())
        Refuse(s.Err, "Out of memory");
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar *line = s.Picture.scanLine(int(cinfo.output_scanline));
        JSAMPROW row = line;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            CmykToRgb(line, s.Picture.width());
    }
    if (whole && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        // Dots an inch or a centimetre.
        const double perMetre = cinfo.density_unit == 1 ? 100.0 / 2.54 : 100.0;
        s.Picture.setDotsPerMeterX(int(perMetre * cinfo.X_density));
        s.Picture.setDotsPerMeterY(int(perMetre * cinfo.Y_density));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

bool DecodeJpeg(const QByteArray &Data, QSize AtLeast, QImage &Picture, QSize *FullSize, QString *Error)
{
    TJpegSession s{};
    if (!Decode(s, Data, AtLeast)) {
        if (Error)
            *Error = QString::fromLatin1(s.Err.Message);
        return false;
    }
    if (FullSize)
        *FullSize = s.Full;
    Picture = std::move(s.Picture);
    return true;
}
