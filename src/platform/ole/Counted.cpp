#include "platform/ole/Counted.h"

QString CountedWord(qint64 count, const QString &singular, const QString &plural)
{
    if (count == 1 || count == -1)
        return singular;
    return plural.isEmpty() ? singular + QLatin1Char('s') : plural;
}

QString Counted(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + CountedWord(count, singular, plural);
}

QString NameList(const QStringList &names, int shown)
{
    if (shown < 1)
        shown = 1;
    if (names.size() > shown) {
        const qsizetype rest = names.size() - shown;
        return names.mid(0, shown).join(QStringLiteral(", ")) + QStringLiteral(" and ")
               + Counted(rest, QStringLiteral("other"));
    }
    if (names.size() <= 1)
        return names.isEmpty() ? QString() : names.front();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}
