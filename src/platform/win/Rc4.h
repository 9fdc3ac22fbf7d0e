// The RC4 stream cipher (the published algorithm). Enciphering and
// deciphering are the same operation.
#pragma once

#include <QByteArray>

// Data combined with the key stream of Key (1 to 256 bytes; an empty key
// answers Data unchanged).
QByteArray Rc4(const QByteArray &key, const QByteArray &data);
