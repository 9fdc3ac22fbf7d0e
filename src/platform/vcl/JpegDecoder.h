// JPEG pictures decoded by libjpeg, whole or reduced while decoding, within
// the bounds PictureCodec.h states (picture size, scans, blocks read, the
// decoder's own memory) and with the decoding's memory reserved from the
// process's budget (DecodeMemory.h) before the decoder allocates it.
//
// A JPEG's pixels come out as Qt's JPEG reader gives them (the same
// decoder, settings and conversions): 32-bit RGB, or 8-bit grey for a grey
// picture decoded whole; CMYK pictures (Adobe's inverted form) multiplied
// out to RGB. Nothing else of the file is read: no EXIF orientation, no
// colour profile, no comments.
//
// Used by PictureCodec only; calls libjpeg and DecodeMemory.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decodes Data as a JPEG into Picture: whole when AtLeast is not a valid
// size, else scaled by n/8, the smallest n that keeps both sides at least
// AtLeast's (always 32-bit RGB then). *FullSize (when given) receives the
// picture's own size. False, with the reason in *Error when given and
// Picture unchanged, for data that is no JPEG libjpeg reads or a JPEG over
// a bound.
bool DecodeJpeg(const QByteArray &Data, QSize AtLeast, QImage &Picture, QSize *FullSize, QString *Error);
