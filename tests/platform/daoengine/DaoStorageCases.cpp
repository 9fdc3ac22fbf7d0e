#include "DaoStorageCases.h"

#include "SqlCaseFile.h"
#include "support/jetwriter/JetWriter.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

ComPtr<IDaoTableDef> FindTableDef(IDaoDatabase *db, const QString &name, HRESULT *hr);

QString TypeText(int16_t type, int32_t size)
{
    const char *name = "?";
    switch (type) {
    case dao::dbBoolean: name = "Boolean"; break;
    case dao::dbByte: name = "Byte"; break;
    case dao::dbInteger: name = "Integer"; break;
    case dao::dbLong: name = "Long"; break;
    case dao::dbCurrency: name = "Currency"; break;
    case dao::dbSingle: name = "Single"; break;
    case dao::dbDouble: name = "Double"; break;
    case dao::dbDate: name = "Date"; break;
    case dao::dbBinary: name = "Binary"; break;
    case dao::dbText: name = "Text"; break;
    case dao::dbLongBinary: name = "LongBinary"; break;
    case dao::dbMemo: name = "Memo"; break;
    case dao::dbGUID: name = "GUID"; break;
    default: break;
    }
    QString t = QString::fromLatin1(name);
    if (type == dao::dbText || type == dao::dbBinary)
        t += QStringLiteral("(%1)").arg(size);
    return t;
}

QString Error(HRESULT hr)
{
    return QStringLiteral("-- ERROR: %1").arg(JetErrorOf(hr));
}

template <class Coll, class Item>
ComPtr<Item> ItemOf(Coll *c, const Variant &at)
{
    Item *i = nullptr;
    if (Failed(c->get_Item(at, &i)))
        return {};
    return ComPtr<Item>::adopt(i);
}

ComPtr<IDaoTableDef> FindTableDef(IDaoDatabase *db, const QString &name, HRESULT *hr)
{
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    auto defs = ComPtr<IDaoTableDefs>::adopt(ts);
    defs->Refresh();
    IDaoTableDef *t = nullptr;
    *hr = defs->get_Item(Variant(name), &t);
    return ComPtr<IDaoTableDef>::adopt(t);
}

QString Fields(IDaoTableDef *t)
{
    IDaoFields *fs = nullptr;
    const HRESULT hr = t->get_Fields(&fs);
    if (Failed(hr))
        return Error(hr);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    int16_t n = 0;
    fields->get_Count(&n);
    QStringList out;
    for (int16_t i = 0; i < n; ++i) {
        auto f = ItemOf<IDaoFields, IDaoField>(fields.get(), Variant(int32_t(i)));
        QString name;
        int16_t type = 0;
        int32_t size = 0;
        f->get_Name(&name);
        f->get_Type(&type);
        f->get_Size(&size);
        out << name + QLatin1Char(' ') + TypeText(type, size);
    }
    return QStringLiteral("= ") + out.join(QStringLiteral(" ; "));
}

QString Indexes(IDaoTableDef *t)
{
    IDaoIndexes *is = nullptr;
    const HRESULT hr = t->get_Indexes(&is);
    if (Failed(hr))
        return Error(hr);
    auto indexes = ComPtr<IDaoIndexes>::adopt(is);
    int16_t n = 0;
    indexes->get_Count(&n);
    QStringList out;
    for (int16_t i = 0; i < n; ++i) {
        auto x = ItemOf<IDaoIndexes, IDaoIndex>(indexes.get(), Variant(int32_t(i)));
        QString name;
        x->get_Name(&name);
        Variant v;
        x->get_Fields(&v);
        auto *list = dynamic_cast<IDaoIndexFields *>(v.RawDispatch());
        int16_t k = 0;
        list->get_Count(&k);
        QStringList fields;
        for (int16_t j = 0; j < k; ++j) {
            auto f = ItemOf<IDaoIndexFields, IDaoField>(list, Variant(int32_t(j)));
            QString fn;
            int32_t a = 0;
            f->get_Name(&fn);
            f->get_Attributes(&a);
            fields << ((a & dao::dbDescending) ? QStringLiteral("-") : QStringLiteral("+")) + fn;
        }
        int16_t primary = 0, unique = 0, foreign = 0;
        x->get_Primary(&primary);
        x->get_Unique(&unique);
        x->get_Foreign(&foreign);
        QString flags = QString(primary ? QStringLiteral("P") : QString()) + (unique ? QStringLiteral("U") : QString())
                        + (foreign ? QStringLiteral("F") : QString());
        out << QStringLiteral("%1(%2)%3").arg(name, fields.join(QLatin1Char(';')),
                                              flags.isEmpty() ? QString() : QLatin1Char(' ') + flags);
    }
    out.sort(Qt::CaseInsensitive);
    return QStringLiteral("= ") + out.join(QStringLiteral(" ; "));
}

QString Relations(IDaoDatabase *db)
{
    IDaoRelations *rs = nullptr;
    db->get_Relations(&rs);
    auto relations = ComPtr<IDaoRelations>::adopt(rs);
    relations->Refresh();
    int16_t n = 0;
    relations->get_Count(&n);
    QStringList out;
    for (int16_t i = 0; i < n; ++i) {
        auto r = ItemOf<IDaoRelations, IDaoRelation>(relations.get(), Variant(int32_t(i)));
        QString name, table, foreign;
        int32_t attributes = 0;
        r->get_Name(&name);
        r->get_Table(&table);
        r->get_ForeignTable(&foreign);
        r->get_Attributes(&attributes);
        IDaoFields *fs = nullptr;
        r->get_Fields(&fs);
        auto fields = ComPtr<IDaoFields>::adopt(fs);
        int16_t k = 0;
        fields->get_Count(&k);
        QStringList primaryFields, foreignFields;
        for (int16_t j = 0; j < k; ++j) {
            auto f = ItemOf<IDaoFields, IDaoField>(fields.get(), Variant(int32_t(j)));
            QString fn, ff;
            f->get_Name(&fn);
            f->get_ForeignName(&ff);
            primaryFields << fn;
            foreignFields << ff;
        }
        out << QStringLiteral("%1 %2(%3) %4(%5) %6")
                   .arg(name, table, primaryFields.join(QLatin1Char(';')), foreign, foreignFields.join(QLatin1Char(';')))
                   .arg(attributes);
    }
    out.sort(Qt::CaseInsensitive);
    return QStringLiteral("= ") + out.join(QStringLiteral(" ; "));
}

QString Tables(IDaoDatabase *db)
{
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    auto defs = ComPtr<IDaoTableDefs>::adopt(ts);
    defs->Refresh();
    int16_t n = 0;
    defs->get_Count(&n);
    QStringList out;
    for (int16_t i = 0; i < n; ++i) {
        auto t = ItemOf<IDaoTableDefs, IDaoTableDef>(defs.get(), Variant(int32_t(i)));
        int32_t attributes = 0;
        t->get_Attributes(&attributes);
        if (attributes & dao::dbSystemObject)
            continue;
        QString name;
        t->get_Name(&name);
        out << name;
    }
    out.sort(Qt::CaseInsensitive);
    return QStringLiteral("= ") + out.join(QStringLiteral(" ; "));
}

}  // namespace

QString DaoStorageBase::NewDatabase(const QString &name, StorageKind kind)
{
    const QString path = Path(name);
    if (kind == StorageKind::Engine) {
        IDaoDatabase *d = nullptr;
        EXPECT_EQ(S_OK, FEngine->CreateDatabase(path, QString::fromLatin1(dao::dbLangGeneral), OmittedParam(), &d));
        ComPtr<IDaoDatabase>::adopt(d);
    } else {
        QString why;
        EXPECT_TRUE(JetWriter().save(path, &why)) << why.toStdString();
    }
    return path;
}

HRESULT DaoStorageBase::Link(IDaoDatabase *db, const QString &name, const QString &source, const QString &connect)
{
    IDaoTableDef *t = nullptr;
    const HRESULT made = db->CreateTableDef(Variant(name), OmittedParam(), Variant(source), Variant(connect), &t);
    if (Failed(made))
        return made;
    auto def = ComPtr<IDaoTableDef>::adopt(t);
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    return ComPtr<IDaoTableDefs>::adopt(ts)->Append(def.get());
}

ComPtr<IDaoTableDef> DaoStorageBase::TableDefOf(IDaoDatabase *db, const QString &table)
{
    HRESULT hr = S_OK;
    return FindTableDef(db, table, &hr);
}

ComPtr<IDaoFields> DaoStorageBase::FieldsOf(IDaoDatabase *db, const QString &table)
{
    auto t = TableDefOf(db, table);
    IDaoFields *fs = nullptr;
    if (!t || Failed(t->get_Fields(&fs)))
        return {};
    return ComPtr<IDaoFields>::adopt(fs);
}

ComPtr<IDaoIndexes> DaoStorageBase::IndexesOf(IDaoDatabase *db, const QString &table)
{
    auto t = TableDefOf(db, table);
    IDaoIndexes *is = nullptr;
    if (!t || Failed(t->get_Indexes(&is)))
        return {};
    return ComPtr<IDaoIndexes>::adopt(is);
}

QString DaoStorageBase::Run(IDaoDatabase *db, const QString &statement)
{
    const QString s = statement.trimmed();
    const QStringList words = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString first = words.value(0).toUpper();
    auto done = [](HRESULT hr) { return Failed(hr) ? Error(hr) : QStringLiteral("= ok"); };
    if ((first == QLatin1String("FIELDS") || first == QLatin1String("INDEXES")) && words.size() == 2) {
        HRESULT hr = S_OK;
        auto t = FindTableDef(db, words[1], &hr);
        if (Failed(hr))
            return Error(hr);
        return first == QLatin1String("FIELDS") ? Fields(t.get()) : Indexes(t.get());
    }
    if (s == QLatin1String("RELATIONS"))
        return Relations(db);
    if (s == QLatin1String("TABLES"))
        return Tables(db);
    if (s == QLatin1String("BEGIN"))
        return done(db->BeginTrans());
    if (s == QLatin1String("COMMIT"))
        return done(db->CommitTrans(0));
    if (s == QLatin1String("ROLLBACK"))
        return done(db->Rollback());
    static const QRegularExpression into(QStringLiteral("^SELECT\\b.*\\bINTO\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (first == QLatin1String("SELECT") && !into.match(s).hasMatch())
        return ShowQuery(db, s);
    return done(db->Execute(s, OmittedParam()));
}

QString DaoStorageBase::Design(IDaoDatabase *db)
{
    QStringList out;
    const QString tables = Tables(db);
    for (const QString &t : tables.mid(2).split(QStringLiteral(" ; "), Qt::SkipEmptyParts)) {
        HRESULT hr = S_OK;
        auto def = FindTableDef(db, t, &hr);
        out << t + QStringLiteral(": ") + Fields(def.get()) + QStringLiteral(" / ") + Indexes(def.get());
    }
    out << Relations(db);
    return out.join(QLatin1Char('\n'));
}

void DaoStorageBase::RunCaseFile(IDaoDatabase *db, const QString &path)
{
    const std::vector<SqlCase> cases = ReadSqlCases(path);
    ASSERT_FALSE(cases.empty());
    for (const SqlCase &c : cases) {
        const QString actual = Run(db, c.statement);
        EXPECT_EQ(actual.toStdString(), c.expected.toStdString())
            << c.file.toStdString() << ":" << c.line << ": " << c.statement.toStdString() << "\n"
            << (actual.startsWith(QLatin1String("-- ERROR")) ? LastErrorText(FEngine.get()).toStdString() : "");
    }
}
