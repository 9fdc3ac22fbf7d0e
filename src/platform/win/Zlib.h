// zlib inflation (RFC 1950: header, deflate data, Adler-32 checksum).
#pragma once

#include <QByteArray>

// Inflates the zlib stream at the start of Data into Out. Bytes after the
// end of the stream are ignored. False on a damaged, truncated or
// oversized stream (Out is then unspecified); never throws.
bool InflateZlib(const QByteArray &data, QByteArray &out);
// Deflates Data into a zlib stream (used to make compressed data).
QByteArray DeflateZlib(const QByteArray &data);
