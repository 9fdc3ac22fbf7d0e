#include "importers/CsvText.h"

#include "core/VekCommonFiles.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/Exception.h"

#include "platform/win/FileErrors.h"
#include "platform/win/RegularFile.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace CsvText {

namespace {

bool StartsWith(const QByteArray &bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

// How much of a file is read at a time.
constexpr qsizetype kPieceBytes = 65536;

// A failed read of the file at path (errno says why).
[[noreturn]] void RaiseReadError(const QString &path)
{
    throw EReadError(QStringLiteral("Stream read error: \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

bool IsBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The quotes and fields of a line being scanned, one character at a time.
struct TLineScan {
    qsizetype FieldStart = 0;
    bool InQuotes = false;
    bool FieldQuoted = false;  // the current field begins with a double quote

    // Takes the character at i of the line; true when it is a line break
    // (which ends the line unless InQuotedField and its quote closes later).
    bool Break(QChar c, qsizetype i)
    {
        if (c == QLatin1Char('"')) {
            if (i == FieldStart)
                FieldQuoted = true;
            InQuotes = !InQuotes;
            return false;
        }
        if (c == QLatin1Char(',') && !InQuotes) {
            FieldStart = i + 1;
            FieldQuoted = false;
            return false;
        }
        return IsBreak(c);
    }
    bool InQuotedField() const { return InQuotes && FieldQuoted; }
};

// One field as the field reader gives it: one leading, then one trailing
// double quote removed; with undouble, a quoted field's doubled quotes
// become one.
QString Unquote(QStringView raw, bool undouble)
{
    const bool quoted = raw.startsWith(QLatin1Char('"'));
    if (quoted)
        raw = raw.mid(1);
    if (raw.endsWith(QLatin1Char('"')))
        raw.chop(1);
    QString field = raw.toString();
    if (quoted && undouble)
        field.replace(QLatin1String("\"\""), QLatin1String("\""));
    return field;
}

} // namespace

void TUtf8Scan::Feed(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (FValid && p < end) {
        const unsigned char b = *p++;
        if (FNeed > 0) {
            if (b < FLow || b > FTop) {
                FValid = false;
                return;
            }
            --FNeed;
            FLow = 0x80;
            FTop = 0xBF;
            continue;
        }
        if (b < 0x80)
            continue;
        FAbove127 = true;
        // The lead byte: how many continuation bytes, and the range of the
        // first (no overlong form, no surrogate, nothing above U+10FFFF).
        if (b >= 0xC2 && b <= 0xDF) {
            FNeed = 1;
        } else if (b == 0xE0) {
            FNeed = 2;
            FLow = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            FNeed = 2;
        } else if (b == 0xED) {
            FNeed = 2;
            FTop = 0x9F;
        } else if (b == 0xF0) {
            FNeed = 3;
            FLow = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            FNeed = 3;
        } else if (b == 0xF4) {
            FNeed = 3;
            FTop = 0x8F;
        } else {
            FValid = false;
        }
    }
}

QString DecodeTextBytes(const QByteArray &bytes, const QString &name)
{
    QString text;
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        text = Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    else if (StartsWith(bytes, {0xFF, 0xFE}))
        text = Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    else if (StartsWith(bytes, {0xFE, 0xFF}))
        text = Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    else {
        TUtf8Scan scan;
        scan.Feed(bytes);
        text = scan.IsUtf8Text() ? Decode(QStringConverter::Utf8, bytes) : FromAnsi(bytes);
    }
    if (text.contains(QChar(0)))
        throw Exception((name.isEmpty() ? QStringLiteral("The data") : QStringLiteral("\"%1\"").arg(name))
                        + QStringLiteral(" is not a text file."));
    return text;
}

QString ReadTextFile(const QString &path)
{
    return DecodeTextBytes(ReadRegularFile(path, MaxTextFileBytes), path);
}

QStringList SplitLines(const QString &text, bool keepQuotedBreaks)
{
    QStringList lines;
    const qsizetype size = text.size();
    const qsizetype lastQuote = keepQuotedBreaks ? text.lastIndexOf(QLatin1Char('"')) : -1;
    qsizetype lineStart = 0;
    TLineScan scan;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (!scan.Break(c, i - lineStart))
            continue;
        // A break inside a quoted field whose quote closes later on stays in
        // the field.
        if (scan.InQuotedField() && i < lastQuote) {
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        lines.append(text.mid(lineStart, i - lineStart));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
        scan = TLineScan();
    }
    if (lineStart < size)
        lines.append(text.mid(lineStart));
    return lines;
}

TLineReader::~TLineReader()
{
    Close();
}

void TLineReader::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    delete static_cast<QStringDecoder *>(FDecoder);
    FDecoder = nullptr;
    FText.clear();
    FPos = 0;
    FRead = 0;
    FStarted = false;
    FEnd = false;
    FEncoding = -1;
    FQuoteSeen = -1;
}

void TLineReader::Open(const QString &path)
{
    Close();
    FPath = path;
    TRegularRead result;
    QString reason;
    FFd = OpenRegularFile(path, MaxTextFileBytes, result, reason);
    if (FFd < 0)
        throw EFOpenError(path, reason);
}

qint64 TLineReader::ReadSome(char *data, qint64 size)
{
    ssize_t n;
    do
        n = ::read(FFd, data, size_t(size));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        RaiseReadError(FPath);
    return n;
}

bool TLineReader::WholeFileIsUtf8(const QByteArray &first)
{
    TUtf8Scan scan;
    scan.Feed(first);
    const off_t back = ::lseek(FFd, 0, SEEK_CUR);
    if (back < 0)
        RaiseReadError(FPath);
    // A file past the bound is refused when the lines reach it.
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    for (qint64 read = first.size(); scan.Valid() && read <= MaxTextFileBytes;) {
        const qint64 n = ReadSome(piece.data(), piece.size());
        if (n == 0)
            break;
        scan.Feed(QByteArrayView(piece.constData(), n));
        read += n;
    }
    if (::lseek(FFd, back, SEEK_SET) != back)
        RaiseReadError(FPath);
    return scan.IsUtf8Text();
}

bool TLineReader::Fill()
{
    if (FEnd || FFd < 0)
        return false;
    QByteArray chunk(kPieceBytes, Qt::Uninitialized);
    qint64 n = ReadSome(chunk.data(), chunk.size());
    FRead += n;
    if (FRead > MaxTextFileBytes)
        throw EFOpenError(FPath, QStringLiteral("It is larger than %1 bytes.").arg(MaxTextFileBytes));
    chunk.truncate(n);
    if (!FStarted) {
        // The byte-order mark is looked for in the file's first bytes.
        while (chunk.size() < 3 && n > 0) {
            char more[3];
            n = ReadSome(more, 3 - chunk.size());
            if (n > 0) {
                chunk.append(more, n);
                FRead += n;
            }
        }
        FStarted = true;
        qsizetype skip = 0;
        if (StartsWith(chunk, {0xEF, 0xBB, 0xBF})) {
            FEncoding = QStringConverter::Utf8;
            skip = 3;
        } else if (StartsWith(chunk, {0xFF, 0xFE})) {
            FEncoding = QStringConverter::Utf16LE;
            skip = 2;
        } else if (StartsWith(chunk, {0xFE, 0xFF})) {
            FEncoding = QStringConverter::Utf16BE;
            skip = 2;
        } else if (WholeFileIsUtf8(chunk)) {
            FEncoding = QStringConverter::Utf8;
        }
        if (FEncoding >= 0)
            FDecoder = new QStringDecoder(QStringConverter::Encoding(FEncoding));
        chunk.remove(0, skip);
    }
    const bool last = chunk.isEmpty();
    QString text = FEncoding < 0 ? FromAnsi(chunk) : (*static_cast<QStringDecoder *>(FDecoder))(chunk);
    if (text.contains(QChar(0)))
        throw Exception(QStringLiteral("\"%1\" is not a text file.").arg(FPath));
    if (FPos > 0 && FPos >= FText.size() / 2) {
        // What was taken is dropped once it is most of the buffer.
        FText.remove(0, FPos);
        if (FQuoteSeen >= 0)
            FQuoteSeen -= FPos;
        FPos = 0;
    }
    FText += text;
    if (last) {
        FEnd = true;
        return !text.isEmpty();
    }
    return true;
}

bool TLineReader::QuoteAfter(qsizetype i)
{
    if (FQuoteSeen > i)
        return true;
    qsizetype from = i + 1;
    for (;;) {
        const qsizetype q = FText.indexOf(QLatin1Char('"'), from);
        if (q >= 0) {
            FQuoteSeen = q;
            return true;
        }
        from = std::max(from, FText.size());
        const qsizetype base = FPos;
        if (!Fill())
            return false;
        from -= base - FPos;  // the buffer may have dropped what was taken
    }
}

bool TLineReader::Next(QString &line)
{
    while (FPos >= FText.size())
        if (!Fill())
            return false;
    // Positions are kept relative to FPos: Fill may move the text.
    qsizetype i = 0;
    TLineScan scan;
    auto at = [this](qsizetype k) { return FText.at(FPos + k); };
    auto have = [this](qsizetype k) {
        while (FPos + k >= FText.size())
            if (!Fill())
                return false;
        return true;
    };
    for (;; ++i) {
        if (!have(i)) {
            line = FText.mid(FPos);
            FPos = FText.size();
            return true;
        }
        const QChar c = at(i);
        if (!scan.Break(c, i))
            continue;
        // A break inside a quoted field whose quote closes later on stays in
        // the field.
        if (FKeepQuotedBreaks && scan.InQuotedField()) {
            if (QuoteAfter(FPos + i)) {
                if (c == QLatin1Char('\r') && have(i + 1) && at(i + 1) == QLatin1Char('\n'))
                    ++i;
                continue;
            }
        }
        line = FText.mid(FPos, i);
        if (c == QLatin1Char('\r') && have(i + 1) && at(i + 1) == QLatin1Char('\n'))
            ++i;
        FPos += i + 1;
        return true;
    }
}

QStringList SplitCsvFields(const QString &line, bool undoubleQuotes)
{
    QStringList fields;
    const QStringView s(line);
    const qsizetype size = s.size();
    qsizetype start = 0;
    bool inQuotes = false;
    for (qsizetype p = 0; p < size; ++p) {
        const QChar c = s.at(p);
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char(',') && !inQuotes) {
            fields.append(Unquote(s.mid(start, p - start), undoubleQuotes));
            start = p + 1;
        }
    }
    // The record is closed by a delimiter of its own unless it ends with
    // one; a field still in quotes at the end is never closed.
    if (!line.endsWith(QLatin1Char(',')) && !inQuotes)
        fields.append(Unquote(s.mid(start), undoubleQuotes));
    return fields;
}

int CountCsvColumns(const QString &line)
{
    int columns = 1;
    bool inQuotes = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char(',') && !inQuotes)
            ++columns;
    }
    return columns;
}

QStringList SplitList(const QString &column)
{
    if (column.isEmpty())
        return {};
    QStringList items = SplitCsvFields(column);
    const qsizetype count = column.count(QLatin1Char(',')) + 1;
    while (items.size() < count)
        items.append(QString());
    items.resize(count);
    return items;
}

} // namespace CsvText
