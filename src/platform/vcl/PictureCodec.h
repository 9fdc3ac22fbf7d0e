// Reading and writing pictures in a declared format. The decoder is the one
// of the named format only: the bytes are never sniffed for another format,
// and no EXIF orientation is applied. Formats are Qt's names: "jpeg", "gif",
// "png", "bmp".
//
// Pictures come from files of others, so decoding them is bounded: JPEGs
// are decoded by libjpeg within the bounds below (JpegDecoder), the other
// formats by Qt's readers within Qt's allocation limit (the same picture
// size); and every decoding reserves its memory from the process's budget
// first (DecodeMemory.h), so decodings on several threads wait for each
// other rather than take more together. A picture over a bound is no
// picture: its decoding fails with the bound in the reason.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The JPEG settings of every JPEG the program writes.
constexpr int kJpegQuality = 90;

// The largest picture decoded, whole or reduced, at 32 bits a pixel: Qt's
// image allocation limit (67 megapixels, such as 8192 x 8192).
constexpr qint64 kMaxPictureBytes = 256LL << 20;
// The scans of a JPEG. A progressive JPEG is written in several scans, and
// each scan reads every block (8 x 8 pixels) of the components it holds,
// so decoding takes time in proportion to scans times blocks: at most 100
// scans, which read at most 2^24 blocks in all. Cameras, scanners and
// editors write 3 to 20 scans; libjpeg's own progressive script (10 scans)
// reads 8 blocks for every 64 pixels at 4:2:0 and 14 at 4:4:4, so its
// pictures decode up to the bounds of size and memory. 2^24 blocks are 16
// reads of every block of the largest progressive picture the memory bound
// lets in, about a second of decoding at the slowest.
constexpr int kMaxJpegScans = 100;
constexpr qint64 kMaxJpegBlockReads = qint64(1) << 24;
// libjpeg's own memory for a JPEG written in several scans (its
// max_memory_to_use): it keeps every block's coefficients, 128 bytes a
// block, as the scans are read; 128 MiB holds a progressive picture of 44
// megapixels at 4:2:0, 22 at 4:4:4.
constexpr long kMaxJpegMemory = 128L << 20;

// Decodes data as a picture of format. False (with the decoder's reason in
// *error when given) when the data is not a readable picture of that format.
bool DecodePicture(const QByteArray &data, const char *format, QImage &picture, QString *error = nullptr);

// Decodes data as a picture of format, at a reduced size where the decoder
// can scale while decoding (JPEG: by n/8, the smallest n that keeps both
// sides at least atLeast's); other formats are decoded whole. *fullSize
// receives the picture's own size either way. The same pictures decode or
// fail as with DecodePicture.
bool DecodePictureReduced(const QByteArray &data, const char *format, QSize atLeast, QImage &picture,
                          QSize *fullSize, QString *error = nullptr);

// Decodes the file fileName, choosing the decoder from its content and name
// (any format Qt reads). No EXIF orientation is applied. Only a regular file
// is read; a JPEG file is read whole first, up to 64 MiB.
bool DecodePictureFile(const QString &fileName, QImage &picture, QString *error = nullptr);

// Encodes picture in format. JPEG is written at kJpegQuality, baseline (not
// progressive, not optimised) and always with three colour components, also
// for grey pictures. GIF (which Qt cannot write) is one opaque frame written
// by giflib, reduced to 256 colours (exactly when the picture has no more,
// dithered otherwise). False (reason in *error) when picture is null or the
// encoder fails; data is then unchanged.
bool EncodePicture(const QImage &picture, const char *format, QByteArray &data, QString *error = nullptr);

// A GIF as EncodePicture writes it, whose frame shows the colour
// transparent (alpha ignored) as transparent.
bool EncodeGifWithTransparentColor(const QImage &picture, QRgb transparent, QByteArray &data,
                                   QString *error = nullptr);
