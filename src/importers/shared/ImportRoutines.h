// The routines the importers share: find-or-add of lookup rows, long binary
// fields in 256 KB pieces, pictures normalised to JPEG, cover downloads, sort
// keys, date texts and XML sub-node texts.
//
// The main window offers them as its own methods (called through frmMain on
// the program's target database DB); here they take the database or the
// recordset they work on, so they can run on any open database.
//
// None of them shows a message. Database and conversion errors of
// SaveLookupItem, StreamToBinaryFld, StringToBinaryFld, AddUpTotalTime and
// ReadLookupItem reach the caller (the importer then rolls its run back);
// BinaryFldToStream, ConvertImageToJPEG and DownloadImage swallow theirs.
//
// Streams are byte buffers (QByteArray), as in the image model.
#pragma once

#include "dao/DAOChunks.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DAODatabase;
class DAORecordset;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;
class TXmlNode;

namespace ImportRoutines {

// Size of one piece of a long binary field: no single DAO call carries more.
constexpr int BinaryChunkSize = DAOBinaryChunkSize;
// Lengths of a lookup row's text and sort key.
constexpr int LookupTextLength = 50;
constexpr int LookupSortByLength = 52;

// Find-or-add of a lookup row of Table whose text field Field (and the index
// of the same name) holds Value; returns the row's key (Table + "ID"), or -1
// for a Value that is empty after trimming (the database is then not
// touched). A new row gets the first 50 characters of Value, and:
//   - in "CrewRole": FIELD_GUID := a new braced GUID, no SortBy;
//   - elsewhere SortBy := the first 52 characters of SortByValue when given,
//     else of SortByName(Value) in Person, Borrower and Owner, else of
//     SortBy(Value);
//   - in "Person": IMDBID := IMDB as it is.
// A Value longer than 50 characters that is not found whole is looked for
// by its 50-character cut before a row is added, so it is stored once.
int SaveLookupItem(DAODatabase &db, const QString &Table, const QString &Field, const QString &Value,
                   const QString &SortByValue, const QString &IMDB);
// The same on a table-type recordset of Table already open with Field as
// its index, for callers that look up many values in one table: the
// recordset is used again instead of opened for every value.
int SaveLookupItem(DAORecordset &rs, const QString &Table, const QString &Field, const QString &Value,
                   const QString &SortByValue, const QString &IMDB);

// Writes S whole into the long binary field Fld of the row Rs is adding or
// editing: the field is set to Null, then S is appended in pieces of
// BinaryChunkSize bytes; a size that is a whole multiple of the piece size
// (0 included) ends with an empty piece.
void StreamToBinaryFld(const QByteArray &S, DAORecordset &Rs, const QString &Fld);
// Value in the ANSI code page (no byte-order mark), written as above.
void StringToBinaryFld(const QString &Value, DAORecordset &Rs, const QString &Fld);
// Reads the long binary field Fld of Rs's current row into S, in pieces.
// Never raises: on any failure S is left empty (never half a picture).
void BinaryFldToStream(QByteArray &S, DAORecordset &Rs, const QString &Fld);

// Leaves a JPEG alone and rewrites a GIF, PNG or Windows bitmap (tried in
// that order, each decoder forced, never guessed) as a JPEG at quality 90,
// baseline. The picture is drawn on a white one of its size first, so
// transparent parts become white. Anything
// that none of them reads becomes an empty buffer; an empty buffer stays so.
void ConvertImageToJPEG(QByteArray &Stream);

// "YYYYMMDD" from its parts: a 2-character Year gets "20" in front, a
// 1-character Month or Day a "0"; the first 8 characters of the three.
// Nothing is validated.
QString FormatDate(const QString &Year, const QString &Month, const QString &Day);
// Sort form of a title: a leading article of "The|A|Den|Det" (any case,
// followed by a blank) moves to the end after ", ", written as Value wrote
// it ('The Matrix' -> 'Matrix, The'). Otherwise Value unchanged.
QString SortBy(const QString &Value);
// Sort form of a name: the text after the last blank, ", ", the text before
// it ('Jean Luc Picard' -> 'Picard, Jean Luc'); without a blank unchanged.
QString SortByName(const QString &Value);
// The ASCII digits and "." of S, each "." turned into the program's decimal
// separator ('$1,299.50' -> '1299' + separator + '50').
QString GetDigits(const QString &S);
// Text of the node reached from Node by the '/'-separated Path, each step
// the first element of that name anywhere below the previous one (document
// order, case-insensitive). Empty when a step (or an empty step) finds
// nothing.
QString ReadStringSubNode(const TXmlNode &Node, const QString &Path);
// The same for a path in UTF-8 without double quotes ("a/b"), read without
// converting it.
QString ReadStringSubNodeUtf8(const TXmlNode &Node, const char *Path);
// SELECT SUM(Length) FROM Contents WHERE VideoID = VideoID, as Integer. A
// title without any Length (Null sum) raises EVariantError.
int AddUpTotalTime(DAODatabase &db, int VideoID);
// Field of the row of Table whose index Index holds ID, as text; empty for
// ID -1 or when there is no such row.
QString ReadLookupItem(DAODatabase &db, int ID, const QString &Table, const QString &Index, const QString &Field);
// A new file "VEK" + unique part + "." + Ext in Folder (the temporary folder
// when empty), created empty and exclusively so that nobody else gets the
// same name; an existing file is never touched. Returns its full path.
// Raises Exception when the file cannot be made or Ext holds a separator.
QString GetUniqueFilename(const QString &Ext, const QString &Folder);

// The cover download: a synchronous HTTP GET with a watchdog.
//
// Requests go out as HTTP/1.1 with the user agent "Mozilla/3.0 (compatible)"
// and Accept "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
// without proxy or credentials; at most 5 redirections are followed, each
// to http or https only. While a download runs a local event loop turns
// (user input excluded) so that the watchdog timHttpCli can fire: after its
// interval (30 s; tests shorten it through timHttpCli->setInterval) it
// aborts the request.
class TImageDownloader : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int MaxRedirections = 5;
    // A picture is never larger: a download that goes beyond is aborted.
    static constexpr qint64 DefaultMaxBytes = 64 * 1024 * 1024;

    explicit TImageDownloader(QObject *parent = nullptr);
    ~TImageDownloader() override;

    // Blanks in Url become "%20" and "#" becomes "%23"; S is cleared; an empty
    // Url gives True with S empty. True with the body in S after a successful
    // GET; False with S empty on any failure (status 400 or above, no
    // connection, watchdog, too many or unsafe redirections, a URL that is
    // not http or https, a body of more than MaxBytes, a download already
    // running).
    bool DownloadImage(QByteArray &S, const QString &Url);

    // The watchdog's event: stops the timer and aborts the running request.
    void timHttpCliTimer();

    QNetworkAccessManager *HttpCli;
    QTimer *timHttpCli;
    qint64 MaxBytes = DefaultMaxBytes;

private:
    // One GET of url: the body, or the resolved target of a redirection.
    // False on a failure, status 400 or more, or the watchdog.
    bool Get(const QUrl &url, QByteArray &body, QUrl &redirection);

    QNetworkReply *FReply = nullptr;
    bool FTimedOut = false;
    bool FTooLarge = false;
};

} // namespace ImportRoutines
