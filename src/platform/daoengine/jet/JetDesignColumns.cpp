#include "platform/daoengine/jet/JetDesignSupport.h"

#include "platform/daoengine/jet/JetCreateTable.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetTdefLayout.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <algorithm>

using namespace jettdef;
using namespace jetdesign::support;

namespace {

struct Layout {
    int typeCode = 0;
    int length = 0;
    bool fixed = false;
    bool isLong = false;
};

Layout layoutOf(const JetNewColumn &c)
{
    Layout l;
    l.typeCode = jetcreate::typeCode(c.type);
    l.isLong = c.type == JetNewType::Memo || c.type == JetNewType::LongBinary;
    switch (c.type) {
    case JetNewType::Text: l.length = (c.size > 0 && c.size <= 255 ? c.size : 255) * 2; break;
    case JetNewType::Binary: l.length = c.size > 0 && c.size <= 255 ? c.size : 255; break;
    case JetNewType::Memo:
    case JetNewType::LongBinary: l.length = 0; break;
    case JetNewType::Boolean: l.length = 1; break;
    default: l.length = jetcreate::fixedSize(c.type); break;
    }
    l.fixed = !(c.type == JetNewType::Text || c.type == JetNewType::Binary || l.isLong);
    return l;
}

// A new column entry of the definition.
QByteArray columnEntry(const JetNewColumn &c, int number, int varNumber, int fixedOffset)
{
    const Layout l = layoutOf(c);
    QByteArray e(column::Size, '\0');
    e[column::Type] = char(l.typeCode);
    JetDefinition::set32(e, column::StampAt, Stamp);
    JetDefinition::set16(e, column::Number, uint32_t(number));
    JetDefinition::set16(e, column::VarNumber, uint32_t(varNumber));
    JetDefinition::set16(e, column::ListedNumber, uint32_t(number));
    JetDefinition::set16(e, column::SortOrder, column::SortGeneral);
    e[column::Flags] = char(ColumnNullable | (l.fixed ? ColumnFixed : 0) | (c.autoNumber ? ColumnAutoNumber : 0));
    e[column::Compressed] = char(c.type == JetNewType::Text || c.type == JetNewType::Memo ? 0x01 : 0x00);
    JetDefinition::set16(e, column::FixedOffset, uint32_t(fixedOffset));
    JetDefinition::set16(e, column::Length, uint32_t(l.length));
    return e;
}

bool entryFixed(const QByteArray &e) { return uint8_t(e[column::Flags]) & ColumnFixed; }

// The fixed area and the variable columns of a definition's live columns.
void liveLayout(const JetDefinition &d, int *fixedBytes, int *varSlots, int *varColumns)
{
    *fixedBytes = 0;
    *varSlots = 0;
    *varColumns = 0;
    for (const QByteArray &e : d.columns) {
        if (entryFixed(e)) {
            if (uint8_t(e[column::Type]) != jetkey::TypeBoolean)
                *fixedBytes = std::max(*fixedBytes,
                                       JetDefinition::u16(e, column::FixedOffset) + JetDefinition::u16(e, column::Length));
        } else {
            *varSlots = std::max(*varSlots, JetDefinition::u16(e, column::VarNumber) + 1);
            ++*varColumns;
        }
    }
}

}  // namespace

namespace jetdesign {

Result changeColumns(JetDatabase &db, const QString &table, const QList<JetNewColumn> &columns,
                     const std::vector<int> &from, const Convert &convert)
{
    JetTableRows *rows = db.table(table);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    if (columns.isEmpty() || columns.size() > 255 || from.size() != size_t(columns.size()))
        return failed(JetFault::Value, QStringLiteral("a table needs 1 to 255 columns"));
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, rows, &raw, &pages);
    if (!r.ok)
        return r;
    const JetTableDef before = rows->def();
    for (qsizetype i = 0; i < columns.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (same(columns[i].name, columns[j].name))
                return failed(JetFault::Value, QStringLiteral("two columns named \"%1\"").arg(columns[i].name));
    // The entry of each old column (by position in `before`).
    auto entryOf = [&](int position) { return raw.columnAt(before.columns[size_t(position)].number); };
    bool rewrite = false;
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] < 0)
            continue;
        if (from[i] >= int(before.columns.size()))
            return failed(JetFault::Value, QStringLiteral("no column %1").arg(from[i]));
        const QByteArray &e = raw.columns[size_t(entryOf(from[i]))];
        const Layout l = layoutOf(columns[qsizetype(i)]);
        const bool autoNumber = uint8_t(e[column::Flags]) & ColumnAutoNumber;
        rewrite = rewrite || uint8_t(e[column::Type]) != l.typeCode
                  || (!l.isLong && JetDefinition::u16(e, column::Length) != l.length)
                  || autoNumber != columns[qsizetype(i)].autoNumber;
    }
    // A column that goes may not be in an index.
    std::set<int> kept;
    for (const int f : from)
        if (f >= 0)
            kept.insert(before.columns[size_t(f)].number);
    for (const JetPhysicalIndex &ix : before.indexes)
        for (const JetIndexColumn &k : ix.columns)
            if (!kept.count(before.columns[size_t(k.column)].number))
                return failed(JetFault::Value, QStringLiteral("column \"%1\" is part of index \"%2\"")
                                                   .arg(before.columns[size_t(k.column)].name, ix.name));
    JetPageFile &file = db.file();
    QString why;
    std::set<uint32_t> freed;
    // The long-value maps of columns that go.
    std::vector<QByteArray> lvMaps;
    for (const QByteArray &m : raw.longValueMaps) {
        if (kept.count(JetDefinition::u16(m, lvmap::Column))) {
            lvMaps.push_back(m);
            continue;
        }
        for (const uint32_t dp : {JetDefinition::u32(m, lvmap::Used), JetDefinition::u32(m, lvmap::Free)}) {
            if (!rewrite && dp == JetDefinition::u32(m, lvmap::Used))
                for (const uint32_t page : JetUsageMap(file, dp).pages())
                    freed.insert(page);
            for (const uint32_t page : referencePages(file, dp))
                freed.insert(page);
            deleteMapRow(file, dp, &freed);
        }
    }
    const uint32_t mapPage = before.usedMap >> 8;
    auto newLongMaps = [&](int number) {
        uint32_t used = 0, free = 0;
        if (!addMapRow(file, mapPage, jetcreate::usageMap(), &used, &why)
            || !addMapRow(file, mapPage, jetcreate::usageMap(), &free, &why))
            return false;
        QByteArray m(lvmap::Size, '\0');
        JetDefinition::set16(m, lvmap::Column, uint32_t(number));
        JetDefinition::set32(m, lvmap::Used, used);
        JetDefinition::set32(m, lvmap::Free, free);
        lvMaps.push_back(m);
        return true;
    };
    std::vector<QByteArray> entries;
    std::vector<QString> names;
    int nextNumber = raw.maxColumns();
    if (!rewrite) {
        // Removals, renames and additions: the definition only.
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i] >= 0) {
                entries.push_back(raw.columns[size_t(entryOf(from[i]))]);
                names.push_back(columns[qsizetype(i)].name);
            }
        raw.columns = entries;
        raw.columnNames = names;
        int fixedBytes = 0, varSlots = 0, varColumns = 0;
        liveLayout(raw, &fixedBytes, &varSlots, &varColumns);
        for (size_t i = 0; i < from.size(); ++i) {
            if (from[i] >= 0)
                continue;
            const JetNewColumn &c = columns[qsizetype(i)];
            const Layout l = layoutOf(c);
            const int number = nextNumber++;
            const QByteArray e = columnEntry(c, number, l.fixed ? varColumns : varSlots,
                                             l.fixed && c.type != JetNewType::Boolean ? fixedBytes : 0);
            if (l.fixed) {
                if (c.type != JetNewType::Boolean)
                    fixedBytes += l.length;
            } else {
                ++varSlots;
                ++varColumns;
            }
            raw.columns.push_back(e);
            raw.columnNames.push_back(c.name);
            if (l.isLong && !newLongMaps(number))
                return failed(JetFault::Damaged, why);
        }
        JetDefinition::set16(raw.head, head::MaxColumns, uint32_t(nextNumber));
        JetDefinition::set16(raw.head, head::VarColumns,
                             uint32_t(std::max<int>(JetDefinition::u16(raw.head, head::VarColumns), varSlots)));
        raw.longValueMaps = lvMaps;
        raw.trailer = true;
        if (!(r = writeRaw(db, rows, raw, pages)).ok)
            return r;
        if (!(r = releasePages(db.file(), freed)).ok)
            return r;
        rows->invalidate();
        return done();
    }
    // A change of type or size: every row in a layout made anew (kept
    // columns keep their numbers), the trees over changed columns filled
    // again.
    std::vector<int> numbers(from.size());
    std::vector<bool> changed(from.size(), false);
    for (size_t i = 0; i < from.size(); ++i) {
        numbers[i] = from[i] >= 0 ? before.columns[size_t(from[i])].number : nextNumber++;
        if (from[i] >= 0) {
            const QByteArray &e = raw.columns[size_t(entryOf(from[i]))];
            const Layout l = layoutOf(columns[qsizetype(i)]);
            changed[i] = uint8_t(e[column::Type]) != l.typeCode
                         || (!l.isLong && JetDefinition::u16(e, column::Length) != l.length);
        }
    }
    std::vector<size_t> order(from.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
    int fixedBytes = 0, varCount = 0;
    std::vector<QByteArray> laid(from.size());
    for (const size_t i : order) {
        const JetNewColumn &c = columns[qsizetype(i)];
        const Layout l = layoutOf(c);
        laid[i] = columnEntry(c, numbers[i], l.fixed ? varCount : varCount,
                              l.fixed && c.type != JetNewType::Boolean ? fixedBytes : 0);
        if (l.fixed) {
            if (c.type != JetNewType::Boolean)
                fixedBytes += l.length;
        } else {
            ++varCount;
        }
    }
    // A variable column's place among them is its rank.
    int rank = 0;
    for (const size_t i : order)
        if (!entryFixed(laid[i]))
            JetDefinition::set16(laid[i], column::VarNumber, uint32_t(rank++));
    raw.columns.clear();
    raw.columnNames.clear();
    for (const size_t i : order) {
        raw.columns.push_back(laid[i]);
        raw.columnNames.push_back(columns[qsizetype(i)].name);
    }
    // Long-value maps: kept for columns that stay long values.
    std::vector<QByteArray> keptMaps;
    for (const size_t i : order) {
        const Layout l = layoutOf(columns[qsizetype(i)]);
        if (!l.isLong)
            continue;
        bool found = false;
        for (const QByteArray &m : lvMaps)
            if (JetDefinition::u16(m, lvmap::Column) == numbers[i] && from[i] >= 0 && !changed[i]) {
                keptMaps.push_back(m);
                found = true;
            }
        if (!found) {
            const size_t before = lvMaps.size();
            if (!newLongMaps(numbers[i]))
                return failed(JetFault::Damaged, why);
            keptMaps.push_back(lvMaps.back());
            lvMaps.resize(before);
        }
    }
    raw.longValueMaps = keptMaps;
    raw.trailer = true;
    JetDefinition::set16(raw.head, head::MaxColumns, uint32_t(nextNumber));
    JetDefinition::set16(raw.head, head::VarColumns, uint32_t(varCount));
    if (!(r = writeRaw(db, rows, raw, pages)).ok)
        return r;
    // Rows: the old values in the new order, converted.
    std::vector<int> position(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        position[i] = from[i];
    const std::vector<size_t> newPosition = [&] {
        // rows->def().columns are in column-number order: the i-th given
        // column sits at its rank in `order`.
        std::vector<size_t> p(from.size());
        for (size_t k = 0; k < order.size(); ++k)
            p[order[k]] = k;
        return p;
    }();
    auto conversion = [&](std::vector<Variant> &values, QString *reason) {
        std::vector<Variant> out(from.size(), Variant::Null());
        try {
            for (size_t i = 0; i < from.size(); ++i)
                if (position[i] >= 0)
                    out[newPosition[i]] = convert ? convert(i, values[size_t(position[i])]) : values[size_t(position[i])];
        } catch (const QString &message) {
            *reason = message;
            return false;
        } catch (...) {
            *reason = QStringLiteral("a value cannot be converted to its column's new type");
            return false;
        }
        values = std::move(out);
        return true;
    };
    if (!rows->rewriteRows(before, conversion, &why))
        return failed(rows->fault(), why);
    for (const QByteArray &m : lvMaps) {
        bool stays = false;
        for (const QByteArray &k : keptMaps)
            stays = stays || k == m;
        if (stays)
            continue;
        for (const uint32_t dp : {JetDefinition::u32(m, lvmap::Used), JetDefinition::u32(m, lvmap::Free)}) {
            for (const uint32_t page : referencePages(file, dp))
                freed.insert(page);
            deleteMapRow(file, dp, &freed);
        }
    }
    // The trees over columns whose keys changed, filled again.
    for (size_t x = 0; x < rows->def().indexes.size(); ++x) {
        bool affected = false;
        for (const JetIndexColumn &k : rows->def().indexes[x].columns)
            for (size_t i = 0; i < from.size(); ++i)
                affected = affected || (changed[i] && rows->def().columns[size_t(k.column)].number == numbers[i]);
        if (affected && (!rows->clearIndex(x, &why) || !rows->fillIndex(x, &why)))
            return failed(rows->fault() == JetFault::None ? JetFault::Damaged : rows->fault(), why);
    }
    if (!(r = releasePages(db.file(), freed)).ok)
        return r;
    rows->invalidate();
    return done();
}

}  // namespace jetdesign
