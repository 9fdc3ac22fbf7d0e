#include "platform/daoengine/jet/JetCreateTable.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// The bytes of a new table (page size 4096, integers little endian; "dp" =
// data pointer = page << 8 | row number on that page).
//
// Usage map row (type 0): 1 byte 0, 4 first page, 64 bytes bitmap (bit i
//   = page first + i).
//
// Table definition: its stream as JetTdefLayout.h lays it out, written over
//   the definition page and continuation pages taken at the end of the file.
//   A system table lists its columns in the order of their names; logical
//   indexes are listed in the order of their names.
//
// Index root leaf page (type 0x04), empty: 0x00 1 0x04, 0x01 1 0x01,
//   0x02 2 free space, 0x04 4 page of the table definition, the rest zero.

namespace jetcreate {

namespace {

void append16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void appendUtf16(QByteArray &b, const QString &s)
{
    for (QChar c : s)
        append16(b, c.unicode());
}
uint32_t dataPointer(int page, int row) { return (uint32_t(page) << 8) | uint32_t(row); }

bool isFixed(JetNewType t)
{
    return t != JetNewType::Text && t != JetNewType::Binary && t != JetNewType::Memo && t != JetNewType::LongBinary;
}
bool isLong(JetNewType t) { return t == JetNewType::Memo || t == JetNewType::LongBinary; }


void checkName(const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty() || name.size() > 64)
        throw Failure{QStringLiteral("%1: a name must have 1 to 64 characters").arg(what)};
}

int findTable(const std::vector<Table> &tables, const QString &name)
{
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The columns of a relationship on one of its tables.
std::vector<std::pair<int, bool>> relationColumns(const Table &t, const QStringList &fields, const QString &at)
{
    std::vector<std::pair<int, bool>> out;
    for (const QString &f : fields) {
        int found = -1;
        for (const Column &c : t.columns)
            if (c.def.name.compare(f, Qt::CaseInsensitive) == 0)
                found = c.number;
        if (found < 0)
            throw Failure{at + QStringLiteral(": no column \"%1\" in table \"%2\"").arg(f, t.name)};
        if (isLong(t.columns[size_t(found)].def.type))
            throw Failure{at + QStringLiteral(": memo and OLE columns cannot relate tables")};
        out.emplace_back(found, false);
    }
    return out;
}

void addLogical(Table &t, const LogicalIndex &l, const QString &at)
{
    for (const LogicalIndex &o : t.logical)
        if (o.name.compare(l.name, Qt::CaseInsensitive) == 0)
            throw Failure{at + QStringLiteral(": table \"%1\" has an index \"%2\" already").arg(t.name, l.name)};
    t.logical.push_back(l);
}

}  // namespace

int typeCode(JetNewType t)
{
    switch (t) {
    case JetNewType::Boolean: return 0x01;
    case JetNewType::Byte: return 0x02;
    case JetNewType::Integer: return 0x03;
    case JetNewType::Long: return 0x04;
    case JetNewType::Currency: return 0x05;
    case JetNewType::Single: return 0x06;
    case JetNewType::Double: return 0x07;
    case JetNewType::DateTime: return 0x08;
    case JetNewType::Binary: return 0x09;
    case JetNewType::Text: return 0x0A;
    case JetNewType::LongBinary: return 0x0B;
    case JetNewType::Memo: return 0x0C;
    case JetNewType::Guid: return 0x0F;
    }
    return 0;
}

// Writes rows into a data page: offsets after the header, rows from the
// page end downwards.
void fillRowPage(QByteArray &page, uint32_t owner, const std::vector<QByteArray> &rows)
{
    put8(page, 0, 0x01);
    put8(page, 1, 0x01);
    put32(page, 4, owner);
    put16(page, 12, uint32_t(rows.size()));
    int end = PageSize;
    int used = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].size());
        std::memcpy(page.data() + start, rows[i].constData(), size_t(rows[i].size()));
        put16(page, DataHeader + 2 * int(i), uint32_t(start));
        end = start;
        used += int(rows[i].size()) + 2;
    }
    put16(page, 2, uint32_t(RowRoom - used));
}

void MapRows::startPage(int page)
{
    FCurrent = page;
    FUsed = 0;
    FRows[page];
}

uint32_t MapRows::add(const QByteArray &row)
{
    const int need = int(row.size()) + 2;
    if (FUsed + need > RowRoom || FRows[FCurrent].size() >= MaxRowsPerPage)
        startPage(FPages.allocate());
    auto &rows = FRows[FCurrent];
    rows.push_back(row);
    FUsed += need;
    return dataPointer(FCurrent, int(rows.size()) - 1);
}

void MapRows::finish()
{
    for (auto &[page, rows] : FRows)
        fillRowPage(FPages.page(page), 0, rows);
}

// An inline usage map (69 bytes) holding `page`, or no page (-1).
QByteArray usageMap(int page)
{
    QByteArray map(5 + InlineMapPages / 8, '\0');
    if (page >= 0) {
        const int first = page - page % InlineMapPages;
        put32(map, 1, uint32_t(first));
        const int bit = page - first;
        map[5 + bit / 8] = char(1u << (bit % 8));
    }
    return map;
}

// Bytes of a fixed column in the fixed area (Yes/No takes none).
int fixedSize(JetNewType t)
{
    switch (t) {
    case JetNewType::Boolean: return 0;
    case JetNewType::Byte: return 1;
    case JetNewType::Integer: return 2;
    case JetNewType::Long:
    case JetNewType::Single: return 4;
    case JetNewType::Currency:
    case JetNewType::Double:
    case JetNewType::DateTime: return 8;
    case JetNewType::Guid: return 16;
    default: return 0;
    }
}

QString where(const QString &table, const QString &column, int row)
{
    return JetCreateWhere(table, column, row);
}

// Numbers the columns, places them in the fixed area or among the variable
// columns; lengths in bytes are set.
void placeColumns(Table &t)
{
    for (Column &c : t.columns) {
        if (c.flags & ColumnFixed) {
            c.fixedOffset = c.def.type == JetNewType::Boolean ? 0 : t.fixedBytes;
            t.fixedBytes += fixedSize(c.def.type);
            c.varNumber = t.varCount;
        } else {
            c.varNumber = t.varCount++;
        }
    }
}

Table prepareTable(const JetNewTable &b)
{
    Table t;
    t.name = b.name;
    checkName(t.name, where(t.name));
    if (b.columns.isEmpty() || b.columns.size() > 255)
        throw Failure{where(t.name) + QStringLiteral(": a table needs 1 to 255 columns")};
    QHash<QString, int> byName;
    for (const JetNewColumn &def : b.columns) {
        Column c;
        c.def = def;
        checkName(def.name, where(t.name, def.name));
        const QString key = def.name.toCaseFolded();
        if (byName.contains(key))
            throw Failure{where(t.name, def.name) + QStringLiteral(": duplicate column name")};
        if (def.autoNumber && def.type != JetNewType::Long)
            throw Failure{where(t.name, def.name) + QStringLiteral(": only a Long column can be an AutoNumber")};
        c.number = int(t.columns.size());
        byName.insert(key, c.number);
        switch (def.type) {
        case JetNewType::Text: {
            const int chars = def.size == 0 ? 255 : def.size;
            if (chars < 1 || chars > 255)
                throw Failure{where(t.name, def.name) + QStringLiteral(": text size must be 1 to 255")};
            c.length = chars * 2;
            break;
        }
        case JetNewType::Binary:
            c.length = def.size == 0 ? 255 : def.size;
            if (c.length < 1 || c.length > 255)
                throw Failure{where(t.name, def.name) + QStringLiteral(": binary size must be 1 to 255")};
            break;
        case JetNewType::Memo:
        case JetNewType::LongBinary: c.length = 0; break;
        case JetNewType::Boolean: c.length = 1; break;
        default: c.length = fixedSize(def.type); break;
        }
        c.flags = ColumnNullable | (isFixed(def.type) ? ColumnFixed : 0) | (def.autoNumber ? ColumnAutoNumber : 0);
        c.compressed = def.type == JetNewType::Text || def.type == JetNewType::Memo;
        t.columns.push_back(c);
    }
    placeColumns(t);
    QSet<QString> indexNames;
    for (const JetNewIndex &def : b.indexes) {
        checkName(def.name, where(t.name) + QStringLiteral(", index \"%1\"").arg(def.name));
        if (indexNames.contains(def.name.toCaseFolded()))
            throw Failure{where(t.name) + QStringLiteral(", index \"%1\": duplicate index name").arg(def.name)};
        indexNames.insert(def.name.toCaseFolded());
        if (def.columns.isEmpty() || def.columns.size() > 10)
            throw Failure{where(t.name) + QStringLiteral(", index \"%1\": an index needs 1 to 10 columns").arg(def.name)};
        Index ix{{}, def.kind, def.ignoreNulls, false,
                 uint8_t(IndexAlways | (def.kind != JetNewIndexKind::Plain ? IndexUnique : 0)
                         | (def.kind == JetNewIndexKind::Primary ? IndexRequired : 0)
                         | (def.ignoreNulls ? IndexIgnoreNulls : 0))};
        for (QString col : def.columns) {
            const bool desc = col.startsWith(u'-');
            if (desc)
                col.remove(0, 1);
            const auto it = byName.constFind(col.toCaseFolded());
            if (it == byName.constEnd())
                throw Failure{where(t.name) + QStringLiteral(", index \"%1\": no column \"%2\"").arg(def.name, col)};
            const JetNewType type = t.columns[size_t(*it)].def.type;
            if (isLong(type))
                throw Failure{where(t.name, col) + QStringLiteral(": memo and OLE columns cannot be indexed")};
            ix.columns.emplace_back(*it, desc);
        }
        if (def.kind == JetNewIndexKind::Primary) {
            for (const Index &other : t.indexes)
                if (other.kind == JetNewIndexKind::Primary)
                    throw Failure{where(t.name) + QStringLiteral(": more than one primary key")};
        }
        LogicalIndex l;
        l.name = def.name;
        l.number = l.tree = int(t.indexes.size());
        l.type = def.kind == JetNewIndexKind::Primary ? jettdef::TypePrimaryKey : jettdef::TypePlain;
        t.logical.push_back(l);
        t.indexes.push_back(ix);
    }
    return t;
}

// An enforced relationship is kept by an index on each table. On the
// foreign table: named as the relationship, type 2, side 2, on a plain
// index of the same columns or on a tree of its own. On the primary table:
// named ".r" and a letter (A for index number 0, ...), type 2, side 1, on
// the unique index of the related columns. Each names the other's number
// and table, and both hold the cascade flags.
void addRelations(std::vector<Table> &tables, const QList<JetNewRelation> &relations)
{
    QSet<QString> names;
    for (const JetNewRelation &r : relations) {
        const QString at = QStringLiteral("relationship \"%1\"").arg(r.name);
        checkName(r.name, at);
        if (names.contains(r.name.toCaseFolded()))
            throw Failure{at + QStringLiteral(": duplicate relationship name")};
        names.insert(r.name.toCaseFolded());
        const int p = findTable(tables, r.table), f = findTable(tables, r.foreignTable);
        if (p < 0 || f < 0)
            throw Failure{at + QStringLiteral(": no table \"%1\"").arg(p < 0 ? r.table : r.foreignTable)};
        if (r.fields.isEmpty() || r.fields.size() > 10 || r.fields.size() != r.foreignFields.size())
            throw Failure{at + QStringLiteral(": 1 to 10 fields on each side, pairwise")};
        if (r.attributes & 1)
            throw Failure{at + QStringLiteral(": one-to-one relationships are not made here")};
        const auto pcols = relationColumns(tables[size_t(p)], r.fields, at);
        const auto fcols = relationColumns(tables[size_t(f)], r.foreignFields, at);
        for (size_t k = 0; k < pcols.size(); ++k)
            if (tables[size_t(p)].columns[size_t(pcols[k].first)].def.type
                != tables[size_t(f)].columns[size_t(fcols[k].first)].def.type)
                throw Failure{at + QStringLiteral(": related fields must have the same type")};
        if (r.attributes & 2)
            continue;  // not enforced: no indexes
        Table &pt = tables[size_t(p)];
        int primaryTree = -1;
        for (size_t i = 0; i < pt.indexes.size(); ++i)
            if (pt.indexes[i].kind != JetNewIndexKind::Plain && pt.indexes[i].columns == pcols)
                primaryTree = int(i);
        if (primaryTree < 0)
            throw Failure{at + QStringLiteral(": table \"%1\" needs a primary key or unique index on its fields")
                                   .arg(pt.name)};
        Table &ft = tables[size_t(f)];
        int foreignTree = -1;
        for (size_t i = 0; i < ft.indexes.size(); ++i)
            if (ft.indexes[i].kind == JetNewIndexKind::Plain && !ft.indexes[i].ignoreNulls
                && ft.indexes[i].columns == fcols)
                foreignTree = int(i);
        if (foreignTree < 0) {
            foreignTree = int(ft.indexes.size());
            ft.indexes.push_back(Index{fcols, JetNewIndexKind::Plain, false, true, IndexAlways});
        }
        LogicalIndex fk;
        fk.name = r.name;
        fk.number = int(ft.logical.size());
        fk.tree = foreignTree;
        fk.type = jettdef::TypeRelationship;
        fk.side = jettdef::SideForeign;
        fk.relatedTable = p;
        fk.cascadeUpdates = (r.attributes & 0x100) ? 1 : 0;
        fk.cascadeDeletes = (r.attributes & 0x1000) ? 1 : 0;
        addLogical(ft, fk, at);
        LogicalIndex pk = fk;
        pk.number = int(pt.logical.size());
        if (pk.number > 25)
            throw Failure{at + QStringLiteral(": table \"%1\" has too many indexes").arg(pt.name)};
        pk.name = QStringLiteral(".r") + QChar(u'A' + pk.number);
        pk.tree = primaryTree;
        pk.side = jettdef::SidePrimary;
        pk.relatedTable = f;
        pk.relatedIndex = fk.number;
        addLogical(pt, pk, at);
        ft.logical[size_t(fk.number)].relatedIndex = pk.number;
    }
}

// Places the table's usage maps on a page of their own and an empty root
// leaf for each index; its definition page is t.tdefPage.
void placeTable(Table &t, Pages &pages, MapRows &maps)
{
    maps.startPage(pages.allocate());
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const int p = pages.allocate();
        QByteArray &leaf = pages.page(p);
        put8(leaf, 0, 0x04);
        put8(leaf, 1, 0x01);
        put16(leaf, 2, PageSize - 0x1E0);
        put32(leaf, 4, uint32_t(t.tdefPage));
        t.roots.push_back(p);
    }
    t.usedMap = maps.add(usageMap());
    t.freeMap = maps.add(usageMap());
    for (const Column &c : t.columns) {
        if (!isLong(c.def.type))
            continue;
        const uint32_t used = maps.add(usageMap());
        t.longValueMaps[c.number] = {used, maps.add(usageMap())};
    }
    for (int root : t.roots)
        t.indexMaps.push_back(maps.add(usageMap(root)));
}

QByteArray definitionStream(const Table &t, const std::vector<int> &tdefs)
{
    namespace head = jettdef::head;
    QByteArray d(head::Size, '\0');
    put8(d, head::Type, jettdef::PageType);
    put8(d, head::Marker, 0x01);
    put32(d, head::StampAt, jettdef::Stamp);
    put8(d, head::Marker24, 0x01);
    put8(d, head::Kind, t.system ? head::KindSystem : head::KindUser);
    put16(d, head::MaxColumns, uint32_t(t.columns.size()));
    put16(d, head::VarColumns, uint32_t(t.varCount));
    put16(d, head::Columns, uint32_t(t.columns.size()));
    put32(d, head::LogicalIndexes, uint32_t(t.logical.size()));
    put32(d, head::PhysicalIndexes, uint32_t(t.indexes.size()));
    put32(d, head::UsedMap, t.usedMap);
    put32(d, head::FreeMap, t.freeMap);
    for (const Index &ix : t.indexes) {
        QByteArray e(jettdef::counts::Size, '\0');
        put32(e, jettdef::counts::RelationOnly, ix.relationOnly ? 4 : 0);  // as real files hold it
        d.append(e);
    }
    // A system table lists its columns in the order of their names.
    std::vector<const Column *> listed;
    for (const Column &c : t.columns)
        listed.push_back(&c);
    if (t.system)
        std::stable_sort(listed.begin(), listed.end(), [](const Column *a, const Column *b) {
            return a->def.name.compare(b->def.name, Qt::CaseInsensitive) < 0;
        });
    for (const Column *c : listed) {
        namespace column = jettdef::column;
        QByteArray e(column::Size, '\0');
        put8(e, column::Type, uint8_t(typeCode(c->def.type)));
        put32(e, column::StampAt, jettdef::Stamp);
        put16(e, column::Number, uint32_t(c->number));
        put16(e, column::VarNumber, uint32_t(c->varNumber));
        put16(e, column::ListedNumber, t.system ? 0u : uint32_t(c->number));
        put16(e, column::SortOrder, column::SortGeneral);
        put8(e, column::Flags, c->flags);
        put8(e, column::Compressed, c->compressed ? 0x01 : 0x00);
        put16(e, column::FixedOffset, uint32_t(c->fixedOffset));
        put16(e, column::Length, uint32_t(c->length));
        d.append(e);
    }
    for (const Column *c : listed) {
        append16(d, uint32_t(c->def.name.size() * 2));
        appendUtf16(d, c->def.name);
    }
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const Index &ix = t.indexes[i];
        namespace physical = jettdef::physical;
        QByteArray e(physical::Size, '\0');
        put32(e, physical::StampAt, jettdef::PhysicalStamp);
        for (int k = 0; k < physical::KeyCount; ++k) {
            if (size_t(k) < ix.columns.size()) {
                put16(e, physical::keyColumn(k), uint32_t(ix.columns[size_t(k)].first));
                put8(e, physical::keyOrder(k), ix.columns[size_t(k)].second ? 0x00 : 0x01);
            } else {
                put16(e, physical::keyColumn(k), physical::NoColumn);
            }
        }
        put32(e, physical::Map, t.indexMaps[i]);
        put32(e, physical::Root, uint32_t(t.roots[i]));
        put8(e, physical::Flags, ix.flags);
        d.append(e);
    }
    // In the order of their names, as Jet lists them.
    std::vector<LogicalIndex> logical = t.logical;
    std::stable_sort(logical.begin(), logical.end(), [](const LogicalIndex &a, const LogicalIndex &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const LogicalIndex &l : logical) {
        namespace logical = jettdef::logical;
        QByteArray e(logical::Size, '\0');
        put32(e, logical::StampAt, jettdef::Stamp);
        put32(e, logical::Number, uint32_t(l.number));
        put32(e, logical::Physical, uint32_t(l.tree));
        put8(e, logical::Side, l.side);
        put32(e, logical::RelatedIndex, uint32_t(l.relatedIndex));
        put32(e, logical::RelatedTable, l.relatedTable >= 0 ? uint32_t(tdefs.at(size_t(l.relatedTable))) : 0u);
        put8(e, logical::CascadeUpdates, l.cascadeUpdates);
        put8(e, logical::CascadeDeletes, l.cascadeDeletes);
        put8(e, logical::Type, l.type);
        d.append(e);
    }
    for (const LogicalIndex &l : logical) {
        append16(d, uint32_t(l.name.size() * 2));
        appendUtf16(d, l.name);
    }
    for (const Column *c : listed) {
        const auto it = t.longValueMaps.find(c->number);
        if (it == t.longValueMaps.end())
            continue;
        QByteArray m(jettdef::lvmap::Size, '\0');
        put16(m, jettdef::lvmap::Column, uint32_t(c->number));
        put32(m, jettdef::lvmap::Used, it->second.first);
        put32(m, jettdef::lvmap::Free, it->second.second);
        d.append(m);
    }
    append16(d, jettdef::lvmap::End);
    put32(d, jettdef::head::Length, uint32_t(d.size()));
    return d;
}

// Writes a placed table's definition; tdefs: the definition page of each
// table relationships name.
void writeDefinition(const Table &t, Pages &pages, const std::vector<int> &tdefs)
{
    const QByteArray d = definitionStream(t, tdefs);

    // Split: the first page takes the first PageSize bytes, each
    // continuation page PageSize - PageHeader more after its own header.
    constexpr int PageHeader = jettdef::PageHeader;
    int page = t.tdefPage;
    qsizetype pos = 0;
    bool first = true;
    while (true) {
        QByteArray &pg = pages.page(page);
        const qsizetype take = first ? std::min<qsizetype>(PageSize, d.size())
                                     : std::min<qsizetype>(PageSize - PageHeader, d.size() - pos);
        if (first)
            std::memcpy(pg.data(), d.constData(), size_t(take));
        else
            std::memcpy(pg.data() + PageHeader, d.constData() + pos, size_t(take));
        put8(pg, jettdef::head::Type, jettdef::PageType);
        put8(pg, jettdef::head::Marker, 0x01);
        const int usedBytes = first ? int(take) : int(take) + PageHeader;
        put16(pg, jettdef::head::FreeSpace, uint32_t(std::max(0, PageSize - usedBytes - PageHeader)));
        pos += take;
        first = false;
        if (pos >= d.size())
            break;
        const int next = pages.allocate();
        put32(pages.page(page), jettdef::NextPage, uint32_t(next));
        page = next;
    }
}

}  // namespace jetcreate
