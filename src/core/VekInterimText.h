// The few text rules the file procedures and the date unit need, kept in
// one place until they can call the text procedures of VekCommonBase
// (VekCommonText.h: Trim, IsURL); then these go.
#pragma once

#include <QString>

namespace vek_interim {

// Surrounding characters <= U+0020 removed.
inline QString Trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Case change of A-Z / a-z only, so positions stay those of the original.
inline QString AsciiLower(const QString &s)
{
    QString r = s;
    for (QChar &c : r) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return r;
}

inline QString AsciiUpper(const QString &s)
{
    QString r = s;
    for (QChar &c : r) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return r;
}

// Lower-cased, starts with "http://", "ftp://", "ftp." or "www.", or holds
// a "/" anywhere.
inline bool IsURL(const QString &s)
{
    const QString l = AsciiLower(s);
    return l.startsWith(QLatin1String("http://")) || l.startsWith(QLatin1String("ftp://"))
        || l.startsWith(QLatin1String("ftp.")) || l.startsWith(QLatin1String("www."))
        || l.contains(QLatin1Char('/'));
}

} // namespace vek_interim
