// The rows every importer writes into the target database, in one class
// the importers call through their dialog's Rows(): the target recordsets of
// a run, the five rows of a title, link rows, lookup fields (with the run's
// lookup keys), memo fields, cover pictures (with their read-ahead work and
// the census of covers not found), and the picture type codes and file
// rules they use.
//
// Every routine writes exactly the rows, values and order its comment
// gives; errors reach the caller (the dialog's Start rolls the run back),
// except the picture failures that a routine says it swallows.
//
// May call: dao (the target's recordsets), app/ImportRoutines (lookup rows,
// long binary fields), importers/PictureWork and CoverCensus, core (file
// tests). No window, no message.
#pragma once

#include "importers/CoverCensus.h"
#include "importers/PictureWork.h"
#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class DAODatabase;
class DAORecordset;

// ------------------------------------------------------------ Cover pictures

// ImageType codes stored in picture rows.
constexpr int ImageTypeBMP = 0;
constexpr int ImageTypeGIF = 1;
constexpr int ImageTypeJPEG = 2;
constexpr int ImageTypePNG = 3;
constexpr int ImageTypeExternal = 99;

// Type code of a picture file from its extension, compared in lower case:
// ".bmp" 0, ".jpg" and ".jpeg" 2, ".gif" 1 when gifKnown (else 99), any
// other extension 99 (kept as an external file).
int CoverTypeFromExtension(const QString &path, bool gifKnown = false);
// Type code of picture bytes by their own first bytes, whatever their name
// says: a BMP (0), GIF (1), JPEG (2) or PNG (3) file's signature; -1 for
// bytes of no such kind.
int PictureTypeOfBytes(QByteArrayView bytes);

// Picture files named by a source are read only when they are regular files
// of at most this size, far above any real cover; a device, FIFO, folder or
// larger file counts as a missing picture.
constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
// The picture file exists as such a file.
bool IsPictureFile(const QString &path);
// Its bytes, read without blocking and within the bound; raises Exception
// (EFOpenError, EReadError) for anything else.
QByteArray ReadPictureFile(const QString &path);

// Thumbnail boxes.
constexpr int CoverThumbWidth = 100;
constexpr int CoverThumbHeight = 150;

// ------------------------------------------------------------ The rows

class TImportRows
{
public:
    TImportRows();
    ~TImportRows();
    TImportRows(const TImportRows &) = delete;
    TImportRows &operator=(const TImportRows &) = delete;

    // ---- A run.

    // A new run on db: the keys of the last title and the covers looked for
    // are forgotten.
    void BeginRun(DAODatabase &db);
    // One table-type recordset on the run's database for each table, in
    // this order (those still open are freed first).
    void OpenTables(const QStringList &tables);
    // Frees the picture work, then the lookup tables and the tables, newest
    // first, each on its own: one failing close cannot keep the others
    // open.
    void FreeTables() noexcept;
    // The number of the record being written (counted from 1), for the
    // covers looked for.
    void SetRecord(int record) { FRecord = record; }
    // What the success report says of the covers not found ("" for none).
    QString CoverReport() const { return FCoverCensus.Report(); }

    // ---- The rows.

    // An open target recordset of this run; raises Exception when the table
    // was not opened.
    DAORecordset &Rs(const QString &table) const;

    // Makes the last added or changed row current (Bookmark := LastModified).
    static void MakeCurrent(DAORecordset &rs);
    // Update, then make the new row current; returns the key field's value.
    static Variant UpdateAndKey(DAORecordset &rs, const QString &keyField);

    // The five rows of a title, each added, given its owner key (Contents
    // also Index 1), stored and made current, in this order: Video,
    // Contents, Media, VideoCustom, ContentsCustom; then each opened for
    // Edit (Video, Contents, VideoCustom, ContentsCustom, Media). The
    // importer sets their fields, adding link rows meanwhile (the rows they
    // name are stored), and calls UpdateTitleRows().
    void CreateTitleRows();
    // Update on Video, Contents, Media, VideoCustom, ContentsCustom, each
    // then made current.
    void UpdateTitleRows();
    // Keys of the current title (valid after CreateTitleRows()).
    const Variant &VideoID() const { return FVideoID; }
    const Variant &ContentsID() const { return FContentsID; }

    // SaveLookupItem on the target with Table's text field (Person: Name).
    int Lookup(const QString &table, const QString &value, const QString &sortValue = QString(),
               const QString &imdb = QString());
    // rs.field := Lookup(table, value), -1 included.
    void SetLookup(DAORecordset &rs, const QString &field, const QString &table, const QString &value);
    // AddNew on the link table and its owner key (ContentsID, VideoID or
    // PersonID) from the owner row's current value; returns the link
    // recordset for further fields and Update.
    DAORecordset &BeginLinkRow(const QString &linkTable, const QString &ownerKey);
    // A complete link row: BeginLinkRow, keyField := Lookup(lookupTable,
    // value, sortValue, imdb), Update.
    void AddLinkRow(const QString &linkTable, const QString &ownerKey, const QString &keyField,
                    const QString &lookupTable, const QString &value, const QString &sortValue = QString(),
                    const QString &imdb = QString());
    // A web link row: BeginLinkRow, URL := url, Title := title unless title
    // is Empty, Update.
    void AddWebLinkRow(const QString &linkTable, const QString &ownerKey, const Variant &url,
                       const Variant &title = Variant());
    // A credit of the current segment: a CreditsLink row with ContentsID,
    // RoleType, PersonID := Lookup("Person", name, sortName), for crew
    // (RoleType 3) RoleID := Lookup("CrewRole", crewRole), and Character
    // when character is not Empty (a Null is stored as Null); Update.
    static constexpr int CastLeadRole = 1;   // leading cast
    static constexpr int CastOtherRole = 2;  // other cast
    static constexpr int CrewRoleType = 3;
    void AddCreditRow(int roleType, const QString &name, const QString &sortName = QString(),
                      const QString &crewRole = QString(), const Variant &character = Variant());
    // The segment's first genre: its GenreLink row (owner ContentsID), made
    // current, and its GenreID copied into Contents.PrimaryGenreID (the
    // Contents row must be in Edit). Nothing for an empty genre.
    void AddPrimaryGenre(const QString &genre);
    // A memo: only when text is not empty, field (ANSI bytes, long binary)
    // and field + "_PlainText" receive it.
    static void SetMemo(DAORecordset &rs, const QString &field, const QString &text);
    // What a cover that cannot be had leaves: a row with its type code and
    // no picture (eXtreme Movie Manager, the frame's default), or nothing.
    enum class TMissingCover { KeepRow, NoRow };
    // A VideoImage row of the current title: Index, and for type 99 the path
    // as an external picture (the file is not read); otherwise the file's
    // bytes and a 100 x 150 JPEG thumbnail, with the ImageType of the
    // bytes' own kind (PictureTypeOfBytes: a PNG named .jpg is stored as a
    // PNG), whatever typeCode assumed; Update. Only a regular file within
    // MaxPictureFileBytes whose bytes are a picture that decodes is stored
    // (a cover named by data may lead to any file of the user's); anything
    // else counts as a missing cover, as `missing` says (a row kept for it
    // has typeCode); with NoRow an external picture is stored only when its
    // file exists. Answers whether the picture was stored, and notes the
    // cover for the success report (NoteCoverLookup).
    bool AddCoverPicture(const QString &path, int index, int typeCode,
                         TMissingCover missing = TMissingCover::KeepRow);
    // Covers looked for: the folder every cover of the run is read from
    // (named in the success report), and one cover of the current title
    // looked for at path (empty when its name led nowhere), found or not.
    // The success report says how many titles had no cover and where they
    // were looked for.
    void SetCoverFolder(const QString &folder);
    void NoteCoverLookup(const QString &path, bool found);
    // Picture, thumbnail and type of a picture row being added: Image :=
    // bytes, ImageThumbnail := thumbnail fitting w x h, decoded as the
    // bytes' own kind (PictureTypeOfBytes), ImageType := that kind (a PNG
    // stays a PNG whatever typeCode assumed). Raises on any failure (bytes
    // of no kind included); Image stays written when the thumbnail fails.
    // The thumbnail made ahead for these bytes (PreparePicture with
    // typeCode) is used when there is one. With prepared, its thumbnail (or
    // its failure) is the one stored.
    void StorePicture(DAORecordset &rs, const QByteArray &bytes, int typeCode, int thumbWidth, int thumbHeight,
                      const TPictureWork::Result *prepared = nullptr);

    // Pictures of titles ahead: an importer that reads records ahead names
    // their pictures here, with the number the record will have (its place
    // in the run, counted from 1, as the dialog counts it), and their
    // files are read and thumbnailed on worker threads while the titles
    // before them are written. AddCoverPicture and StorePicture then take
    // the results; the work of a record is dropped once it is written.
    // With toJpeg the file is made a JPEG first (ConvertImageToJPEG) and its
    // thumbnail is the JPEG's (TPictureWork::StartFile).
    void PrepareCoverPicture(int record, const QString &path, int typeCode, bool toJpeg = false);
    // The work prepared for that file, waiting for it; false when none was
    // started for it (the caller then does the work itself).
    bool TakePreparedFile(const QString &path, int typeCode, bool toJpeg, TPictureWork::Result &out);
    void PreparePicture(int record, const QByteArray &bytes, int typeCode, int thumbWidth, int thumbHeight);
    // The same for a picture at a place of the source's (TPictureWork::
    // StartPlaced), and its result, the picture's bytes included; false
    // when none was started for that place.
    void PreparePlacedPicture(int record, qint64 place, const QByteArray &bytes, int typeCode, int thumbWidth,
                              int thumbHeight);
    bool TakePlacedPicture(qint64 place, int typeCode, int thumbWidth, int thumbHeight, TPictureWork::Result &out);
    // Drops the work of pictures named for the records up to that number
    // (the record loop does so after each record).
    void ForgetPreparedPictures(int upToRecord);

private:
    // The run's database; raises Exception before the first run.
    DAODatabase &Database() const;

    DAODatabase *FDatabase = nullptr;
    std::vector<std::pair<QString, std::unique_ptr<DAORecordset>>> FRecordsets;
    // A value sought, hashed once: the table of keys grows without reading
    // every text it holds again.
    struct TLookupValue {
        QString Text;
        size_t Hash;
        // With the process's seed, as QHash hashes its keys (Qt's fast hash
        // wants one).
        explicit TLookupValue(const QString &text) : Text(text), Hash(qHash(text, QHashSeed::globalSeed())) {}
        bool operator==(const TLookupValue &other) const { return Hash == other.Hash && Text == other.Text; }
        friend size_t qHash(const TLookupValue &value, size_t = 0) noexcept { return value.Hash; }
    };
    // Table-type recordsets of the lookup tables, each opened at its first
    // lookup of the run with the lookup field as its index, used for every
    // lookup after it and freed with the target tables.
    // Each with the keys its lookups of the run found or added, by the
    // value sought: the same value again gives the same key without a
    // Seek (the run alone adds to these tables, and only rows it cannot
    // find). The keys of all tables together are kept up to
    // kLookupKeysBytes of memory (LookupKeyBytes each): past that, a value
    // not kept yet is sought each time, and those kept stay.
    struct TLookupTable {
        QString Table;
        std::unique_ptr<DAORecordset> Rs;
        QHash<TLookupValue, int> Keys;
    };
    static constexpr qsizetype kLookupKeysBytes = qsizetype(32) << 20;
    // What keeping a value costs: its text (UTF-16, with the string's
    // header and the allocator's) and its place in the table (node, hash,
    // key, the table's spare room).
    static qsizetype LookupKeyBytes(const QString &text) { return 2 * text.size() + 96; }
    std::vector<TLookupTable> FLookupRecordsets;
    qsizetype FLookupKeysBytes = 0;  // of the keys kept
    // The picture work of the run (made at the first picture named ahead).
    std::unique_ptr<TPictureWork> FPictures;
    // The covers of the run looked for and not found.
    TCoverCensus FCoverCensus;
    Variant FVideoID;
    Variant FContentsID;
    int FRecord = 0;
};
