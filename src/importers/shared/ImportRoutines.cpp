// The shared import routines. May call: the DAO wrappers, the text
// procedures, the ANSI code page, the picture codecs, the XML reader and
// Qt Network.
#include "importers/shared/ImportRoutines.h"

#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/xml/NativeXml.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace ImportRoutines {

namespace {

// Table-type and snapshot recordsets.
const Variant OpenTable = Variant(int32_t(1));
const Variant OpenSnapshot = Variant(int32_t(4));

// Splits at the last blank: "after, before"; without a blank unchanged.
QString SurnameFirst(const QString &value)
{
    const qsizetype p = value.lastIndexOf(QLatin1Char(' '));
    if (p < 0)
        return value;
    return value.mid(p + 1) + QStringLiteral(", ") + value.left(p);
}

bool IsHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

// ------------------------------------------------------------------ Lookups

int SaveLookupItem(DAODatabase &db, const QString &Table, const QString &Field, const QString &Value,
                   const QString &SortByValue, const QString &IMDB)
{
    if (Trim(Value).isEmpty())
        return -1;
    std::unique_ptr<DAORecordset> rs = db.OpenRecordset(Table, OpenTable);
    rs->SetIndex(Field);
    return SaveLookupItem(*rs, Table, Field, Value, SortByValue, IMDB);
}

int SaveLookupItem(DAORecordset &rs, const QString &Table, const QString &Field, const QString &Value,
                   const QString &SortByValue, const QString &IMDB)
{
    const QString value = Trim(Value);
    if (value.isEmpty())
        return -1;

    // A stored text is at most 50 characters, so a longer value is found by
    // its cut once it has been added.
    rs.Seek1(QStringLiteral("="), value);
    if (rs.NoMatch() && value.size() > LookupTextLength)
        rs.Seek1(QStringLiteral("="), LeftChars(value, LookupTextLength));

    if (rs.NoMatch()) {
        rs.AddNew();
        rs.SetCollect(Field, LeftChars(value, LookupTextLength));
        if (Table == QLatin1String("CrewRole"))
            rs.SetCollect(QStringLiteral("FIELD_GUID"), CreateGUIDString());
        else if (!SortByValue.isEmpty())
            rs.SetCollect(QStringLiteral("SortBy"), LeftChars(SortByValue, LookupSortByLength));
        else if (Table == QLatin1String("Person") || Table == QLatin1String("Borrower") ||
                 Table == QLatin1String("Owner"))
            rs.SetCollect(QStringLiteral("SortBy"), LeftChars(SurnameFirst(value), LookupSortByLength));
        else
            rs.SetCollect(QStringLiteral("SortBy"), LeftChars(SortBy(value), LookupSortByLength));
        if (Table == QLatin1String("Person"))
            rs.SetCollect(QStringLiteral("IMDBID"), IMDB);
        rs.Update();
        rs.SetBookmark(rs.LastModified());
    }
    // The key field's name made once for a run of lookups on one table (the
    // recordset finds a name it was given before by the name's address).
    thread_local QString lastTable, keyField;
    if (Table != lastTable) {
        lastTable = Table;
        keyField = Table + QStringLiteral("ID");
    }
    return rs.GetCollect(keyField).ToInt();
}

QString ReadLookupItem(DAODatabase &db, int ID, const QString &Table, const QString &Index, const QString &Field)
{
    if (ID == -1)
        return QString();
    std::unique_ptr<DAORecordset> rs = db.OpenRecordset(Table, OpenTable);
    rs->SetIndex(Index);
    rs->Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    if (rs->NoMatch())
        return QString();
    return VariantToString(rs->GetCollect(Field));
}

int AddUpTotalTime(DAODatabase &db, int VideoID)
{
    std::unique_ptr<DAORecordset> rs =
        db.OpenRecordset(QStringLiteral("SELECT SUM(Length) FROM Contents WHERE VideoID = ") + QString::number(VideoID),
                         OpenSnapshot);
    return rs->GetCollect(Variant(int32_t(0))).ToInt();
}

// ---------------------------------------------------------- Binary fields

void StreamToBinaryFld(const QByteArray &S, DAORecordset &Rs, const QString &Fld)
{
    const qsizetype size = S.size();
    const qsizetype count = size / BinaryChunkSize + 1;
    std::unique_ptr<DAOField> field = Rs.Fields()->GetItem(Fld);
    Rs.SetCollect(Fld, Variant::Null());
    for (qsizetype i = 1; i <= count; ++i) {
        const qsizetype offset = (i - 1) * BinaryChunkSize;
        const qsizetype length = i < count ? BinaryChunkSize : size - offset;
        field->AppendChunk(Variant(S.mid(offset, length)));
    }
}

void StringToBinaryFld(const QString &Value, DAORecordset &Rs, const QString &Fld)
{
    StreamToBinaryFld(ToAnsi(Value), Rs, Fld);
}

void BinaryFldToStream(QByteArray &S, DAORecordset &Rs, const QString &Fld)
{
    S.clear();
    try {
        QByteArray read;
        ReadBinaryChunks(Rs, Fld, read);
        S = std::move(read);
    } catch (...) {
        // Half a picture is worse than none: the caller sees an empty field.
        S.clear();
    }
}

// ----------------------------------------------------------------- Pictures

void ConvertImageToJPEG(QByteArray &Stream)
{
    if (Stream.isEmpty())
        return;
    try {
        QImage picture;
        if (DecodePicture(Stream, "jpeg", picture))
            return;
        const bool decoded = DecodePicture(Stream, "gif", picture) || DecodePicture(Stream, "png", picture) ||
                             DecodePicture(Stream, "bmp", picture);
        // The picture is drawn on a white one of its size, so that transparent
        // parts come out white (JPEG has no transparency).
        QImage toWrite;
        if (decoded && !picture.isNull()) {
            toWrite = QImage(picture.size(), QImage::Format_RGB32);
            toWrite.fill(Qt::white);
            QPainter painter(&toWrite);
            painter.drawImage(0, 0, picture);
        }
        QByteArray jpeg;
        if (!toWrite.isNull() && EncodePicture(toWrite, "jpeg", jpeg)) {
            Stream = std::move(jpeg);
            return;
        }
    } catch (...) {
    }
    Stream.clear();
}

// ------------------------------------------------------------ Plain texts

QString FormatDate(const QString &Year, const QString &Month, const QString &Day)
{
    QString year = Year;
    QString month = Month;
    QString day = Day;
    if (year.size() == 2)
        year.prepend(QStringLiteral("20"));
    if (month.size() == 1)
        month.prepend(QLatin1Char('0'));
    if (day.size() == 1)
        day.prepend(QLatin1Char('0'));
    return LeftChars(year + month + day, 8);
}

QString SortBy(const QString &Value)
{
    try {
        // The articles of "The|A|Den|Det", each with its upper-case prefix.
        static const auto articles = [] {
            const QString list = QStringLiteral("The|A|Den|Det");
            const int n = CountOccurrences(QStringLiteral("|"), list) + 1;
            std::vector<std::pair<QString, QString>> a;
            for (int i = 1; i <= n; ++i) {
                const QString article = GetDelimitedField(list, i, QStringLiteral("|"));
                a.emplace_back(article, LocaleUpperCase(article) + QLatin1Char(' '));
            }
            return a;
        }();
        // Only the start of the value is compared: the prefixes are ASCII
        // letters and a blank, which no upper-casing of the characters
        // after them can reach.
        constexpr qsizetype kLongestPrefix = 4;
        qsizetype head = kLongestPrefix + 1;
        if (head < Value.size() && Value.at(head - 1).isHighSurrogate())
            ++head;
        const QString upper = LocaleUpperCase(Value.left(head));
        for (const auto &[article, prefix] : articles)
            if (upper.startsWith(prefix))
                return Value.mid(prefix.size()) + QStringLiteral(", ") + Value.left(article.size());
    } catch (...) {
    }
    return Value;
}

QString SortByName(const QString &Value)
{
    return SurnameFirst(Value);
}

QString GetDigits(const QString &S)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    QString result;
    for (const QChar c : S) {
        // ASCII digits only: other scripts' digits and superscripts would
        // make a number no conversion reads.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            result += c;
        else if (c == QLatin1Char('.'))
            result += separator;
    }
    return result;
}

QString ReadStringSubNodeUtf8(const TXmlNode &Node, const char *Path)
{
    // The steps are the parts between the slashes, each copied with the NUL
    // that ends it.
    TXmlNode node = Node;
    QVarLengthArray<char, 128> step;
    for (const char *from = Path;;) {
        const char *to = std::strchr(from, '/');
        const qsizetype length = to ? to - from : qsizetype(std::strlen(from));
        if (length == 0 || node.IsNull())
            return QString();
        step.resize(length + 1);
        std::memcpy(step.data(), from, size_t(length));
        step[length] = '\0';
        node = node.FindNodeUtf8(step.data());
        if (node.IsNull())
            return QString();
        if (!to)
            break;
        from = to + 1;
    }
    return node.ValueAsString();
}

QString ReadStringSubNode(const TXmlNode &Node, const QString &Path)
{
    if (!Path.contains(QLatin1Char('"')) && !Path.contains(QChar(0)))
        return ReadStringSubNodeUtf8(Node, Path.toUtf8().constData());
    const QString delim = QStringLiteral("/");
    const int steps = CountOccurrences(delim, Path) + 1;
    TXmlNode node = Node;
    for (int i = 1; i <= steps; ++i) {
        const QString name = GetDelimitedField(Path, i, delim);
        if (name.isEmpty() || node.IsNull())
            return QString();
        node = node.FindNode(name);
        if (node.IsNull())
            return QString();
    }
    return node.ValueAsString();
}

QString GetUniqueFilename(const QString &Ext, const QString &Folder)
{
    if (Ext.contains(QLatin1Char('/')) || Ext.contains(QLatin1Char('\\')))
        throw Exception(QStringLiteral("The file extension \"%1\" is not valid.").arg(Ext));
    QString folder = Folder.isEmpty() ? QDir::tempPath() : Folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QTemporaryFile file(folder + QStringLiteral("VEKXXXXXX.") + Ext);
    file.setAutoRemove(false);
    if (!file.open())
        throw Exception(QStringLiteral("No unique file could be created in the folder \"%1\": %2")
                            .arg(QDir::toNativeSeparators(folder), file.errorString()));
    const QString name = QDir::cleanPath(file.fileName());
    file.close();
    return name;
}

// ----------------------------------------------------------------- Download

TImageDownloader::TImageDownloader(QObject *parent)
    : QObject(parent), HttpCli(new QNetworkAccessManager(this)), timHttpCli(new QTimer(this))
{
    HttpCli->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Redirections are followed here, one GET each, so that their number and
    // their schemes are checked before anything is requested.
    HttpCli->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    timHttpCli->setObjectName(QStringLiteral("timHttpCli"));
    timHttpCli->setInterval(DefaultTimeoutMs);
    connect(timHttpCli, &QTimer::timeout, this, &TImageDownloader::timHttpCliTimer);
}

TImageDownloader::~TImageDownloader()
{
    if (FReply)
        FReply->abort();
}

void TImageDownloader::timHttpCliTimer()
{
    timHttpCli->stop();
    FTimedOut = true;
    if (FReply)
        FReply->abort();
}

bool TImageDownloader::Get(const QUrl &url, QByteArray &body, QUrl &redirection)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible)"));
    request.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    std::unique_ptr<QNetworkReply> reply(HttpCli->get(request));
    FReply = reply.get();
    FTooLarge = false;
    // A body beyond any picture's size (announced or received) ends the
    // download instead of filling the memory.
    connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if ((received > MaxBytes || total > MaxBytes) && FReply) {
            FTooLarge = true;
            FReply->abort();
        }
    });
    QEventLoop loop;
    connect(FReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!FReply->isFinished() && !FTimedOut)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    FReply = nullptr;

    if (FTimedOut || FTooLarge || reply->error() != QNetworkReply::NoError)
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return false;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status >= 300 && target.isValid() && !target.isEmpty()) {
        redirection = url.resolved(target);
        return true;
    }
    body = reply->readAll();
    return true;
}

bool TImageDownloader::DownloadImage(QByteArray &S, const QString &Url)
{
    QString url = ReplaceString(Url, QStringLiteral(" "), QStringLiteral("%20"), false);
    url = ReplaceString(url, QStringLiteral("#"), QStringLiteral("%23"), false);
    S.clear();
    if (url.isEmpty())
        return true;
    if (FReply)
        return false;  // one download at a time

    QUrl current(url, QUrl::TolerantMode);
    FTimedOut = false;
    timHttpCli->start();
    bool ok = false;
    for (int redirections = 0;; ++redirections) {
        if (!current.isValid() || !IsHttpScheme(current) || current.host().isEmpty())
            break;
        QUrl next;
        QByteArray body;
        if (!Get(current, body, next))
            break;
        if (next.isEmpty()) {
            S = std::move(body);
            ok = true;
            break;
        }
        if (redirections == MaxRedirections)
            break;
        current = next;
    }
    timHttpCli->stop();
    return ok;
}

} // namespace ImportRoutines
