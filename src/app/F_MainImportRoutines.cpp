// The main window's shared import routines: each hands its work to
// importers/shared/ImportRoutines on the program's target database DB.
#include "app/F_Main.h"

#include "dao/DAO3x.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/Exception.h"

namespace {

DAODatabase &TargetDB()
{
    if (!DB)
        throw Exception(QStringLiteral("No target database is open."));
    return *DB;
}

} // namespace

int TfrmMain::SaveLookupItem(const QString &Table, const QString &Field, const QString &Value,
                             const QString &SortByValue, const QString &IMDB)
{
    return ImportRoutines::SaveLookupItem(TargetDB(), Table, Field, Value, SortByValue, IMDB);
}

void TfrmMain::StreamToBinaryFld(const QByteArray &S, DAORecordset &Rs, const QString &Fld)
{
    ImportRoutines::StreamToBinaryFld(S, Rs, Fld);
}

void TfrmMain::StringToBinaryFld(const QString &Value, DAORecordset &Rs, const QString &Fld)
{
    ImportRoutines::StringToBinaryFld(Value, Rs, Fld);
}

void TfrmMain::BinaryFldToStream(QByteArray &S, DAORecordset &Rs, const QString &Fld)
{
    ImportRoutines::BinaryFldToStream(S, Rs, Fld);
}

void TfrmMain::ConvertImageToJPEG(QByteArray &Stream)
{
    ImportRoutines::ConvertImageToJPEG(Stream);
}

bool TfrmMain::DownloadImage(QByteArray &S, const QString &Url)
{
    return HttpCli().DownloadImage(S, Url);
}

QString TfrmMain::FormatDate(const QString &Year, const QString &Month, const QString &Day)
{
    return ImportRoutines::FormatDate(Year, Month, Day);
}

QString TfrmMain::SortBy(const QString &Value)
{
    return ImportRoutines::SortBy(Value);
}

QString TfrmMain::SortByName(const QString &Value)
{
    return ImportRoutines::SortByName(Value);
}

QString TfrmMain::GetDigits(const QString &S)
{
    return ImportRoutines::GetDigits(S);
}

QString TfrmMain::ReadStringSubNode(const TXmlNode &Node, const QString &Path)
{
    return ImportRoutines::ReadStringSubNode(Node, Path);
}

int TfrmMain::AddUpTotalTime(int VideoID)
{
    return ImportRoutines::AddUpTotalTime(TargetDB(), VideoID);
}

QString TfrmMain::ReadLookupItem(int ID, const QString &Table, const QString &Index, const QString &Field)
{
    if (ID == -1)
        return QString();
    return ImportRoutines::ReadLookupItem(TargetDB(), ID, Table, Index, Field);
}

QString TfrmMain::GetUniqueFilename(const QString &Ext, const QString &Folder)
{
    return ImportRoutines::GetUniqueFilename(Ext, Folder);
}

ImportRoutines::TImageDownloader &TfrmMain::HttpCli()
{
    if (!FHttpCli) {
        FHttpCli = new ImportRoutines::TImageDownloader(this);
        FHttpCli->setObjectName(QStringLiteral("HttpCli"));
    }
    return *FHttpCli;
}

void TfrmMain::timHttpCliTimer()
{
    HttpCli().timHttpCliTimer();
}
