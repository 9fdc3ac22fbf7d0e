// Field rules shared by the importers. May call: the text procedures and
// the format settings.
#include "importers/ImportFieldRules.h"

#include "core/VekCommonText.h"
#include "platform/ole/FormatSettings.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <limits>

bool IsTrueFlag(const QString &text)
{
    return Trim(text).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString Utf8Head(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        int width;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            units = 2;
            width = 4;
        } else if (c < 0x80) {
            width = 1;
        } else if (c < 0x800) {
            width = 2;
        } else {
            width = 3;  // a lone surrogate is written as a 3-byte replacement
        }
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += units;
    }
    return text.left(i);
}

QString PathInsideFolder(const QString &folder, const QString &name)
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
        (relative.size() >= 2 && relative.at(1) == QLatin1Char(':')))
        return QString();
    const QString cleaned = QDir::cleanPath(relative);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String("."))
        return QString();
    const QString path = folder + cleaned;
    // A name inside the folder may still lead out of it through a symbolic
    // link (the file itself or a folder on the way; the folder itself may
    // be one, the user chose it): then, with every link resolved, the file
    // must lie inside the folder as resolved. A name that leads nowhere is
    // returned as it is: it is a missing file.
    bool linked = false;
    for (qsizetype at = 0;;) {
        const qsizetype slash = cleaned.indexOf(QLatin1Char('/'), at);
        if (QFileInfo(folder + (slash < 0 ? cleaned : cleaned.left(slash))).isSymLink()) {
            linked = true;
            break;
        }
        if (slash < 0)
            break;
        at = slash + 1;
    }
    if (!linked)
        return path;
    const QFileInfo file(path);
    if (!file.exists())
        return path;
    const QString real = file.canonicalFilePath();
    QString base = QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).canonicalFilePath();
    if (real.isEmpty() || base.isEmpty())
        return QString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return real.startsWith(base) ? path : QString();
}

int WholeNumberOrZero(const QString &text)
{
    return StrToIntDef(text, 0);
}

int MinutesToSeconds(const QString &minutes)
{
    const qint64 seconds = qint64(WholeNumberOrZero(minutes)) * 60;
    if (seconds > std::numeric_limits<int32_t>::max() || seconds < std::numeric_limits<int32_t>::min())
        return 0;
    return int(seconds);
}
