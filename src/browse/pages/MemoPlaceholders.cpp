#include "browse/pages/MemoPlaceholders.h"

#include "browse/pages/BrowseTempFiles.h"
#include "browse/pages/PageDatabase.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/Exception.h"

#include <QBuffer>

namespace {

const QString kStyleStart = QStringLiteral("<style type=\"text/css\">");

// The zlib-compressed content of a long binary field, inflated; empty when
// it is not compressed (or empty).
QByteArray Inflated(QByteArray Stream)
{
    if (Stream.isEmpty())
        return QByteArray();
    QBuffer buffer(&Stream);
    buffer.open(QIODevice::ReadWrite);
    return DecompressStream(buffer) ? Stream : QByteArray();
}

// The stored memo a placeholder names.
QString MemoHTML(TPageDatabase &Db, const QString &Placeholder)
{
    TMemoConverter &converter = Db.Templates.MemoConverter;
    const QString table = GetDelimitedField(Placeholder, 2, QStringLiteral(":"), true);
    if (table.compare(QLatin1String("dbinfo"), Qt::CaseInsensitive) == 0) {
        if (!Db.Database)
            throw Exception(QStringLiteral("No database is open"));
        std::unique_ptr<DAORecordset> rs = Db.Database->OpenRecordset(QStringLiteral("DatabaseInformation"),
                                                                      Variant(int32_t(dao::dbOpenTable)));
        QByteArray notes;
        TPageDatabase::BinaryFieldToStream(notes, *rs, QStringLiteral("Notes"));
        return converter.ConvertToHTML(Inflated(notes));
    }
    const QString fieldName = GetDelimitedField(Placeholder, 3, QStringLiteral(":"), true);
    const QString idText = Trim(GetDelimitedField(Placeholder, 4, QStringLiteral(":"), true));
    bool ok = false;
    const int id = idText.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The memo placeholder \"%1\" names no record.").arg(Placeholder));
    const TDBTable *dbTable = Db.Tables.GetItem(table);
    if (!table.endsWith(QLatin1String("Image"), Qt::CaseInsensitive)) {
        const TDBField *field = dbTable->Fields.GetItem(fieldName);
        DAORecordset *rs = Db.LocateFieldRecord(*dbTable, *field, id);
        if (!rs)
            return QString();
        QByteArray memo;
        TPageDatabase::BinaryFieldToStream(memo, *rs, field->Name());
        QString html = converter.ConvertToHTML(Inflated(memo));
        if (html.isEmpty()) {
            // A memo kept as plain text only.
            const QString plain =
                VariantToString(rs->GetCollect(Variant(field->Name() + QStringLiteral("_PlainText"))));
            html = converter.ConvertToHTML(ToAnsi(plain));
        }
        return html;
    }
    // A picture table's memo: the field's last character numbers the picture.
    DAORecordset &rs = RecordsetOf(*dbTable);
    bool numbered = false;
    int number = fieldName.right(1).toInt(&numbered);
    if (!numbered)
        number = 1;
    rs.Seek2(QStringLiteral("="), Variant(int32_t(id)), Variant(int32_t(number)));
    if (rs.NoMatch())
        return QString();
    QByteArray memo;
    TPageDatabase::BinaryFieldToStream(memo, rs, fieldName.left(fieldName.size() - 1));
    return converter.ConvertToHTML(Inflated(memo));
}

// The converters' style sheets as one block for the page's head (without
// the element's tags when the page has its style element already).
QString StyleBlock(const QStringList &Sheets, bool PageHasStyle)
{
    QString block = PageHasStyle ? QString() : kStyleStart;
    for (const QString &file : Sheets) {
        QString sheet = ReadTextFile(file);
        const qsizetype nl = sheet.indexOf(QLatin1Char('\n'));
        sheet = nl < 0 ? QString() : sheet.mid(nl + 1);
        block += QStringLiteral("\r\n") + sheet;
        while (block.endsWith(QLatin1Char('\n')) || block.endsWith(QLatin1Char('\r')))
            block.chop(1);
    }
    if (!PageHasStyle)
        block += QStringLiteral("\r\n</style>");
    return block;
}

// The style block placed in the page: into its style element when it has
// one, else before the end of its head (at the start of a page without
// one).
QString InsertStyles(const QString &Page, const QStringList &Sheets)
{
    const qsizetype style = Page.indexOf(kStyleStart, 0, Qt::CaseInsensitive);
    if (style >= 0) {
        const qsizetype end = Page.indexOf(QLatin1String("</style>"), style, Qt::CaseInsensitive);
        if (end >= 0)
            return Page.left(end) + StyleBlock(Sheets, true) + QStringLiteral("\r\n") + Page.mid(end);
    }
    const qsizetype head = std::max<qsizetype>(0, Page.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive));
    return Page.left(head) + StyleBlock(Sheets, false) + QStringLiteral("\r\n") + Page.mid(head);
}

}  // namespace

QString ReplaceMemoPlaceholders(const QString &Text, bool RemoveTemplateLinks, QStringList *ImageFiles)
{
    TPageDatabase *db = PageDatabase();
    if (!db || !Text.contains(QLatin1String("*rtf:"), Qt::CaseInsensitive))
        return Text;
    TMemoConverter &converter = db->Templates.MemoConverter;
    converter.Reset();
    converter.RemoveTemplateLinks = RemoveTemplateLinks;
    auto dropFiles = [](QStringList &files) {
        for (const QString &f : files)
            DeleteOwnTempFile(f);
        files.clear();
    };
    try {
        QString result;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype start = Text.indexOf(QLatin1String("*rtf:"), pos, Qt::CaseInsensitive);
            const qsizetype end = start < 0 ? -1 : Text.indexOf(QLatin1Char('*'), start + 1);
            if (end < 0)
                break;
            result += QStringView(Text).mid(pos, start - pos);
            result += MemoHTML(*db, Text.mid(start + 1, end - start - 1));
            pos = end + 1;
        }
        result += QStringView(Text).mid(pos);
        if (!converter.CSSFiles.isEmpty())
            result = InsertStyles(result, converter.CSSFiles);
        dropFiles(converter.CSSFiles);
        if (ImageFiles)
            *ImageFiles << converter.ImageFiles;
        converter.ImageFiles.clear();
        return result;
    } catch (...) {
        dropFiles(converter.CSSFiles);
        dropFiles(converter.ImageFiles);
        return Text;
    }
}
