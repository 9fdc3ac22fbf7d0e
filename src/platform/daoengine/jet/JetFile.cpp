#include "platform/daoengine/jet/JetFile.h"

#include "platform/daoengine/DaoFileIo.h"

#include "platform/daoengine/jet/JetPages.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QHash>

#include <mdbtools.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

// How a table is read:
//   1. the file is checked (JetPages::checkHeader), the catalog's definition
//      (page 2) and then each user table's definition are checked before
//      libmdb reads them; the catalog's rows (MSysObjects: Id, Name, Type,
//      Flags) are read by the same row path as any table, so libmdb's own
//      catalog reader and its unbounded property parser are never used;
//   2. libmdb's walk over the table's usage map lists the data pages;
//   3. for each live row of those pages: a row that holds a pointer is
//      followed to its real place, and that place is then skipped where the
//      walk meets it; the row's layout is checked, libmdb cracks it into
//      field positions, and each field is checked to lie inside the row and
//      decoded here from the file's bytes (long values through JetPages).

namespace {

// How much of a mapped file is read before its pages are handed back.
constexpr size_t kReleaseBytes = size_t(8) << 20;

std::mutex &libmdbLock()
{
    static std::mutex lock;
    return lock;
}

struct HandleCloser {
    void operator()(MdbHandle *h) const
    {
        if (h)
            mdb_close(h);
    }
};
struct TableFree {
    void operator()(MdbTableDef *t) const
    {
        if (t)
            mdb_free_tabledef(t);
    }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableFree>;

void setError(JetError *error, JetFailure failure, const QString &message)
{
    if (error) {
        error->failure = failure;
        error->message = message;
    }
}

int daoTypeOf(int jetType)
{
    switch (jetType) {
    case MDB_BOOL: return JetDaoBoolean;
    case MDB_BYTE: return JetDaoByte;
    case MDB_INT: return JetDaoInteger;
    case MDB_LONGINT: return JetDaoLong;
    case MDB_MONEY: return JetDaoCurrency;
    case MDB_FLOAT: return JetDaoSingle;
    case MDB_DOUBLE: return JetDaoDouble;
    case MDB_DATETIME: return JetDaoDate;
    case MDB_BINARY: return JetDaoBinary;
    case MDB_TEXT: return JetDaoText;
    case MDB_OLE: return JetDaoLongBinary;
    case MDB_MEMO: return JetDaoMemo;
    case MDB_REPID: return JetDaoGUID;
    case MDB_NUMERIC: return JetDaoDecimal;
    default: return JetDaoBinary;
    }
}

// Bytes a fixed-length value needs in the row.
int fixedBytes(int jetType)
{
    switch (jetType) {
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return 17;
    default: return 0;
    }
}

template <typename T>
T loadValue(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The file at `path` opened for reading without waiting, and a regular
// file still (a named pipe put at the name since it was looked at would
// hold the open up): its descriptor and *st, or -1 and *why (the system's
// words, or what the file is).
int openRegular(const QString &path, struct stat *st, QString *why)
{
    const int fd = daofileio::Open(daofileio::Kind::Database, QFile::encodeName(path).constData(),
                                   O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || daofileio::Fstat(daofileio::Kind::Database, fd, st) != 0)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st->st_mode))
        *why = QStringLiteral("not a regular file");
    else
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

}  // namespace

int JetError::jetErrorNumber() const
{
    switch (failure) {
    case JetFailure::None: return 0;
    case JetFailure::FileNotFound: return 3024;
    case JetFailure::CannotRead: return 3051;
    case JetFailure::NoSuchTable: return 3078;
    case JetFailure::UnrecognizedFormat:
    case JetFailure::Damaged: return 3343;
    }
    return 3343;
}

int JetTable::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const JetIndex *JetTable::index(const QString &name) const
{
    for (const JetIndex &ix : indexes)
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0)
            return &ix;
    return nullptr;
}

struct JetFile::Private {
    QByteArray bytes;
    // A file mapped into memory (openMapped, and open() through a private
    // copy): bytes refers to it.
    void *map = nullptr;
    size_t mapLength = 0;
    std::unique_ptr<QTemporaryFile> copy;  // the private copy open() maps
    // Hands the pages read back to the kernel (they are the file's own, read
    // again when reached), while bytes still refers to the mapping (a
    // decrypted file has been copied into memory).
    void releaseMapped();
    std::unique_ptr<JetPages> pages;
    std::unique_ptr<MdbHandle, HandleCloser> mdb;
    QList<JetTable> tables;
    QList<JetRelation> relations;
    QList<JetLinkedTable> links;
    QHash<QString, QByteArray> properties;  // LvProp of the user tables, by name
    std::unique_ptr<MdbCatalogEntry> relationshipsEntry;
    // Catalog entries made here from MSysObjects (libmdb's own catalog
    // reader is not used: it parses property blobs without bounds).
    std::vector<std::unique_ptr<MdbCatalogEntry>> entries;  // parallel to tables
    std::unique_ptr<MdbCatalogEntry> catalogEntry;

    ~Private();
    bool load(JetError *error);
    bool readCatalog(std::vector<std::unique_ptr<MdbCatalogEntry>> *userTables, QString *why);
    void readRelations();
    bool scanRows(MdbTableDef *t, const std::function<bool(const QList<Variant> &)> &row, QString *why);
    bool readRows(int table, const std::function<bool(const QList<Variant> &)> &row, JetError *error);
    bool decodeRow(MdbTableDef *t, uint32_t pageNo, const JetPages::RowSpan &span, std::vector<MdbField> &fields,
                   QList<Variant> *values, QString *why);
};

bool JetFile::Private::load(JetError *error)
{
    JetLayout layout;
    bool unrecognized = true;
    QString why;
    if (!JetPages::checkHeader(bytes, &layout, &unrecognized, &why)) {
        setError(error, unrecognized ? JetFailure::UnrecognizedFormat : JetFailure::Damaged, why);
        return false;
    }
    JetPages::decrypt(&bytes, &layout);
    pages = std::make_unique<JetPages>(bytes, layout);
    if (!pages->checkTableDefinition(2, &why)) {
        setError(error, JetFailure::Damaged, QStringLiteral("catalog: ") + why);
        return false;
    }
    // Not data(): that would copy a mapped file (whose private mapping may
    // be written).
    mdb.reset(mdb_open_buffer(const_cast<char *>(bytes.constData()), size_t(bytes.size()), MDB_NOFLAGS));
    if (!mdb) {
        setError(error, JetFailure::UnrecognizedFormat, QStringLiteral("libmdb cannot open the file"));
        return false;
    }
    std::vector<std::unique_ptr<MdbCatalogEntry>> userTables;
    if (!readCatalog(&userTables, &why)) {
        setError(error, JetFailure::Damaged, QStringLiteral("catalog: ") + why);
        return false;
    }
    // In name order, as DAO lists table definitions.
    std::stable_sort(userTables.begin(), userTables.end(), [](const auto &a, const auto &b) {
        return QString::fromUtf8(a->object_name).compare(QString::fromUtf8(b->object_name), Qt::CaseInsensitive) < 0;
    });
    for (auto &owned : userTables) {
        MdbCatalogEntry *entry = owned.get();
        const QString name = QString::fromUtf8(entry->object_name);
        if (!pages->checkTableDefinition(uint32_t(entry->table_pg), &why)) {
            setError(error, JetFailure::Damaged, QStringLiteral("table \"%1\": %2").arg(name, why));
            return false;
        }
        TablePtr t(mdb_read_table(entry));
        if (!t || !mdb_read_columns(t.get()) || t->num_cols == 0) {
            setError(error, JetFailure::Damaged, QStringLiteral("table \"%1\": definition cannot be read").arg(name));
            return false;
        }
        mdb_read_indices(t.get());
        JetTable jt;
        jt.name = name;
        jt.storedRowCount = t->num_rows;
        for (unsigned c = 0; c < t->num_cols; ++c) {
            const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, c));
            JetColumn jc;
            jc.name = QString::fromUtf8(col->name);
            jc.jetType = col->col_type;
            jc.daoType = daoTypeOf(col->col_type);
            jc.autoNumber = col->is_long_auto != 0;
            jc.guidAutoNumber = col->is_uuid_auto != 0;
            jc.fixedLength = col->is_fixed != 0;
            switch (col->col_type) {
            case MDB_TEXT: jc.size = layout.jet4 ? col->col_size / 2 : col->col_size; break;
            case MDB_BINARY: jc.size = col->col_size; break;
            case MDB_MEMO:
            case MDB_OLE: jc.size = 0; break;
            case MDB_BOOL: jc.size = 1; break;
            case MDB_NUMERIC:
                jc.size = 16;
                jc.precision = col->col_prec;
                jc.scale = col->col_scale;
                break;
            default: jc.size = fixedBytes(col->col_type); break;
            }
            jt.columns.append(jc);
        }
        for (unsigned x = 0; t->indices && x < t->indices->len; ++x) {
            const auto *ix = static_cast<MdbIndex *>(g_ptr_array_index(t->indices, x));
            if (ix->index_type == 2) {
                // The table's side of a relationship: as the foreign table,
                // the relationship's index (".r..." entries are the
                // primary side's).
                const QString n = QString::fromUtf8(ix->name);
                if (!n.startsWith(QLatin1Char('.')))
                    jt.foreignIndexes.append(n);
                continue;
            }
            JetIndex ji;
            ji.name = QString::fromUtf8(ix->name);
            ji.primary = ix->index_type == 1;
            ji.unique = (ix->flags & MDB_IDX_UNIQUE) != 0;
            ji.ignoreNulls = (ix->flags & MDB_IDX_IGNORENULLS) != 0;
            ji.required = (ix->flags & MDB_IDX_REQUIRED) != 0;
            for (unsigned k = 0; k < ix->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
                const int c = ix->key_col_num[k] - 1;
                if (c < 0 || c >= jt.columns.size()) {
                    setError(error, JetFailure::Damaged,
                             QStringLiteral("table \"%1\", index \"%2\": no column %3").arg(name, ji.name).arg(c));
                    return false;
                }
                ji.fields.append(JetIndexField{jt.columns[c].name, c, ix->key_col_order[k] == MDB_DESC});
            }
            jt.indexes.append(ji);
        }
        QString ignored;
        if (!ReadJetProperties(properties.value(name), *pages, &jt.properties, &ignored))
            jt.properties = JetPropertySets();
        tables.append(jt);
        entries.push_back(std::move(owned));
    }
    readRelations();
    return true;
}

// The rows of MSysRelationships, one per field pair, gathered by name.
// What cannot be read leaves the file without relationships.
void JetFile::Private::readRelations()
{
    if (!relationshipsEntry)
        return;
    QString why;
    if (!pages->checkTableDefinition(uint32_t(relationshipsEntry->table_pg), &why))
        return;
    TablePtr t(mdb_read_table(relationshipsEntry.get()));
    if (!t || !mdb_read_columns(t.get()) || t->num_cols == 0)
        return;
    QHash<QByteArray, int> col;
    for (unsigned c = 0; c < t->num_cols; ++c)
        col.insert(QByteArray(static_cast<MdbColumn *>(g_ptr_array_index(t->columns, c))->name), int(c));
    for (const char *n : {"szRelationship", "szObject", "szColumn", "szReferencedObject", "szReferencedColumn", "grbit",
                          "icolumn"})
        if (!col.contains(n))
            return;
    struct Pair {
        int at;
        QString field, foreignField;
    };
    QList<JetRelation> found;
    QHash<QString, QList<Pair>> pairs;
    auto text = [&](const QList<Variant> &v, const char *n) {
        const Variant &x = v[col.value(n)];
        return x.Type() == VT_BSTR ? x.RawString() : QString();
    };
    const bool ok = scanRows(
        t.get(),
        [&](const QList<Variant> &v) {
            const QString name = text(v, "szRelationship");
            if (name.isEmpty())
                return true;
            if (!pairs.contains(name)) {
                JetRelation r;
                r.name = name;
                r.table = text(v, "szReferencedObject");
                r.foreignTable = text(v, "szObject");
                const Variant &g = v[col.value("grbit")];
                r.attributes = g.Type() == VT_I4 ? g.RawI4() : 0;
                found.append(r);
            }
            const Variant &i = v[col.value("icolumn")];
            pairs[name].append({i.Type() == VT_I4 ? i.RawI4() : 0, text(v, "szReferencedColumn"), text(v, "szColumn")});
            return true;
        },
        &why);
    if (!ok)
        return;
    for (JetRelation &r : found) {
        QList<Pair> p = pairs.value(r.name);
        std::stable_sort(p.begin(), p.end(), [](const Pair &a, const Pair &b) { return a.at < b.at; });
        for (const Pair &x : p) {
            r.fields.append(x.field);
            r.foreignFields.append(x.foreignField);
        }
        relations.append(r);
    }
}

JetFile::Private::~Private()
{
    mdb.reset();  // before the entries its table definitions point to
    if (map)
        ::munmap(map, mapLength);
}

void JetFile::Private::releaseMapped()
{
    if (map && bytes.constData() == static_cast<const char *>(map))
        ::madvise(map, mapLength, MADV_DONTNEED);
}

namespace {
std::unique_ptr<MdbCatalogEntry> makeEntry(MdbHandle *mdb, const QByteArray &name, uint32_t tdef, int flags)
{
    auto e = std::make_unique<MdbCatalogEntry>();
    std::memset(e.get(), 0, sizeof(MdbCatalogEntry));
    e->mdb = mdb;
    std::memcpy(e->object_name, name.constData(), size_t(std::min<qsizetype>(name.size(), MDB_MAX_OBJ_NAME)));
    e->object_type = MDB_TABLE;
    e->table_pg = tdef;
    e->flags = flags;
    return e;
}
}  // namespace

bool JetFile::Private::readCatalog(std::vector<std::unique_ptr<MdbCatalogEntry>> *userTables, QString *why)
{
    catalogEntry = makeEntry(mdb.get(), "MSysObjects", 2, int(0x80000002u));
    TablePtr t(mdb_read_table(catalogEntry.get()));
    if (!t || !mdb_read_columns(t.get()) || t->num_cols == 0) {
        *why = QStringLiteral("the catalog definition cannot be read");
        return false;
    }
    int idCol = -1, nameCol = -1, typeCol = -1, flagsCol = -1, propCol = -1;
    int databaseCol = -1, foreignCol = -1, connectCol = -1, createdCol = -1, updatedCol = -1;
    for (unsigned c = 0; c < t->num_cols; ++c) {
        const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, c));
        const QByteArray n(col->name);
        if ((n == "Database" || n == "ForeignName" || n == "Connect") && (col->col_type == MDB_TEXT || col->col_type == MDB_MEMO))
            (n == "Database" ? databaseCol : n == "ForeignName" ? foreignCol : connectCol) = int(c);
        else if ((n == "DateCreate" || n == "DateUpdate") && col->col_type == MDB_DATETIME)
            (n == "DateCreate" ? createdCol : updatedCol) = int(c);
        if (n == "Id" && col->col_type == MDB_LONGINT)
            idCol = int(c);
        else if (n == "Name" && col->col_type == MDB_TEXT)
            nameCol = int(c);
        else if (n == "Type" && (col->col_type == MDB_INT || col->col_type == MDB_LONGINT))
            typeCol = int(c);
        else if (n == "Flags" && col->col_type == MDB_LONGINT)
            flagsCol = int(c);
        else if (n == "LvProp" && col->col_type == MDB_OLE)
            propCol = int(c);
    }
    if (idCol < 0 || nameCol < 0 || typeCol < 0 || flagsCol < 0) {
        *why = QStringLiteral("the catalog lacks its Id, Name, Type or Flags column");
        return false;
    }
    return scanRows(
        t.get(),
        [&](const QList<Variant> &v) {
            if (v[idCol].IsNull() || v[nameCol].IsNull() || v[typeCol].IsNull())
                return true;
            const int type = (v[typeCol].Type() == VT_I2 ? v[typeCol].RawI2() : v[typeCol].RawI4()) & 0x7F;
            const uint32_t flags = v[flagsCol].IsNull() ? 0u : uint32_t(v[flagsCol].RawI4());
            const uint32_t tdef = uint32_t(v[idCol].RawI4()) & 0x00FFFFFFu;
            if (type == MDB_LINKED_TABLE) {
                auto text = [&](int col) { return col < 0 || v[col].IsNull() ? QString() : v[col].ToString(); };
                auto date = [&](int col) { return col < 0 || v[col].IsNull() ? 0.0 : v[col].ToDouble(); };
                JetLinkedTable l{v[nameCol].RawString(), text(databaseCol), text(foreignCol), text(connectCol),
                                 date(createdCol), date(updatedCol)};
                if (l.foreignName.isEmpty())
                    l.foreignName = l.name;
                links.append(l);
                return true;
            }
            if (type == MDB_TABLE && (flags & 0x80000002u) != 0 && v[nameCol].RawString() == QLatin1String("MSysRelationships"))
                relationshipsEntry = makeEntry(mdb.get(), "MSysRelationships", tdef, int(flags));
            if (type != MDB_TABLE || (flags & 0x80000002u) != 0)
                return true;  // not a user table (system, linked, query, ...)
            if (propCol >= 0 && v[propCol].IsByteArray())
                properties.insert(v[nameCol].RawString(), v[propCol].RawBytes());
            userTables->push_back(makeEntry(mdb.get(), v[nameCol].RawString().toUtf8(), tdef, int(flags)));
            return true;
        },
        why);
}

bool JetFile::Private::decodeRow(MdbTableDef *t, uint32_t pageNo, const JetPages::RowSpan &span,
                                 std::vector<MdbField> &fields, QList<Variant> *values, QString *why)
{
    int rowColumns = 0;
    if (!pages->checkRowLayout(pageNo, span, t->num_var_cols > 0, &rowColumns, why))
        return false;
    if (mdb->cur_pg != pageNo && mdb_read_pg(mdb.get(), pageNo) != pages->layout().pageSize) {
        *why = QStringLiteral("page %1 cannot be read").arg(pageNo);
        return false;
    }
    std::fill(fields.begin(), fields.end(), MdbField{});
    if (mdb_crack_row(t, span.start, size_t(span.end - span.start), fields.data()) <= 0) {
        *why = QStringLiteral("page %1: row at %2 cannot be split into fields").arg(pageNo).arg(span.start);
        return false;
    }
    const uint8_t *pg = pages->page(pageNo);
    values->clear();
    values->reserve(int(t->num_cols));
    for (unsigned i = 0; i < t->num_cols; ++i) {
        const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        const MdbField &f = fields[i];
        // Columns added after the row was written are not in it: Null.
        const bool present = col->col_num < rowColumns;
        if (col->col_type == MDB_BOOL) {
            values->append(Variant(present && !f.is_null));
            continue;
        }
        if (!present || f.is_null) {
            values->append(Variant::Null());
            continue;
        }
        if (f.siz < 0 || f.start < span.start || f.start + f.siz > span.end) {
            *why = QStringLiteral("page %1: field \"%2\" lies outside its row").arg(pageNo).arg(QString::fromUtf8(col->name));
            return false;
        }
        const uint8_t *p = pg + f.start;
        if (f.siz < fixedBytes(col->col_type)) {
            *why = QStringLiteral("page %1: field \"%2\" is too short").arg(pageNo).arg(QString::fromUtf8(col->name));
            return false;
        }
        switch (col->col_type) {
        case MDB_BYTE: values->append(Variant(loadValue<uint8_t>(p))); break;
        case MDB_INT: values->append(Variant(loadValue<int16_t>(p))); break;
        case MDB_LONGINT: values->append(Variant(loadValue<int32_t>(p))); break;
        case MDB_MONEY: values->append(Variant(Currency{loadValue<int64_t>(p)})); break;
        case MDB_FLOAT: values->append(Variant(loadValue<float>(p))); break;
        case MDB_DOUBLE: values->append(Variant(loadValue<double>(p))); break;
        case MDB_DATETIME: values->append(Variant::FromDate(loadValue<double>(p))); break;
        case MDB_REPID: values->append(Variant(QByteArray(reinterpret_cast<const char *>(p), 16))); break;
        case MDB_TEXT: values->append(Variant(pages->decodeText(p, f.siz))); break;
        case MDB_MEMO:
        case MDB_OLE: {
            QByteArray bytes;
            if (!pages->readLongValue(p, f.siz, &bytes, why)) {
                *why = QStringLiteral("page %1: field \"%2\": %3").arg(pageNo).arg(QString::fromUtf8(col->name), *why);
                return false;
            }
            if (col->col_type == MDB_OLE)
                values->append(Variant(bytes));
            else
                values->append(Variant(pages->decodeText(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                         int(bytes.size()))));
            break;
        }
        case MDB_NUMERIC: {
            char *text = mdb_numeric_to_string(mdb.get(), f.start, col->col_scale, col->col_prec);
            values->append(Variant(QString::fromUtf8(text ? text : "")));
            g_free(text);
            break;
        }
        default:  // Binary and any kind this layer does not know: the bytes
            values->append(Variant(QByteArray(reinterpret_cast<const char *>(p), f.siz)));
            break;
        }
    }
    return true;
}

bool JetFile::Private::readRows(int table, const std::function<bool(const QList<Variant> &)> &row, JetError *error)
{
    std::lock_guard<std::mutex> guard(libmdbLock());
    QString why;
    TablePtr t(mdb_read_table(entries[size_t(table)].get()));
    if (!t || !mdb_read_columns(t.get()) || t->num_cols == 0)
        why = QStringLiteral("definition cannot be read");
    else if (scanRows(t.get(), row, &why))
        return true;
    setError(error, JetFailure::Damaged, QStringLiteral("table \"%1\": %2").arg(tables[table].name, why));
    return false;
}

bool JetFile::Private::scanRows(MdbTableDef *t, const std::function<bool(const QList<Variant> &)> &row, QString *why)
{
    auto damaged = [&](const QString &message) {
        *why = message;
        return false;
    };
    mdb_rewind_table(t);

    // Walk the data pages once: their numbers, and the rows that other
    // rows point to (read in the pointing row's place, not again).
    std::vector<uint32_t> dataPages;
    std::set<uint32_t> movedRows;
    std::set<uint32_t> seenPages;
    // Finding the next data page may read every page on the way (a table
    // without a usage map): what was read is handed back every few
    // megabytes walked.
    const uint32_t releasePages = uint32_t(kReleaseBytes / size_t(pages->layout().pageSize));
    uint32_t releasedAt = 0;
    while (mdb_read_next_dpg(t) > 0) {
        const uint32_t p = t->cur_phys_pg;
        if (!seenPages.insert(p).second)
            break;
        if (p < releasedAt || p - releasedAt >= releasePages) {
            releaseMapped();
            releasedAt = p;
        }
        int n = 0;
        if (!pages->rowCount(p, &n, why))
            return false;
        for (int r = 0; r < n; ++r) {
            JetPages::RowSpan span;
            if (!pages->rowSpan(p, r, &span, why))
                return false;
            if (span.deleted || !span.pointer)
                continue;
            if (span.end - span.start < 4)
                return damaged(QStringLiteral("page %1, row %2: pointer row too short").arg(p).arg(r));
            const uint8_t *at = pages->page(p) + span.start;
            movedRows.insert(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24));
        }
        dataPages.push_back(p);
    }

    std::vector<MdbField> fields(std::max<size_t>(t->num_cols, MDB_MAX_COLS));
    QList<Variant> values;
    size_t done = 0;
    size_t longBytes = 0;  // of the values read since the pages were handed back
    for (const uint32_t p : dataPages) {
        int n = 0;
        if (!pages->rowCount(p, &n, why))
            return false;
        for (int r = 0; r < n; ++r) {
            JetPages::RowSpan span;
            if (!pages->rowSpan(p, r, &span, why))
                return false;
            if (span.deleted || movedRows.count((p << 8) | uint32_t(r)))
                continue;
            uint32_t at = p;
            if (span.pointer) {
                const uint8_t *ptr = pages->page(p) + span.start;
                const uint32_t target = uint32_t(ptr[0]) | (uint32_t(ptr[1]) << 8) | (uint32_t(ptr[2]) << 16) |
                                        (uint32_t(ptr[3]) << 24);
                if (!pages->resolvePointer(target, &at, &span, why))
                    return false;
            }
            if (!decodeRow(t, at, span, fields, &values, why))
                return false;
            // Rows with long values read pages of their own: the pages read
            // are handed back every few rows, or sooner after large values.
            for (const Variant &v : values)
                longBytes += size_t(v.RawBytes().size());
            if (++done % 64 == 0 || longBytes >= kReleaseBytes) {
                releaseMapped();
                longBytes = 0;
            }
            if (!row(values))
                return true;
        }
    }
    return true;
}

JetFile::JetFile(std::unique_ptr<Private> d) : d(std::move(d)) {}

JetFile::~JetFile()
{
    std::lock_guard<std::mutex> guard(libmdbLock());
    d->mdb.reset();
}

std::unique_ptr<JetFile> JetFile::open(const QString &path, JetError *error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        setError(error, JetFailure::FileNotFound, QStringLiteral("could not find file '%1'").arg(path));
        return nullptr;
    }
    struct stat st {};
    QString why;
    const int fd = openRegular(path, &st, &why);
    if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        why = file.errorString();
        if (!file.isOpen())
            ::close(fd);
    }
    if (!why.isEmpty()) {
        setError(error, JetFailure::CannotRead, QStringLiteral("cannot open '%1': %2").arg(path, why));
        return nullptr;
    }
    // Read through a private copy of the file, mapped: only the pages in
    // use are in memory, and no other program can shorten the copy under
    // the mapping. Where no copy can be made, the file is read whole.
    const qint64 size = file.size();
    auto copy = std::make_unique<QTemporaryFile>();
    if (size > 0 && copy->open()) {
        // The kernel copies the file itself where it can (on one file
        // system, without passing every byte through this process twice:
        // that copy took longer than the rest of a large import); what it
        // leaves is copied chunk by chunk.
        qint64 copied = 0;
        while (copied < size) {
            const ssize_t n = ::copy_file_range(file.handle(), nullptr, copy->handle(), nullptr,
                                                size_t(size - copied), 0);
            if (n <= 0)
                break;
            copied += n;
        }
        if (copied > 0 && !(file.seek(copied) && copy->seek(copied)))
            copied = -1;
        QByteArray chunk;
        while (copied >= 0 && copied < size && !(chunk = file.read(std::min<qint64>(size - copied, 1 << 20))).isEmpty()
               && copy->write(chunk) == chunk.size())
            copied += chunk.size();
        void *map = MAP_FAILED;
        if (copied == size && copy->flush())
            map = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, int(copy->handle()), 0);
        if (map != MAP_FAILED) {
            auto d = std::make_unique<Private>();
            d->map = map;
            d->mapLength = size_t(size);
            d->bytes = QByteArray::fromRawData(static_cast<const char *>(map), qsizetype(size));
            d->copy = std::move(copy);
            std::unique_ptr<JetFile> f = load(std::move(d), error);
            if (f)
                f->d->releaseMapped();
            return f;
        }
        file.seek(0);
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != size) {
        setError(error, JetFailure::CannotRead, QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
        return nullptr;
    }
    return openBuffer(bytes, error);
}

std::unique_ptr<JetFile> JetFile::openBuffer(const QByteArray &bytes, JetError *error)
{
    auto d = std::make_unique<Private>();
    d->bytes = bytes;
    d->bytes.detach();  // libmdb reads through a pointer to these bytes
    return load(std::move(d), error);
}

std::unique_ptr<JetFile> JetFile::openMapped(const QString &path, JetError *error)
{
    if (!QFileInfo(path).isFile()) {
        setError(error, JetFailure::FileNotFound, QStringLiteral("could not find file '%1'").arg(path));
        return nullptr;
    }
    struct stat st {};
    QString why;
    const int fd = openRegular(path, &st, &why);
    if (fd < 0) {
        setError(error, JetFailure::CannotRead, QStringLiteral("cannot open '%1'").arg(path));
        return nullptr;
    }
    auto d = std::make_unique<Private>();
    if (st.st_size > 0) {
        // Private and writable: what libmdb may write stays in this process.
        void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            ::close(fd);
            setError(error, JetFailure::CannotRead, QStringLiteral("cannot read '%1'").arg(path));
            return nullptr;
        }
        d->map = map;
        d->mapLength = size_t(st.st_size);
        d->bytes = QByteArray::fromRawData(static_cast<const char *>(map), qsizetype(st.st_size));
    }
    ::close(fd);
    return load(std::move(d), error);
}

std::unique_ptr<JetFile> JetFile::load(std::unique_ptr<Private> d, JetError *error)
{
    std::lock_guard<std::mutex> guard(libmdbLock());
    if (!d->load(error)) {
        d->mdb.reset();
        return nullptr;
    }
    if (error)
        *error = JetError{};
    return std::unique_ptr<JetFile>(new JetFile(std::move(d)));
}

JetVersion JetFile::version() const { return d->pages->layout().jet4 ? JetVersion::Jet4 : JetVersion::Jet3; }

QStringList JetFile::tableNames() const
{
    QStringList names;
    for (const JetTable &t : d->tables)
        names.append(t.name);
    return names;
}

const QList<JetTable> &JetFile::tables() const { return d->tables; }

const QList<JetRelation> &JetFile::relations() const { return d->relations; }

const QList<JetLinkedTable> &JetFile::links() const { return d->links; }

const JetTable *JetFile::table(const QString &name) const
{
    for (const JetTable &t : d->tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool JetFile::readRows(const QString &table, const std::function<bool(const QList<Variant> &)> &row, JetError *error)
{
    for (int i = 0; i < d->tables.size(); ++i)
        if (d->tables[i].name.compare(table, Qt::CaseInsensitive) == 0) {
            if (error)
                *error = JetError{};
            return d->readRows(i, row, error);
        }
    setError(error, JetFailure::NoSuchTable, QStringLiteral("no table \"%1\"").arg(table));
    return false;
}

bool JetFile::readTable(const QString &table, QList<QList<Variant>> *rows, JetError *error)
{
    rows->clear();
    return readRows(
        table,
        [rows](const QList<Variant> &values) {
            rows->append(values);
            return true;
        },
        error);
}
