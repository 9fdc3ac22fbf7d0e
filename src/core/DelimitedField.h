// Field N (1-based) of a delimited record, with the double-quote rule of
// the text procedures: a quoted delimiter does not split, and one leading
// and one trailing quote of the field are removed unless IgnoreQuotes.
// Kept here until the shared text procedures provide GetDelimitedField.
#pragma once

#include <QString>

inline QString DelimitedField(QString s, int n, const QString &delim, bool ignoreQuotes = false)
{
    if (delim.isEmpty() || n < 1)
        return QString();
    if (!s.endsWith(delim))
        s += delim;
    int count = 0;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype p = 0; p < s.size(); ++p) {
        if (!ignoreQuotes && s.at(p) == QLatin1Char('"'))
            quoted = !quoted;
        if (quoted || !QStringView(s).mid(p).startsWith(delim))
            continue;
        if (++count == n) {
            QString f = s.mid(start, p - start);
            if (!ignoreQuotes) {
                if (f.startsWith(QLatin1Char('"')))
                    f.remove(0, 1);
                if (f.endsWith(QLatin1Char('"')))
                    f.chop(1);
            }
            return f;
        }
        start = p + delim.size();
    }
    return QString();
}
