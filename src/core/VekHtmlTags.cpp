#include "core/VekHtmlTags.h"

namespace {
bool IsBlankOutsideQuotes(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char(' ');
}

bool IsAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}
} // namespace

void ParseTagParams(const QString &Tag, QStringList &Params, QString &TagName)
{
    TagName.clear();
    Params.clear();
    QString s = Tag;
    if (s.size() > 1) {
        if (s.startsWith(QLatin1Char('<')))
            s.remove(0, 1);
        if (s.endsWith(QLatin1Char('>')))
            s.chop(1);
    }
    QString token;
    auto store = [&]() {
        if (token.isEmpty())
            return;
        if (TagName.isEmpty())
            TagName = token;
        else
            Params.append(token);
        token.clear();
    };
    bool inDouble = false, inSingle = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool outside = !inDouble && !inSingle;
        if (outside && IsBlankOutsideQuotes(c)) {
            store();
        } else if (outside && c == QLatin1Char('\n')) {
            // dropped; the token goes on
        } else if (c == QLatin1Char('"') && !inSingle) {
            inDouble = !inDouble;
        } else if (c == QLatin1Char('\'') && !inDouble) {
            inSingle = !inSingle;
        } else if (outside && c == QLatin1Char('=')) {
            token += c;
            while (i + 1 < s.size() && (IsBlankOutsideQuotes(s.at(i + 1)) || s.at(i + 1) == QLatin1Char('\n')))
                ++i;
        } else {
            token += c;
        }
    }
    store();
}

QString BuildTag(const QString &TagName, const QStringList &Params)
{
    QString r = QLatin1Char('<') + TagName;
    for (const QString &line : Params) {
        r += QLatin1Char(' ');
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            r += line;
            continue;
        }
        const QString value = line.mid(eq + 1);
        const QChar q = value.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
        r += line.left(eq) + QLatin1Char('=') + q + value + q;
    }
    return r + QLatin1Char('>');
}

bool IsLinkURL(const QString &S)
{
    if (S.isEmpty())
        return false;
    static const char *const prefixes[] = {"http://", "ftp://", "mailto:", "ftp.", "www."};
    bool prefixed = false;
    for (const char *p : prefixes) {
        if (S.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            prefixed = true;
    }
    const QChar last = S.back();
    return prefixed
        && (IsAsciiAlnum(last) || last == QLatin1Char('_') || last == QLatin1Char('-') || last == QLatin1Char('/'));
}
