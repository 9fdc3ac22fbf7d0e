// The rows every importer writes: see ImportRows.h.
//
// May call: dao, app/ImportRoutines, importers/PictureWork and CoverCensus,
// core and platform/win (file tests). No window, no message.
#include "importers/ImportRows.h"

#include "importers/shared/ImportRoutines.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/win/RegularFile.h"

#include <cstring>

// ------------------------------------------------------------ Cover pictures

int CoverTypeFromExtension(const QString &path, bool gifKnown)
{
    const QString ext = GetFileExtNoDot(path);
    if (ext == QLatin1String("bmp"))
        return ImageTypeBMP;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return ImageTypeJPEG;
    if (gifKnown && ext == QLatin1String("gif"))
        return ImageTypeGIF;
    return ImageTypeExternal;
}

int PictureTypeOfBytes(QByteArrayView bytes)
{
    const auto startsWith = [&bytes](const char *signature, qsizetype size) {
        return bytes.size() >= size && std::memcmp(bytes.data(), signature, size_t(size)) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return ImageTypeJPEG;
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return ImageTypePNG;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return ImageTypeGIF;
    // "BM", then after the file header the size of a known bitmap header.
    if (startsWith("BM", 2) && bytes.size() >= 18) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data()) + 14;
        const quint32 header = p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
        for (quint32 known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
            if (header == known)
                return ImageTypeBMP;
    }
    return -1;
}

bool IsPictureFile(const QString &path)
{
    return FileExistsEx(path) && IsRegularFileWithin(path, MaxPictureFileBytes);
}

QByteArray ReadPictureFile(const QString &path)
{
    return ReadRegularFile(path, MaxPictureFileBytes);
}

// ------------------------------------------------------------ A run

namespace {

// A table or field name without regard to case (a name equal so has the
// same length, which is looked at first).
template <class Name>
bool SameName(const QString &a, const Name &b)
{
    if (a.size() != b.size())
        return false;
    // Names in ASCII (all of an import's) are compared letter by letter;
    // any other character leaves the comparison to Unicode's case folding.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode(), y = QChar(b.at(i)).unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const char16_t folded = x | 0x20;
        if (x != y && (folded != (y | 0x20) || folded < 'a' || folded > 'z'))
            return false;
    }
    return true;
}

}  // namespace

TImportRows::TImportRows() = default;

TImportRows::~TImportRows() = default;

void TImportRows::BeginRun(DAODatabase &db)
{
    FDatabase = &db;
    FVideoID = Variant();
    FContentsID = Variant();
    FRecord = 0;
    FCoverCensus.Clear();
}

DAODatabase &TImportRows::Database() const
{
    if (!FDatabase)
        throw Exception(QStringLiteral("No Marquelle database is open."));
    return *FDatabase;
}

void TImportRows::OpenTables(const QStringList &tables)
{
    FreeTables();
    for (const QString &table : tables)
        FRecordsets.emplace_back(table, Database().OpenRecordset(table, Variant(int32_t(1))));
}

void TImportRows::FreeTables() noexcept
{
    // The picture work of the run ends with it (waiting for what runs).
    FPictures.reset();
    // Freed newest first, each on its own: one failing close cannot keep
    // the others open.
    while (!FLookupRecordsets.empty()) {
        try {
            FLookupRecordsets.pop_back();
        } catch (...) {
        }
    }
    FLookupKeysBytes = 0;
    while (!FRecordsets.empty()) {
        try {
            FRecordsets.pop_back();
        } catch (...) {
        }
    }
}

// ------------------------------------------------------------ The rows

DAORecordset &TImportRows::Rs(const QString &table) const
{
    // The importers name their tables as they were opened: that spelling is
    // looked for first, any other then without regard to case.
    for (const auto &entry : FRecordsets)
        if (entry.first == table)
            return *entry.second;
    for (const auto &entry : FRecordsets)
        if (SameName(entry.first, table))
            return *entry.second;
    throw Exception(QStringLiteral("The table %1 is not open for this import.").arg(table));
}

void TImportRows::MakeCurrent(DAORecordset &rs)
{
    rs.SetBookmark(rs.LastModified());
}

Variant TImportRows::UpdateAndKey(DAORecordset &rs, const QString &keyField)
{
    rs.Update();
    MakeCurrent(rs);
    return rs.GetCollect(keyField);
}

void TImportRows::CreateTitleRows()
{
    DAORecordset &video = Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rs(QStringLiteral("Contents"));
    DAORecordset &media = Rs(QStringLiteral("Media"));
    DAORecordset &videoCustom = Rs(QStringLiteral("VideoCustom"));
    DAORecordset &contentsCustom = Rs(QStringLiteral("ContentsCustom"));
    const QString videoKey = QStringLiteral("VideoID");
    const QString contentsKey = QStringLiteral("ContentsID");

    // Each row is stored before any row names its key: a database that
    // enforces its relations takes the title's links only then.
    video.AddNew();
    FVideoID = UpdateAndKey(video, videoKey);
    contents.AddNew();
    contents.SetCollect(videoKey, FVideoID);
    contents.SetCollect(QStringLiteral("Index"), Variant(uint8_t(1)));
    FContentsID = UpdateAndKey(contents, contentsKey);
    for (DAORecordset *rs : {&media, &videoCustom}) {
        rs->AddNew();
        rs->SetCollect(videoKey, FVideoID);
        rs->Update();
        MakeCurrent(*rs);
    }
    contentsCustom.AddNew();
    contentsCustom.SetCollect(contentsKey, FContentsID);
    contentsCustom.Update();
    MakeCurrent(contentsCustom);

    for (DAORecordset *rs : {&video, &contents, &videoCustom, &contentsCustom, &media})
        rs->Edit();
}

void TImportRows::UpdateTitleRows()
{
    for (const char *table : {"Video", "Contents", "Media", "VideoCustom", "ContentsCustom"}) {
        DAORecordset &rs = Rs(QString::fromLatin1(table));
        rs.Update();
        MakeCurrent(rs);
    }
}

int TImportRows::Lookup(const QString &table, const QString &value, const QString &sortValue,
                            const QString &imdb)
{
    const QString field = SameName(table, QLatin1String("Person")) ? QStringLiteral("Name") : table;
    const QString sought = Trim(value);
    if (sought.isEmpty())
        return -1;
    TLookupTable *lookup = nullptr;
    for (TLookupTable &entry : FLookupRecordsets)
        if (entry.Table == table) {
            lookup = &entry;
            break;
        }
    if (!lookup) {
        std::unique_ptr<DAORecordset> opened = Database().OpenRecordset(table, Variant(int32_t(1)));
        opened->SetIndex(field);
        FLookupRecordsets.push_back({table, std::move(opened), {}});
        lookup = &FLookupRecordsets.back();
    }
    TLookupValue soughtValue(sought);
    auto known = lookup->Keys.constFind(soughtValue);
    if (known != lookup->Keys.constEnd())
        return known.value();
    const int key = ImportRoutines::SaveLookupItem(*lookup->Rs, table, field, sought, sortValue, imdb);
    const qsizetype cost = LookupKeyBytes(sought);
    if (FLookupKeysBytes + cost <= kLookupKeysBytes) {
        FLookupKeysBytes += cost;
        lookup->Keys.insert(std::move(soughtValue), key);
    }
    return key;
}

void TImportRows::SetLookup(DAORecordset &rs, const QString &field, const QString &table, const QString &value)
{
    rs.SetCollect(field, Variant(int32_t(Lookup(table, value))));
}

DAORecordset &TImportRows::BeginLinkRow(const QString &linkTable, const QString &ownerKey)
{
    static const struct {
        QLatin1String Key;
        QString Owner;
    } owners[] = {{QLatin1String("ContentsID"), QStringLiteral("Contents")},
                  {QLatin1String("VideoID"), QStringLiteral("Video")},
                  {QLatin1String("PersonID"), QStringLiteral("Person")}};
    const QString *owner = nullptr;
    for (const auto &o : owners)
        if (!owner && SameName(ownerKey, o.Key))
            owner = &o.Owner;
    if (!owner)
        throw Exception(QStringLiteral("Unknown owner key %1 of %2").arg(ownerKey, linkTable));
    const Variant key = Rs(*owner).GetCollect(ownerKey);
    DAORecordset &link = Rs(linkTable);
    link.AddNew();
    link.SetCollect(ownerKey, key);
    return link;
}

void TImportRows::AddLinkRow(const QString &linkTable, const QString &ownerKey, const QString &keyField,
                                 const QString &lookupTable, const QString &value, const QString &sortValue,
                                 const QString &imdb)
{
    DAORecordset &link = BeginLinkRow(linkTable, ownerKey);
    link.SetCollect(keyField, Variant(int32_t(Lookup(lookupTable, value, sortValue, imdb))));
    link.Update();
}

void TImportRows::AddWebLinkRow(const QString &linkTable, const QString &ownerKey, const Variant &url,
                                const Variant &title)
{
    DAORecordset &link = BeginLinkRow(linkTable, ownerKey);
    link.SetCollect(QStringLiteral("URL"), url);
    if (!title.IsEmpty())
        link.SetCollect(QStringLiteral("Title"), title);
    link.Update();
}

void TImportRows::AddCreditRow(int roleType, const QString &name, const QString &sortName,
                                   const QString &crewRole, const Variant &character)
{
    DAORecordset &credit = BeginLinkRow(QStringLiteral("CreditsLink"), QStringLiteral("ContentsID"));
    credit.SetCollect(QStringLiteral("RoleType"), Variant(uint8_t(roleType)));
    credit.SetCollect(QStringLiteral("PersonID"), Variant(int32_t(Lookup(QStringLiteral("Person"), name, sortName))));
    if (roleType == CrewRoleType)
        credit.SetCollect(QStringLiteral("RoleID"), Variant(int32_t(Lookup(QStringLiteral("CrewRole"), crewRole))));
    if (!character.IsEmpty())
        credit.SetCollect(QStringLiteral("Character"), character);
    credit.Update();
}

void TImportRows::AddPrimaryGenre(const QString &genre)
{
    if (genre.isEmpty())
        return;
    AddLinkRow(QStringLiteral("GenreLink"), QStringLiteral("ContentsID"), QStringLiteral("GenreID"),
               QStringLiteral("Genre"), genre);
    DAORecordset &link = Rs(QStringLiteral("GenreLink"));
    MakeCurrent(link);
    Rs(QStringLiteral("Contents")).SetCollect(QStringLiteral("PrimaryGenreID"), link.GetCollect(QStringLiteral("GenreID")));
}

void TImportRows::SetMemo(DAORecordset &rs, const QString &field, const QString &text)
{
    if (text.isEmpty())
        return;
    ImportRoutines::StringToBinaryFld(text, rs, field);
    rs.SetCollect(field + QStringLiteral("_PlainText"), Variant(text));
}

void TImportRows::StorePicture(DAORecordset &rs, const QByteArray &bytes, int typeCode, int thumbWidth,
                               int thumbHeight, const TPictureWork::Result *made)
{
    ImportRoutines::StreamToBinaryFld(bytes, rs, QStringLiteral("Image"));
    const QSize box(thumbWidth, thumbHeight);
    TPictureWork::Result prepared;
    if (!made && FPictures && FPictures->TakeBytes(bytes, typeCode, box, prepared))
        made = &prepared;
    QByteArray thumb;
    int kind;
    if (made) {
        if (made->ThumbnailError)
            std::rethrow_exception(made->ThumbnailError);
        thumb = made->Thumbnail;
        kind = made->TypeCode;
    } else {
        kind = PictureTypeOfBytes(bytes);
        thumb = TPictureWork::Thumbnail(bytes, kind, box);
    }
    ImportRoutines::StreamToBinaryFld(thumb, rs, QStringLiteral("ImageThumbnail"));
    rs.SetCollect(QStringLiteral("ImageType"), Variant(uint8_t(kind)));
}

void TImportRows::PrepareCoverPicture(int record, const QString &path, int typeCode, bool toJpeg)
{
    if (typeCode == ImageTypeExternal)
        return;
    if (!FPictures)
        FPictures = std::make_unique<TPictureWork>();
    FPictures->StartFile(record, path, typeCode, QSize(CoverThumbWidth, CoverThumbHeight), toJpeg);
}

bool TImportRows::TakePreparedFile(const QString &path, int typeCode, bool toJpeg, TPictureWork::Result &out)
{
    return FPictures && FPictures->TakeFile(path, typeCode, QSize(CoverThumbWidth, CoverThumbHeight), out, toJpeg);
}

void TImportRows::PreparePicture(int record, const QByteArray &bytes, int typeCode, int thumbWidth,
                                     int thumbHeight)
{
    if (!FPictures)
        FPictures = std::make_unique<TPictureWork>();
    FPictures->StartBytes(record, bytes, typeCode, QSize(thumbWidth, thumbHeight));
}

void TImportRows::PreparePlacedPicture(int record, qint64 place, const QByteArray &bytes, int typeCode,
                                           int thumbWidth, int thumbHeight)
{
    if (!FPictures)
        FPictures = std::make_unique<TPictureWork>();
    FPictures->StartPlaced(record, place, bytes, typeCode, QSize(thumbWidth, thumbHeight));
}

bool TImportRows::TakePlacedPicture(qint64 place, int typeCode, int thumbWidth, int thumbHeight,
                                        TPictureWork::Result &out)
{
    return FPictures && FPictures->TakePlaced(place, typeCode, QSize(thumbWidth, thumbHeight), out);
}

void TImportRows::ForgetPreparedPictures(int upToRecord)
{
    if (FPictures)
        FPictures->ForgetUpTo(upToRecord);
}

bool TImportRows::AddCoverPicture(const QString &path, int index, int typeCode, TMissingCover missing)
{
    // The picture and its thumbnail first: a row is added only for a cover
    // that can be had (or when a missing one keeps its row). A picture read
    // ahead comes with its thumbnail, or its failures.
    QByteArray bytes, thumbnail;
    bool found = false;
    int kind = typeCode;  // the bytes' own, once they are read
    if (typeCode == ImageTypeExternal) {
        found = missing == TMissingCover::KeepRow || (!path.isEmpty() && IsPictureFile(path));
    } else if (!path.isEmpty()) {
        const QSize box(CoverThumbWidth, CoverThumbHeight);
        TPictureWork::Result prepared;
        if (TakePreparedFile(path, typeCode, false, prepared)) {
            found = !prepared.ReadError && !prepared.ThumbnailError;
            kind = prepared.TypeCode;
            bytes = std::move(prepared.Bytes);
            thumbnail = std::move(prepared.Thumbnail);
        } else if (IsPictureFile(path)) {
            // Bytes of no picture kind, or that do not decode as their kind
            // (no thumbnail can be made of them), are no cover.
            try {
                bytes = ReadPictureFile(path);
                kind = PictureTypeOfBytes(bytes);
                thumbnail = TPictureWork::Thumbnail(bytes, kind, box);
                found = true;
            } catch (const std::exception &) {
            }
        }
    }
    NoteCoverLookup(path, found);
    if (!found && missing == TMissingCover::NoRow)
        return false;

    const Variant videoId = Rs(QStringLiteral("Video")).GetCollect(QStringLiteral("VideoID"));
    DAORecordset &image = Rs(QStringLiteral("VideoImage"));
    image.AddNew();
    image.SetCollect(QStringLiteral("VideoID"), videoId);
    image.SetCollect(QStringLiteral("Index"), Variant(uint8_t(index)));
    if (typeCode == ImageTypeExternal) {
        image.SetCollect(QStringLiteral("ImageExternal"), Variant(true));
        image.SetCollect(QStringLiteral("ImageFilename"), Variant(path));
    } else if (found) {
        // A failure to store keeps what was stored before the failing step;
        // the import goes on.
        try {
            ImportRoutines::StreamToBinaryFld(bytes, image, QStringLiteral("Image"));
            ImportRoutines::StreamToBinaryFld(thumbnail, image, QStringLiteral("ImageThumbnail"));
        } catch (const std::exception &) {
        }
    }
    image.SetCollect(QStringLiteral("ImageType"), Variant(uint8_t(found ? kind : typeCode)));
    image.Update();
    return found;
}

void TImportRows::SetCoverFolder(const QString &folder)
{
    FCoverCensus.SetFolder(folder);
}

void TImportRows::NoteCoverLookup(const QString &path, bool found)
{
    FCoverCensus.Note(FRecord, path, found);
}
