#include "platform/daoengine/jet/JetTableDef.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetDefinition.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetTdefLayout.h"

#include <algorithm>
#include <set>

using namespace jetbytes;

namespace {

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

QString utf16(const uint8_t *p, int bytes)
{
    QString s(bytes / 2, Qt::Uninitialized);
    for (int i = 0; i < bytes / 2; ++i)
        s[i] = QChar(char16_t(get16(p + 2 * i)));
    return s;
}

bool knownType(int type)
{
    return (type >= 0x01 && type <= 0x0C) || type == 0x0F;
}

}  // namespace

bool JetTableDef::read(const JetPageFile &file, uint32_t tdef, JetTableDef *out, QString *why)
{
    QByteArray stream;
    std::vector<uint32_t> pages;
    if (!JetDefinition::readStream(file, tdef, &stream, &pages, why))
        return false;
    const uint8_t *d = bytes(stream);
    const qsizetype size = stream.size();
    JetTableDef t;
    t.tdefPage = tdef;
    t.rowCount = get32(d + jettdef::head::RowCount);
    t.lastAutoNumber = int32_t(get32(d + jettdef::head::LastAutoNumber));
    t.maxColumns = get16(d + jettdef::head::MaxColumns);
    t.varColumns = get16(d + jettdef::head::VarColumns);
    const int cols = get16(d + jettdef::head::Columns);
    const uint32_t logical = get32(d + jettdef::head::LogicalIndexes);
    const uint32_t physical = get32(d + jettdef::head::PhysicalIndexes);
    t.usedMap = get32(d + jettdef::head::UsedMap);
    t.freeMap = get32(d + jettdef::head::FreeMap);
    if (cols < 1 || cols > jettdef::MaxColumns || t.maxColumns > jettdef::MaxColumnNumber + 1
        || logical > jettdef::MaxIndexes || physical > jettdef::MaxIndexes)
        return fail(why, QStringLiteral("table definition at page %1: impossible counts").arg(tdef));
    qsizetype pos = jettdef::head::Size;
    for (uint32_t i = 0; i < physical; ++i)
        t.uniqueCounts.push_back(get32(d + pos + jettdef::counts::Size * i + jettdef::counts::Unique));
    pos += jettdef::counts::Size * qsizetype(physical);
    if (pos + jettdef::column::Size * cols > size)
        return fail(why, QStringLiteral("table definition at page %1: columns beyond its end").arg(tdef));
    for (int c = 0; c < cols; ++c) {
        const uint8_t *e = d + pos + jettdef::column::Size * c;
        JetColumnInfo col;
        col.type = e[jettdef::column::Type];
        col.number = get16(e + jettdef::column::Number);
        col.varNumber = get16(e + jettdef::column::VarNumber);
        col.sortOrder = get16(e + jettdef::column::SortOrder);
        col.sortVersion = e[jettdef::column::SortVersion];
        col.flags = e[jettdef::column::Flags];
        col.compressible = e[jettdef::column::Compressed] & 0x01;
        col.fixedOffset = get16(e + jettdef::column::FixedOffset);
        col.length = get16(e + jettdef::column::Length);
        if (col.number >= std::max(t.maxColumns, cols) || col.number > jettdef::MaxColumnNumber)
            return fail(why, QStringLiteral("table definition at page %1: column number %2 out of range")
                                 .arg(tdef)
                                 .arg(col.number));
        t.columns.push_back(col);
    }
    pos += jettdef::column::Size * qsizetype(cols);
    auto name = [&](QString *out) {
        if (pos + 2 > size)
            return false;
        const int len = get16(d + pos);
        if (len > jettdef::MaxNameBytes || pos + 2 + len > size)
            return false;
        *out = utf16(d + pos + 2, len);
        pos += 2 + len;
        return true;
    };
    for (JetColumnInfo &c : t.columns)
        if (!name(&c.name))
            return fail(why, QStringLiteral("table definition at page %1: column names beyond its end").arg(tdef));
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const JetColumnInfo &a, const JetColumnInfo &b) { return a.number < b.number; });
    if (pos + jettdef::physical::Size * qsizetype(physical) + jettdef::logical::Size * qsizetype(logical) > size)
        return fail(why, QStringLiteral("table definition at page %1: indexes beyond its end").arg(tdef));
    for (uint32_t i = 0; i < physical; ++i) {
        const uint8_t *e = d + pos + jettdef::physical::Size * i;
        JetPhysicalIndex ix;
        for (int k = 0; k < jettdef::physical::KeyCount; ++k) {
            const int number = get16(e + jettdef::physical::keyColumn(k));
            if (number == jettdef::physical::NoColumn)
                continue;
            int at = -1;
            for (size_t c = 0; c < t.columns.size(); ++c)
                if (t.columns[c].number == number)
                    at = int(c);
            if (at < 0)
                return fail(why, QStringLiteral("table definition at page %1: index on a missing column").arg(tdef));
            ix.columns.push_back({at, e[jettdef::physical::keyOrder(k)] == 0});
        }
        ix.mapDp = get32(e + jettdef::physical::Map);
        ix.root = get32(e + jettdef::physical::Root);
        ix.flags = e[jettdef::physical::Flags];
        t.indexes.push_back(ix);
    }
    pos += jettdef::physical::Size * qsizetype(physical);
    std::vector<std::pair<int, int>> logicalEntries;  // physical index, type
    for (uint32_t i = 0; i < logical; ++i) {
        const uint8_t *e = d + pos + jettdef::logical::Size * i;
        logicalEntries.emplace_back(int(get32(e + jettdef::logical::Physical)), e[jettdef::logical::Type]);
    }
    pos += jettdef::logical::Size * qsizetype(logical);
    std::vector<QString> logicalNames;
    for (uint32_t i = 0; i < logical; ++i) {
        QString n;
        if (!name(&n))
            return fail(why, QStringLiteral("table definition at page %1: index names beyond its end").arg(tdef));
        const int phys = logicalEntries[i].first;
        if (phys < 0 || phys >= int(physical))
            return fail(why, QStringLiteral("table definition at page %1: index \"%2\" has no tree").arg(tdef).arg(n));
        logicalNames.push_back(n);
    }
    // A tree is named by its first plain or primary index, else by the
    // relationship whose index it is; a primary index makes it unique.
    for (const bool foreign : {false, true}) {
        for (uint32_t i = 0; i < logical; ++i) {
            const auto [phys, type] = logicalEntries[i];
            if ((type == jettdef::TypeRelationship) != foreign)
                continue;
            JetPhysicalIndex &ix = t.indexes[size_t(phys)];
            if (ix.name.isEmpty())
                ix.name = logicalNames[i];
            if (type == jettdef::TypePrimaryKey)
                ix.primary = true;
        }
    }
    while (pos + 2 <= size && get16(d + pos) != jettdef::lvmap::End && pos + jettdef::lvmap::Size <= size) {
        const int number = get16(d + pos + jettdef::lvmap::Column);
        for (size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].number == number && t.columns[c].isLong())
                t.longValueMaps.push_back({int(c), get32(d + pos + jettdef::lvmap::Used), get32(d + pos + jettdef::lvmap::Free)});
        pos += jettdef::lvmap::Size;
    }
    *out = t;
    return true;
}

QString JetTableDef::unwritableReason() const
{
    for (const JetColumnInfo &c : columns) {
        if (!knownType(c.type))
            return QStringLiteral("column \"%1\" of table \"%2\" has the column type %3, which this engine does not "
                                  "write")
                .arg(c.name, name)
                .arg(c.type);
        if (c.flags & jettdef::ColumnOfSystemTable)
            return QStringLiteral("table \"%1\" belongs to a replicated database").arg(name);
        if (c.flags & jettdef::ColumnGuidAutoNumber)
            return QStringLiteral("column \"%1\" of table \"%2\" is a GUID AutoNumber").arg(c.name, name);
        if (c.autoNumber() && c.type != jetkey::TypeLong)
            return QStringLiteral("column \"%1\" of table \"%2\" is an AutoNumber of an unknown kind").arg(c.name, name);
        if (c.fixed() && c.fixedOffset + c.length > 4000)
            return QStringLiteral("column \"%1\" of table \"%2\" lies outside the row").arg(c.name, name);
    }
    for (const JetPhysicalIndex &ix : indexes) {
        for (const JetIndexColumn &k : ix.columns) {
            const JetColumnInfo &c = columns[size_t(k.column)];
            if (!jetkey::indexable(c.type))
                return QStringLiteral("index \"%1\" of table \"%2\" is on a column type whose keys this engine does "
                                      "not know")
                    .arg(ix.name, name);
            if ((c.type == jetkey::TypeText || c.type == jetkey::TypeMemo)
                && !((c.sortOrder == jettdef::column::SortGeneral || c.sortOrder == 0) && c.sortVersion == 0))
                return QStringLiteral("index \"%1\" of table \"%2\" sorts text in an order other than General")
                    .arg(ix.name, name);
        }
    }
    return QString();
}

int JetTableDef::fixedAreaSize() const
{
    if (fixedBytes < 0) {
        int size = 0;
        for (const JetColumnInfo &c : columns)
            if (c.fixed() && c.type != jetkey::TypeBoolean)
                size = std::max(size, c.fixedOffset + c.length);
        fixedBytes = size;
    }
    return fixedBytes;
}

int JetTableDef::variableSlots() const
{
    if (varSlots < 0) {
        int count = 0;
        bool any = false;
        for (const JetColumnInfo &c : columns)
            if (!c.fixed()) {
                any = true;
                count = std::max(count, c.varNumber + 1);
            }
        varSlots = any ? std::max(count, varColumns) : 0;
    }
    return varSlots;
}

bool JetTableDef::storeCounters(JetPageFile &file) const
{
    uint8_t *p = file.writable(tdefPage);
    if (!p)
        return false;
    put32(p + jettdef::head::RowCount, rowCount);
    put32(p + jettdef::head::LastAutoNumber, uint32_t(lastAutoNumber));
    for (size_t i = 0; i < uniqueCounts.size(); ++i)
        put32(p + jettdef::head::Size + jettdef::counts::Size * i + jettdef::counts::Unique, uniqueCounts[i]);
    return true;
}
