// The platform's Trim: removes blanks and control characters (every
// character up to U+0020) at both ends. QString::trimmed is not the same:
// it keeps control characters and removes other Unicode spaces.
#pragma once

#include <QString>

inline QString Trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}
