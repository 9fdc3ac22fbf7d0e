#include "platform/win/PathUtils.h"

bool IsPathDelimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool HasDriveLetter(const QString &path)
{
    if (path.size() < 2 || path.at(1) != QLatin1Char(':'))
        return false;
    const char16_t c = path.at(0).unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString ExtractFileDrive(const QString &path)
{
    if (HasDriveLetter(path))
        return path.left(2);
    if (path.startsWith(QLatin1String("\\\\"))) {
        // \\server\share: up to (not including) the delimiter after the share.
        int n = 0;
        for (int i = 2; i < path.size(); ++i) {
            if (IsPathDelimiter(path.at(i)) && ++n == 2)
                return path.left(i);
        }
        return path;
    }
    return QString();
}

namespace {
// Index of the last delimiter of the name part, or -1.
qsizetype LastDelimiterIndex(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (IsPathDelimiter(path.at(i)))
            return i;
    }
    return HasDriveLetter(path) ? 1 : -1;
}
} // namespace

QString ExtractFilePath(const QString &path)
{
    return path.left(LastDelimiterIndex(path) + 1);
}

QString ExtractFileName(const QString &path)
{
    return path.mid(LastDelimiterIndex(path) + 1);
}

QString ExtractFileExt(const QString &path)
{
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    if (!path.isEmpty() && IsPathDelimiter(path.back()))
        return path;
    return path + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString &path)
{
    if (!path.isEmpty() && IsPathDelimiter(path.back()))
        return path.left(path.size() - 1);
    return path;
}
