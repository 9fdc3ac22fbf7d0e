#include "browse/pages/VekXSLParser.h"

#include "browse/pages/PageDatabase.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/ole/Exception.h"
#include "platform/win/FileErrors.h"
#include "platform/win/RegularFile.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

TVekXSLParser *XSLParser = nullptr;

void CreateXSLParser()
{
    FreeXSLParser();
    XSLParser = new TVekXSLParser();
}

void FreeXSLParser()
{
    delete XSLParser;
    XSLParser = nullptr;
}

namespace {

// A template is a small text file; anything larger is not one.
constexpr qint64 kMaxTemplateSize = 16 * 1024 * 1024;

const QString kDataTag = QStringLiteral("<?data");
const QString kStylesheetTag = QStringLiteral("<xsl:stylesheet");

// The keys whose value names a folder or a whole file: kept as written,
// since on a file system that tells case apart the lower-cased name would
// be another one. Every other value is lower-cased.
bool NamesAPlace(const QString &key)
{
    return key == QLatin1String("folder") || key == QLatin1String("filename") || key == QLatin1String("imagefolder");
}

bool Is(const QString &value, const char *word)
{
    return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A decimal integer; fallback when the text is not one.
int32_t ToIntDef(const QString &value, int32_t fallback)
{
    bool ok = false;
    const int32_t v = value.toInt(&ok, 10);
    return ok ? v : fallback;
}

// The template's lines, read as UTF-8 with a bound on the size.
QStringList ReadTemplateLines(const QString &filename)
{
    QByteArray bytes;
    QString reason;
    if (ReadRegularFileBytes(filename, kMaxTemplateSize, bytes, reason) != TRegularRead::Ok)
        throw EFOpenError(filename, reason);
    QStringDecoder utf8(QStringConverter::Utf8); // skips a byte-order mark
    const QString text = utf8.decode(bytes);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

} // namespace

void TVekXSLParser::Clear()
{
    *this = TVekXSLParser();
}

void TVekXSLParser::Parse(const QString &Filename)
{
    Clear();
    if (!FileExistsEx(Filename))
        throw Exception(QStringLiteral("Template file (\"%1\") could not be found.").arg(Filename));
    const QStringList lines = ReadTemplateLines(Filename);
    for (const QString &raw : lines) {
        // The stylesheet element ends the header only when it starts the line.
        if (AsciiLowerCase(Trim(raw.left(kStylesheetTag.size()))) == kStylesheetTag)
            break;
        const QString line = Trim(raw);
        if (!line.startsWith(kDataTag, Qt::CaseInsensitive))
            continue;
        const QString body = line.mid(kDataTag.size());
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue; // no key
        const QString key = Trim(body.left(eq)).toLower();
        QString value;
        const qsizetype end = body.indexOf(QLatin1String("?>"), eq + 1);
        if (end >= 0) {
            value = Trim(body.mid(eq + 1, end - eq - 1));
            if (value.startsWith(QLatin1Char('"')))
                value.remove(0, 1);
            if (value.endsWith(QLatin1Char('"')))
                value.chop(1);
        }
        ApplyEntry(key, NamesAPlace(key) ? value : value.toLower());
    }
    std::sort(FProcInstr.begin(), FProcInstr.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (FRecordData)
        FTemplateType = ttyUnknown;
    std::sort(FLookupTables.begin(), FLookupTables.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

void TVekXSLParser::ApplyEntry(const QString &key, const QString &value)
{
    if (key == QLatin1String("table")) {
        try {
            if (TPageDatabase *db = PageDatabase())
                if (TDBTable *table = db->Tables.GetItem(Variant(value)))
                    FTable = table->TblName;
        } catch (const std::exception &) {
            // an unknown table leaves the table as it was
        }
    } else if (key == QLatin1String("type")) {
        FTemplateType = Is(value, "index") ? ttyIndex : Is(value, "list") ? ttyList : ttyRecord;
    } else if (key == QLatin1String("previewpanepos")) {
        if (Is(value, "right"))
            FPreviewPanePos = pppRight;
    } else if (key == QLatin1String("recordspage") || key == QLatin1String("recordsperpage")) {
        // A page holds at least one record: the browser divides by this.
        FRecordsPerPage = ToIntDef(value, kDefaultRecordsPerPage);
        if (FRecordsPerPage < 1)
            FRecordsPerPage = kDefaultRecordsPerPage;
    } else if (key == QLatin1String("validatelinks")) {
        if (Is(value, "no"))
            FValidateLinks = false;
    } else if (key == QLatin1String("memoplaintext") || key == QLatin1String("memonoformatting")) {
        if (Is(value, "yes"))
            FMemoPlainText = true;
    } else if (key == QLatin1String("orderby")) {
        FOrderBy = value;
    } else if (key == QLatin1String("newrecords")) {
        FNewRecords = std::min(ToIntDef(value, 0), 99);
    } else if (key == QLatin1String("noduplicateimages")) {
        if (Is(value, "yes"))
            FNoDuplicateImages = true;
    } else if (key == QLatin1String("prefix")) {
        FPrefix = value;
    } else if (key == QLatin1String("suffix")) {
        FSuffix = value;
    } else if (key == QLatin1String("fileext")) {
        FFileExt = value;
    } else if (key == QLatin1String("folder")) {
        FFolder = value;
    } else if (key == QLatin1String("filename")) {
        FFilename = value;
    } else if (key == QLatin1String("filenamerecordtitle")) {
        if (Is(value, "yes"))
            FFilenameRecordTitle = true;
    } else if (key == QLatin1String("imagefolder")) {
        FImageFolder = value;
    } else if (key == QLatin1String("linktofield")) {
        FLinkToField.Table = GetDelimitedField(value, 1, QStringLiteral("."));
        FLinkToField.Field = GetDelimitedField(value, 2, QStringLiteral("."));
    } else if (key == QLatin1String("leadingzeros")) {
        FLeadingZeros = ToIntDef(value, 0);
    } else if (key == QLatin1String("lookuptable")) {
        FLookupTables.append(value);
    } else if (key == QLatin1String("recorddata")) {
        FRecordData = true;
    } else if (key == QLatin1String("useexternalimagefilename")) {
        if (Is(value, "yes"))
            FUseExternalImageFilename = true;
    } else if (key == QLatin1String("overview")) {
        if (Is(value, "yes"))
            FOverview = true;
    } else if (key == QLatin1String("overviewsimple")) {
        if (Is(value, "yes"))
            FOverviewSimple = true;
    } else if (key == QLatin1String("skipiffileexists")) {
        if (Is(value, "yes"))
            FSkipIfFileExists = true;
    } else if (key == QLatin1String("pickoftheday")) {
        ApplyPickOfTheDay(value);
    } else if (key == QLatin1String("displaywaiticon")) {
        if (Is(value, "yes"))
            FDisplayWaitIcon = dwiYes;
        else if (Is(value, "no"))
            FDisplayWaitIcon = dwiNo;
    } else if (key == QLatin1String("toc")) {
        if (Is(value, "no"))
            FToc = false;
    } else {
        FProcInstr.append(key + QLatin1Char('=') + value);
    }
}

// "table", "table,filter" or "table,digits,filter"; digits "1" asks for a
// new pick on every page.
void TVekXSLParser::ApplyPickOfTheDay(const QString &value)
{
    const qsizetype first = value.indexOf(QLatin1Char(','));
    if (first < 0) {
        FPickOfTheDay_Table = value;
        return;
    }
    FPickOfTheDay_Table = Trim(value.left(first));
    const QString second = GetDelimitedField(value, 2, QStringLiteral(","));
    if (IsAllDigits(second)) {
        FPickOfTheDay_AlwaysRefresh = second == QLatin1String("1");
        const qsizetype next = value.indexOf(QLatin1Char(','), first + 1);
        FPickOfTheDay_Filter = next < 0 ? QString() : value.mid(next + 1);
    } else {
        FPickOfTheDay_Filter = Trim(value.mid(first + 1));
    }
}

QString TVekXSLParser::GetProcInstr(const QString &ID) const
{
    for (const QString &entry : FProcInstr) {
        if (entry.left(ID.size()).compare(ID, Qt::CaseInsensitive) == 0) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            return eq < 0 ? QString() : Trim(entry.mid(eq + 1));
        }
    }
    return QString();
}
