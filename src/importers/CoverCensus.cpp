#include "importers/CoverCensus.h"
#include "platform/ole/Counted.h"

#include "platform/win/PathUtils.h"

void TCoverCensus::Clear()
{
    *this = TCoverCensus();
}

void TCoverCensus::SetFolder(const QString &folder)
{
    FFolder = folder;
}

void TCoverCensus::Note(int record, const QString &path, bool found)
{
    if (record != FRecord) {
        FRecord = record;
        FRecordFound = false;
        FRecordCounted = false;
    }
    if (found) {
        // A title with one cover of its own is no title without a cover.
        if (FRecordCounted)
            --FMissing;
        FRecordFound = true;
        FRecordCounted = false;
        return;
    }
    if (!FRecordFound && !FRecordCounted) {
        ++FMissing;
        FRecordCounted = true;
    }
    const QString folder = ExtractFilePath(path);
    if (FFolder.isEmpty() && !folder.isEmpty() && !FFolders.contains(folder)) {
        if (FFolders.size() < kFoldersNamed)
            FFolders << folder;
        else
            ++FFoldersMore;
    }
}

QString TCoverCensus::Report() const
{
    if (FMissing == 0)
        return QString();
    QString text = Counted(FMissing, QStringLiteral("title")) + QStringLiteral(" had no cover picture");
    QStringList folders;
    for (const QString &f : FFolder.isEmpty() ? FFolders : QStringList{FFolder})
        folders << QLatin1Char('"') + f + QLatin1Char('"');
    if (folders.isEmpty())
        return text + QLatin1Char('.');
    QString where = folders.join(QStringLiteral(", "));
    if (FFoldersMore > 0)
        where += QStringLiteral(" and ") + Counted(FFoldersMore, QStringLiteral("other folder"));
    else if (folders.size() > 1)
        where = folders.mid(0, folders.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + folders.last();
    return text + QStringLiteral("; the covers were looked for in ") + where + QLatin1Char('.');
}
