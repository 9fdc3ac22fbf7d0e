#include "platform/win/Rc4.h"

#include <array>
#include <cstdint>
#include <utility>

QByteArray Rc4(const QByteArray &key, const QByteArray &data)
{
    if (key.isEmpty())
        return data;
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    const qsizetype keyLen = qMin<qsizetype>(key.size(), 256);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key.at(i % keyLen)));
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    uint8_t a = 0;
    j = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        a = static_cast<uint8_t>(a + 1);
        j = static_cast<uint8_t>(j + s[a]);
        std::swap(s[a], s[j]);
        out[n] = static_cast<char>(static_cast<uint8_t>(data.at(n)) ^ s[static_cast<uint8_t>(s[a] + s[j])]);
    }
    s.fill(0);  // wipe the key schedule
    return out;
}
