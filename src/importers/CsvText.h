// Reading comma-separated text files: decoding, lines and fields.
//
// Decoding: a byte-order mark selects UTF-8 (EF BB BF), UTF-16 little-endian
// (FF FE) or big-endian (FE FF). Without one, a text that is valid UTF-8
// throughout and holds bytes above 127 is UTF-8 (the system's own encoding
// here); any other is in the ANSI code page. A decoded text that holds a
// U+0000 character is not a text file and is refused (binary data would
// otherwise turn into titles of garbage).
//
// Lines: CR LF, a lone LF and a lone CR each end a line; a line break at the
// very end of the text does not start a further (empty) line, an empty line
// inside the text is a line of its own. With keepQuotedBreaks, a line break
// inside a double-quoted field (quotes counted as the field reader counts
// them: every double quote flips the state) belongs to the field and does not
// end the line; a quote that is never closed before the end of the text does
// not join anything (its line is split at its breaks as usual).
//
// Fields: field N of a line is what GetDelimitedField (core/VekCommonText.h)
// gives with the delimiter ",": a double quote flips the quote state, a
// comma outside quotes ends a field, one leading and then one trailing
// double quote are removed from the field. SplitCsvFields returns every
// field of a line in one pass, with exactly those results.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace CsvText {

// Whether bytes are UTF-8 text as decoding takes it without a byte-order
// mark: valid UTF-8 throughout (no overlong form, surrogate or code point
// above U+10FFFF, no sequence cut at the end) with at least one byte above
// 127. Fed piece by piece, in order.
class TUtf8Scan
{
public:
    void Feed(QByteArrayView bytes);
    bool IsUtf8Text() const { return FValid && FNeed == 0 && FAbove127; }
    bool Valid() const { return FValid; }

private:
    int FNeed = 0;  // continuation bytes still to come
    unsigned char FLow = 0x80, FTop = 0xBF;  // the range of the next one
    bool FValid = true;
    bool FAbove127 = false;
};

// The bytes of a text file decoded as described above; raises Exception
// "<name> is not a text file." for binary data (name: the file's path, or
// "The data" when empty).
QString DecodeTextBytes(const QByteArray &bytes, const QString &name = QString());
// The whole file read and decoded; raises EFOpenError when it cannot be
// read, is not a regular file or is larger than MaxTextFileBytes.
constexpr qint64 MaxTextFileBytes = qint64(1) << 30;
QString ReadTextFile(const QString &path);

// The lines of a text.
QStringList SplitLines(const QString &text, bool keepQuotedBreaks);

// The lines of a text file read one at a time, as SplitLines(ReadTextFile(
// path), keepQuotedBreaks) gives them, holding only the lines not yet
// taken (and, for a quoted break, the text up to the next double quote).
// A file without a byte-order mark is read through once before its first
// line, piece by piece, to tell UTF-8 from the ANSI code page.
// Raises as ReadTextFile does: EFOpenError when the file cannot be opened,
// Exception for binary data (when the reader reaches it), EReadError when
// reading fails; a file that grows past MaxTextFileBytes while it is read
// is refused when the bound is passed.
class TLineReader
{
public:
    explicit TLineReader(bool keepQuotedBreaks) : FKeepQuotedBreaks(keepQuotedBreaks) {}
    ~TLineReader();
    TLineReader(const TLineReader &) = delete;
    TLineReader &operator=(const TLineReader &) = delete;

    void Open(const QString &path);
    void Close();
    // The next line; false at the end of the text.
    bool Next(QString &line);

private:
    // Appends the next piece of the file to FText; false at its end.
    bool Fill();
    // True when a double quote follows position i of FText.
    bool QuoteAfter(qsizetype i);
    // Reads the file from the position after first (its first bytes, taken
    // already) to its end through a UTF-8 scan, then goes back there.
    bool WholeFileIsUtf8(const QByteArray &first);
    // read(2) of the file, again when interrupted; raises EReadError.
    qint64 ReadSome(char *data, qint64 size);

    bool FKeepQuotedBreaks;
    int FFd = -1;
    QString FPath;
    qint64 FRead = 0;
    bool FStarted = false;  // the byte-order mark was looked for
    bool FEnd = false;
    int FEncoding = -1;     // QStringConverter::Encoding, -1: the ANSI code page
    void *FDecoder = nullptr;  // QStringDecoder for the Unicode encodings
    QString FText;          // decoded text not yet taken, from FPos on
    qsizetype FPos = 0;
    qsizetype FQuoteSeen = -1;  // a double quote in FText at that position
};

// Every field of a line as GetDelimitedField(line, N, ",") gives it, for
// N = 1 .. the number of fields. With undoubleQuotes, a field that was
// written in quotes has each doubled quote inside it turned into one.
QStringList SplitCsvFields(const QString &line, bool undoubleQuotes = false);

// The number of columns a line is written with: the commas outside double
// quotes plus one (a trailing empty column counts, unlike in
// SplitCsvFields).
int CountCsvColumns(const QString &line);

// Field n (1-based) of fields, empty when there is no such field.
inline QString Field(const QStringList &fields, int n)
{
    return n >= 1 && n <= fields.size() ? fields[n - 1] : QString();
}

// The items of a list written in one column: a non-empty column with k
// commas has k + 1 items, item i being field i of the column (empty items
// included); an empty column has none.
QStringList SplitList(const QString &column);

} // namespace CsvText
