// The built-in reader of real Jet files for the engine: the Jet file
// reader (jet/JetFile.h, over libmdb) seen as an IJetSource. Builds without
// the reader report that there is none.
//
// May call: jet/JetFile, DaoCatalog, DaoLinks, DaoErrors.
#include "platform/daoengine/DaoObjects.h"

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/DaoLinks.h"

#if __has_include("platform/daoengine/jet/JetFile.h")
#include "platform/daoengine/jet/JetFile.h"
#define VEK_HAVE_JET_FILE 1
#endif

namespace daoengine {

void KeepJetLinksAndProperties(Catalog &catalog, const std::vector<TableDef> &links,
                               const std::vector<IJetSource::Property> &properties)
{
    for (const TableDef &link : links)
        catalog.KeepLink(link);
    for (const IJetSource::Property &p : properties) {
        try {
            catalog.SetProperty(p.owner, p.rec);
        } catch (const JetFailure &) {
        }
    }
}

#ifdef VEK_HAVE_JET_FILE

namespace {

QString PropertyText(const Variant &v)
{
    return v.Type() == VT_BSTR ? v.RawString() : QString();
}

// The properties that are part of a definition.
bool IsDefinition(const QString &name)
{
    for (const char *n : {"Required", "AllowZeroLength", "DefaultValue", "ValidationRule", "ValidationText"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ApplyColumnProperty(ColumnDef &c, const JetProperty &p)
{
    if (p.name == QLatin1String("Required") && p.value.Type() == VT_BOOL)
        c.required = p.value.RawBool();
    else if (p.name == QLatin1String("AllowZeroLength") && p.value.Type() == VT_BOOL)
        c.allowZeroLength = p.value.RawBool() && c.IsText();
    else if (p.name == QLatin1String("DefaultValue"))
        c.defaultValue = PropertyText(p.value);
    else if (p.name == QLatin1String("ValidationRule"))
        c.validationRule = PropertyText(p.value);
    else if (p.name == QLatin1String("ValidationText"))
        c.validationText = PropertyText(p.value);
}

void ApplyTableProperty(TableDef &t, const JetProperty &p)
{
    if (p.name == QLatin1String("ValidationRule"))
        t.validationRule = PropertyText(p.value);
    else if (p.name == QLatin1String("ValidationText"))
        t.validationText = PropertyText(p.value);
}

// The DAO type of a property value as the reader gives it.
int16_t PropertyType(const Variant &v)
{
    switch (v.Type()) {
    case VT_BOOL: return 1;
    case VT_UI1: return 2;
    case VT_I2: return 3;
    case VT_I4: return 4;
    case VT_CY: return 5;
    case VT_R4: return 6;
    case VT_R8: return 7;
    case VT_DATE: return 8;
    case VT_BSTR: return 10;
    default: return 11;
    }
}

}  // namespace

std::vector<TableDef> JetFileTableDefs(const JetFile &file)
{
    std::vector<TableDef> out;
    for (const JetTable &t : file.tables()) {
        TableDef def;
        def.name = t.name;
        for (const JetProperty &p : t.properties.object)
            ApplyTableProperty(def, p);
        for (const JetColumn &c : t.columns) {
            ColumnDef col;
            col.name = c.name;
            col.type = static_cast<int16_t>(c.daoType ? c.daoType : 12);
            col.size = c.size;
            col.attributes = (c.fixedLength ? 1 : 2) | (c.autoNumber ? 16 : 0);
            col.allowZeroLength = col.IsText();
            for (const auto &cp : t.properties.columns)
                if (cp.first.compare(c.name, Qt::CaseInsensitive) == 0)
                    for (const JetProperty &p : cp.second)
                        ApplyColumnProperty(col, p);
            def.columns.push_back(col);
        }
        for (const JetIndex &i : t.indexes) {
            IndexDef idx;
            idx.name = i.name;
            idx.primary = i.primary;
            idx.unique = i.unique;
            idx.ignoreNulls = i.ignoreNulls;
            idx.required = i.required;
            for (const JetIndexField &f : i.fields)
                idx.fields.push_back({f.name, f.descending});
            def.indexes.push_back(idx);
        }
        // A relation's index on this table, its fields the relation's.
        for (const QString &name : t.foreignIndexes)
            for (const JetRelation &r : file.relations())
                if (r.name == name && r.foreignTable.compare(t.name, Qt::CaseInsensitive) == 0) {
                    IndexDef idx;
                    idx.name = name;
                    idx.foreign = true;
                    for (const QString &f : r.foreignFields)
                        idx.fields.push_back({f, false});
                    def.indexes.push_back(idx);
                }
        out.push_back(def);
    }
    return out;
}

std::vector<RelationRec> JetFileRelations(const JetFile &file)
{
    std::vector<RelationRec> out;
    for (const JetRelation &r : file.relations())
        out.push_back({r.name, r.table, r.foreignTable, r.attributes, r.fields, r.foreignFields});
    return out;
}

std::vector<IJetSource::Property> JetFileProperties(const JetFile &file)
{
    std::vector<IJetSource::Property> out;
    for (const JetTable &t : file.tables()) {
        for (const JetProperty &p : t.properties.object)
            if (!IsDefinition(p.name))
                out.push_back({QStringLiteral("T:") + t.name, {p.name, PropertyType(p.value), p.value}});
        for (const auto &c : t.properties.columns)
            if (t.columnIndex(c.first) >= 0)
                for (const JetProperty &p : c.second)
                    if (!IsDefinition(p.name))
                        out.push_back({QStringLiteral("F:%1.%2").arg(t.name, t.columns[t.columnIndex(c.first)].name),
                                       {p.name, PropertyType(p.value), p.value}});
    }
    return out;
}

void ReadJetFileRows(::JetFile &file, const QString &table,
                     const std::function<void(const std::vector<Variant> &)> &row)
{
    ::JetError error;
    std::vector<Variant> values;
    const bool ok = file.readRows(
        table,
        [&](const QList<Variant> &r) {
            values.assign(r.begin(), r.end());
            row(values);
            return true;
        },
        &error);
    if (!ok)
        ThrowJet(error.jetErrorNumber(), {table});
}

namespace {

class JetFileSource : public IJetSource
{
public:
    explicit JetFileSource(std::unique_ptr<JetFile> file) : FFile(std::move(file)) {}

    std::vector<TableDef> Tables() override { return JetFileTableDefs(*FFile); }
    std::vector<RelationRec> Relations() override { return JetFileRelations(*FFile); }
    std::vector<TableDef> Links() override
    {
        std::vector<TableDef> out;
        for (const JetLinkedTable &l : FFile->links())
            out.push_back(LinkedTableDef(l.name, l.database, l.connect, l.foreignName, l.created, l.updated));
        return out;
    }
    // The properties that are not part of a definition (Description, and
    // Access's own) as user-defined ones, as DAO shows them.
    std::vector<Property> Properties() override { return JetFileProperties(*FFile); }

    void ReadRows(const QString &table, const std::function<void(const std::vector<Variant> &)> &row) override
    {
        ReadJetFileRows(*FFile, table, row);
    }

private:
    std::unique_ptr<JetFile> FFile;
};

}  // namespace

bool HaveBuiltInJetSource()
{
    return true;
}

std::unique_ptr<IJetSource> OpenBuiltInJetSource(const QString &path)
{
    ::JetError error;
    std::unique_ptr<JetFile> file = JetFile::open(path, &error);
    if (!file)
        ThrowJet(error.jetErrorNumber(), {path});
    return std::make_unique<JetFileSource>(std::move(file));
}

#else

bool HaveBuiltInJetSource()
{
    return false;
}

std::unique_ptr<IJetSource> OpenBuiltInJetSource(const QString &)
{
    return nullptr;
}

#endif

}  // namespace daoengine
