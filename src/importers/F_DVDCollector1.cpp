#include "importers/F_DVDCollector1.h"
#include "platform/ole/Counted.h"

#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/CsvText.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/win/FileErrors.h"

namespace {

const int DVDCollectorNumber = 4;
const int TitleLength = 150;

} // namespace

QString UnquoteField(const QString &s)
{
    QString r = s;
    if (r.startsWith(QLatin1Char('"')))
        r.remove(0, 1);
    if (r.endsWith(QLatin1Char('"')))
        r.chop(1);
    return r;
}

TfrmDVDCollector1::TfrmDVDCollector1(QWidget *parent)
    : TImporterDialog(ImporterLayout(DVDCollectorNumber), parent), txtData(PathEdit(QStringLiteral("txtData")))
{
}

QStringList TfrmDVDCollector1::TargetTables() const
{
    return {QStringLiteral("Video"), QStringLiteral("Contents"), QStringLiteral("VideoImage"),
            QStringLiteral("VideoCustom")};
}

QStringList TfrmDVDCollector1::LookupTables() const
{
    return {QStringLiteral("VideoCustom05")};
}

bool IsDVDCollectorHeading(const QString &line)
{
    return CsvText::CountCsvColumns(line) >= DVDCollectorColumns;
}

void TfrmDVDCollector1::OpenSource()
{
    const QString path = txtData->text();
    if (Trim(path).isEmpty())
        throw EInOutError(QStringLiteral("File not found. No data file was named."));
    // The data file is read line by line: only the line being written is
    // in memory. The first line holds the column headings.
    FReader = std::make_unique<CsvText::TLineReader>(true);
    FReader->Open(path);
    QString heading;
    const bool any = FReader->Next(heading);
    if (!any || !IsDVDCollectorHeading(heading))
        RaiseNotASource(QStringLiteral("a DVD Collector data file"),
                        QStringLiteral("its first line has %1, the heading of a data file at least %2")
                            .arg(Counted(any ? CsvText::CountCsvColumns(heading) : 0, QStringLiteral("column")))
                            .arg(DVDCollectorColumns));
}

bool TfrmDVDCollector1::NextRecord()
{
    return FReader->Next(FLine);
}

void TfrmDVDCollector1::FreeSource()
{
    FReader.reset();
    FLine.clear();
}

void TfrmDVDCollector1::ImportRecord()
{
    const QStringList fields = CsvText::SplitCsvFields(FLine);
    auto field = [&fields](int n) { return UnquoteField(CsvText::Field(fields, n)); };

    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &videoCustom = Rows().Rs(QStringLiteral("VideoCustom"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    video.AddNew();
    videoCustom.AddNew();

    const QString title = field(1).left(TitleLength);
    const QString titleSort = ImportRoutines::SortBy(title);
    video.SetCollect(QStringLiteral("Title"), Variant(title));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(titleSort));
    video.SetCollect(QStringLiteral("ReleaseYear"), Variant(field(3).right(4)));
    video.SetCollect(QStringLiteral("BarCode"), Variant(field(6)));
    Rows().SetLookup(videoCustom, QStringLiteral("Custom05ID"), QStringLiteral("VideoCustom05"), field(8));

    const Variant videoId = TImportRows::UpdateAndKey(video, QStringLiteral("VideoID"));
    videoCustom.SetCollect(QStringLiteral("VideoID"), videoId);
    videoCustom.Update();
    TImportRows::MakeCurrent(videoCustom);

    contents.AddNew();
    contents.SetCollect(QStringLiteral("VideoID"), videoId);
    contents.SetCollect(QStringLiteral("Index"), Variant(uint8_t(1)));
    contents.SetCollect(QStringLiteral("Title"), Variant(title));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(titleSort));
    contents.Update();
    TImportRows::MakeCurrent(contents);
}
