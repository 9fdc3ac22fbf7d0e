// JetWriter: a Jet 4 file writer for test fixtures, over the engine's
// JetCreate (file, catalog, table definitions, maps, empty index roots)
// and Jet 4 writer (rows, long values, index trees). What stays here is
// the fixtures' own form of values and their checks, design properties
// (the LvProp blobs of MSysObjects) and encryption.
//
// Text (Jet 4): UTF-16LE, or the compressed form where shorter, see
// platform/daoengine/jet/JetRowCodec.h.
#include "support/jetwriter/JetWriter.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetNewFile.h"
#include "platform/daoengine/jet/JetPages.h"
#include "platform/ole/Variant.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

constexpr int PageSize = 4096;

struct Failure {
    QString message;
};

QString where(const QString &table, const QString &column = {}, int row = -1)
{
    return JetCreateWhere(table, column, row);
}

template <typename T>
void putRaw(QByteArray &b, int at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

int64_t wholeNumber(const JetValue &v, const QString &at)
{
    if (const auto *i = std::get_if<int64_t>(&v.raw()))
        return *i;
    if (const auto *b = std::get_if<bool>(&v.raw()))
        return *b ? -1 : 0;
    throw Failure{at + QStringLiteral(": a whole number is expected")};
}

double realNumber(const JetValue &v, const QString &at)
{
    if (const auto *d = std::get_if<double>(&v.raw()))
        return *d;
    if (const auto *i = std::get_if<int64_t>(&v.raw()))
        return double(*i);
    throw Failure{at + QStringLiteral(": a number is expected")};
}

void checkRange(int64_t v, int64_t lo, int64_t hi, const QString &at)
{
    if (v < lo || v > hi)
        throw Failure{at + QStringLiteral(": %1 is out of range").arg(v)};
}

// A fixture value as the engine's value of the column's type.
Variant toVariant(const JetColumnDef &c, const JetValue &v, const QString &at)
{
    if (v.isNull())
        return Variant::Null();
    switch (c.type) {
    case JetType::Boolean: return Variant(wholeNumber(v, at) != 0);
    case JetType::Byte: {
        const int64_t n = wholeNumber(v, at);
        checkRange(n, 0, 255, at);
        return Variant(uint8_t(n));
    }
    case JetType::Integer: {
        const int64_t n = wholeNumber(v, at);
        checkRange(n, -32768, 32767, at);
        return Variant(int16_t(n));
    }
    case JetType::Long: {
        const int64_t n = wholeNumber(v, at);
        checkRange(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), at);
        return Variant(int32_t(n));
    }
    case JetType::Currency: {
        if (v.isScaledCurrency())
            return Variant(Currency{std::get<int64_t>(v.raw())});
        if (const auto *i = std::get_if<int64_t>(&v.raw())) {
            checkRange(*i, -922337203685477LL, 922337203685477LL, at);
            return Variant(Currency{*i * 10000});
        }
        const double d = realNumber(v, at) * 10000.0;
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            throw Failure{at + QStringLiteral(": currency out of range")};
        return Variant(Currency{std::llround(d)});
    }
    case JetType::Single: return Variant(float(realNumber(v, at)));
    case JetType::Double: return Variant(realNumber(v, at));
    case JetType::DateTime: return Variant::FromDate(realNumber(v, at));
    case JetType::Guid: {
        const auto *g = std::get_if<QUuid>(&v.raw());
        if (!g)
            throw Failure{at + QStringLiteral(": a GUID is expected")};
        QByteArray b(16, '\0');
        putRaw<uint32_t>(b, 0, g->data1);
        putRaw<uint16_t>(b, 4, g->data2);
        putRaw<uint16_t>(b, 6, g->data3);
        std::memcpy(b.data() + 8, g->data4, 8);
        return Variant(b);
    }
    case JetType::Text:
    case JetType::Memo: {
        const auto *s = std::get_if<QString>(&v.raw());
        if (!s)
            throw Failure{at + QStringLiteral(": a text is expected")};
        return Variant(*s);
    }
    case JetType::Binary:
    case JetType::LongBinary: {
        const auto *b = std::get_if<QByteArray>(&v.raw());
        if (!b)
            throw Failure{at + QStringLiteral(": bytes are expected")};
        return Variant(*b);
    }
    }
    return Variant::Null();
}

// Writes a table's rows through the engine's writer.
void insertRows(JetTableRows &table, const JetTableBuilder &b)
{
    const auto &rows = b.rows();
    QString why;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QList<JetValue> &in = rows[r];
        if (in.size() > b.columns().size())
            throw Failure{where(b.name(), {}, int(r)) + QStringLiteral(": more values than columns")};
        std::vector<Variant> values;
        for (qsizetype c = 0; c < b.columns().size(); ++c) {
            const JetColumnDef &col = b.columns()[c];
            const JetValue v = c < in.size() ? in[c] : JetValue();
            const QString at = where(b.name(), col.name, int(r));
            if (col.autoNumber && v.isNull()) {
                values.push_back(Variant(int32_t(table.def().lastAutoNumber + 1)));
                continue;
            }
            values.push_back(toVariant(col, v, at));
            if (col.autoNumber)
                checkRange(wholeNumber(v, at), 1, std::numeric_limits<int32_t>::max() - 1, at);
        }
        uint32_t dp = 0;
        if (!table.insert(values, &dp, &why))
            throw Failure{where(b.name(), {}, int(r)) + QStringLiteral(": ") + why};
    }
}

void appendUtf16(QByteArray &b, const QString &s)
{
    for (const QChar c : s)
        jetbytes::append16(b, c.unicode());
}

// A table's design properties as Jet keeps them in the LvProp field of its
// MSysObjects row: "MR2\0", then blocks of 4 length (with these 6 bytes)
// and 2 kind: 0x80 the names (2 length, UTF-16LE), 0 the table's values,
// 1 a column's: 4 length of the rest, 2 name length, the owner's name,
// then entries of 2 length (with these 8 bytes), 1 flags 0, 1 type (1
// Yes/No, 10 text), 2 name index, 2 value length, the value.
QByteArray propertyBlob(const JetTableBuilder &t)
{
    QStringList names, owners;
    for (const JetTableBuilder::Property &p : t.properties()) {
        if (!names.contains(p.name))
            names << p.name;
        if (!owners.contains(p.column))
            owners << p.column;
    }
    QByteArray blob("MR2", 4);
    auto block = [&](uint16_t kind, const QByteArray &body) {
        jetbytes::append32(blob, uint32_t(6 + body.size()));
        jetbytes::append16(blob, kind);
        blob.append(body);
    };
    QByteArray nameBlock;
    for (const QString &n : names) {
        jetbytes::append16(nameBlock, uint32_t(n.size() * 2));
        appendUtf16(nameBlock, n);
    }
    block(0x80, nameBlock);
    for (const QString &owner : owners) {
        QByteArray entries;
        for (const JetTableBuilder::Property &p : t.properties()) {
            if (p.column != owner)
                continue;
            QByteArray value;
            uint8_t type = 10;
            if (const auto *b = std::get_if<bool>(&p.value.raw())) {
                type = 1;
                value.append(char(*b ? 0xFF : 0x00));
            } else if (const auto *text = std::get_if<QString>(&p.value.raw())) {
                appendUtf16(value, *text);
            } else {
                throw Failure{where(t.name(), p.column) + QStringLiteral(": property \"%1\" is neither Yes/No nor a text")
                                                             .arg(p.name)};
            }
            jetbytes::append16(entries, uint32_t(8 + value.size()));
            entries.append(char(0));
            entries.append(char(type));
            jetbytes::append16(entries, uint32_t(names.indexOf(p.name)));
            jetbytes::append16(entries, uint32_t(value.size()));
            entries.append(value);
        }
        const QString name = owner.isEmpty() ? t.name() : owner;
        QByteArray body;
        jetbytes::append32(body, uint32_t(6 + name.size() * 2 + entries.size()));
        jetbytes::append16(body, uint32_t(name.size() * 2));
        appendUtf16(body, name);
        body.append(entries);
        block(owner.isEmpty() ? 0x00 : 0x01, body);
    }
    return blob;
}

// Puts each table's design properties into its row of MSysObjects.
void writeProperties(JetDatabase &db, const std::vector<std::unique_ptr<JetTableBuilder>> &tables)
{
    QString why;
    JetTableDef def;
    if (!JetTableDef::read(db.file(), 2, &def, &why))
        throw Failure{why};
    def.name = QStringLiteral("MSysObjects");
    int nameColumn = -1, propColumn = -1;
    for (size_t c = 0; c < def.columns.size(); ++c) {
        if (def.columns[c].name == QLatin1String("Name"))
            nameColumn = int(c);
        else if (def.columns[c].name == QLatin1String("LvProp"))
            propColumn = int(c);
    }
    JetTableRows catalog(db.file(), def);
    std::vector<std::pair<uint32_t, std::vector<Variant>>> rows;
    if (!catalog.scan(
            [&](uint32_t dp, const std::vector<Variant> &v) {
                rows.emplace_back(dp, v);
                return true;
            },
            &why))
        throw Failure{why};
    for (const auto &t : tables) {
        if (t->properties().isEmpty())
            continue;
        for (auto &[dp, values] : rows) {
            if (values[size_t(nameColumn)].ToString() != t->name())
                continue;
            values[size_t(propColumn)] = Variant(propertyBlob(*t));
            if (!catalog.update(dp, values, &why))
                throw Failure{where(t->name()) + QStringLiteral(": ") + why};
        }
    }
}

// The database key in the header's encrypted block (plain offset 0x3E).
void setDatabaseKey(QByteArray &file, uint32_t databaseKey)
{
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    auto *head = reinterpret_cast<uint8_t *>(file.data()) + 0x18;
    JetRc4(key, 4, head, 128);
    putRaw<uint32_t>(file, 0x3E, databaseKey);
    JetRc4(key, 4, head, 128);
}

}  // namespace

JetValue JetValue::currency(int64_t scaled)
{
    JetValue v(scaled);
    v.FScaled = true;
    return v;
}

JetTableBuilder &JetTableBuilder::addColumn(const QString &name, JetType type, int size, bool autoNumber)
{
    FColumns.append(JetColumnDef{name, type, size, autoNumber});
    return *this;
}

JetTableBuilder &JetTableBuilder::addIndex(const QString &name, const QStringList &columns, JetIndexKind kind,
                                           bool ignoreNulls)
{
    FIndexes.append(JetIndexDef{name, columns, kind, ignoreNulls});
    return *this;
}

JetTableBuilder &JetTableBuilder::addRow(const QList<JetValue> &values)
{
    FRows.push_back(values);
    return *this;
}

JetTableBuilder &JetTableBuilder::setProperty(const QString &column, const QString &name, const JetValue &value)
{
    FProperties.append({column, name, value});
    return *this;
}

JetWriter::JetWriter() = default;
JetWriter::~JetWriter() = default;

JetTableBuilder &JetWriter::addTable(const QString &name)
{
    FTables.push_back(std::make_unique<JetTableBuilder>(name));
    return *FTables.back();
}

QByteArray JetWriter::build(QString *error) const
{
    try {
        QList<JetNewTable> tables;
        for (const auto &tb : FTables)
            tables.append(JetNewTable{tb->name(), tb->columns(), tb->indexes()});
        QString why;
        const QByteArray empty = JetCreateDatabase(tables, FRelations, &why);
        if (empty.isEmpty())
            throw Failure{why};
        std::unique_ptr<JetDatabase> db = JetDatabase::fromBytes(empty, &why);
        if (!db)
            throw Failure{why};
        for (const auto &tb : FTables) {
            JetTableRows *rows = db->table(tb->name());
            if (!rows)
                throw Failure{where(tb->name()) + QStringLiteral(": not in the new file's catalog")};
            insertRows(*rows, *tb);
            rows->storeCounters();
        }
        writeProperties(*db, FTables);
        QByteArray bytes = db->file().bytes();
        if (FKey != 0) {
            // The key goes into the header; every later page is encrypted.
            setDatabaseKey(bytes, FKey);
            for (qsizetype n = 1; n < bytes.size() / PageSize; ++n) {
                const uint32_t k = FKey ^ uint32_t(n);
                const uint8_t key[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
                JetRc4(key, 4, reinterpret_cast<uint8_t *>(bytes.data()) + n * PageSize, PageSize);
            }
        }
        return bytes;
    } catch (const Failure &f) {
        if (error)
            *error = f.message;
        return {};
    }
}

bool JetWriter::save(const QString &path, QString *error) const
{
    const QByteArray bytes = build(error);
    if (bytes.isEmpty())
        return false;
    return JetWriteNewFile(path, bytes, error);
}
