#include "platform/daoengine/DaoTestSupport.h"

#include <QDateTime>

#include <sys/wait.h>
#include <unistd.h>

::testing::AssertionResult IsJetError(IDaoDBEngine *engine, HRESULT hr, int number)
{
    if (hr != JetHResult(number))
        return ::testing::AssertionFailure() << "HRESULT " << std::hex << hr << std::dec << " (Jet " << JetErrorOf(hr)
                                             << "), expected Jet error " << number;
    ComPtr<IDaoErrors> errors;
    IDaoErrors *e = nullptr;
    if (Failed(engine->get_Errors(&e)))
        return ::testing::AssertionFailure() << "no Errors collection";
    errors = ComPtr<IDaoErrors>::adopt(e);
    int16_t count = 0;
    errors->get_Count(&count);
    if (count != 1)
        return ::testing::AssertionFailure() << "Errors.Count is " << count;
    IDaoError *err = nullptr;
    errors->get_Item(Variant(int32_t(0)), &err);
    auto item = ComPtr<IDaoError>::adopt(err);
    int32_t n = 0;
    item->get_Number(&n);
    if (n != number)
        return ::testing::AssertionFailure() << "Errors(0).Number is " << n;
    return ::testing::AssertionSuccess();
}

QString LastErrorText(IDaoDBEngine *engine)
{
    IDaoErrors *e = nullptr;
    engine->get_Errors(&e);
    auto errors = ComPtr<IDaoErrors>::adopt(e);
    IDaoError *err = nullptr;
    if (Failed(errors->get_Item(Variant(int32_t(0)), &err)))
        return QString();
    auto item = ComPtr<IDaoError>::adopt(err);
    QString d;
    item->get_Description(&d);
    return d;
}

int OpenInChild(const QString &path, bool exclusive, bool readOnly)
{
    const pid_t pid = fork();
    if (pid == 0) {
        IDaoDBEngine *e = nullptr;
        CreateDaoDBEngine(&e);
        IDaoDatabase *d = nullptr;
        const HRESULT hr = e->OpenDatabase(path, Variant(exclusive), Variant(readOnly), OmittedParam(), &d);
        _exit(Succeeded(hr) ? 0 : JetErrorOf(hr) % 256);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DaoEngineTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    IDaoDBEngine *e = nullptr;
    ASSERT_OK(CreateDaoDBEngine(&e));
    FEngine = ComPtr<IDaoDBEngine>::adopt(e);
}

namespace {

ComPtr<IDaoField> MakeField(IDaoTableDef *t, const char *name, int16_t type, int32_t size = 0)
{
    IDaoField *f = nullptr;
    EXPECT_EQ(S_OK, t->CreateField(Variant(name), Variant(int32_t(type)), size ? Variant(size) : OmittedParam(), &f));
    return ComPtr<IDaoField>::adopt(f);
}

void AddIndex(IDaoTableDef *t, const char *name, const char *fields, bool primary, bool unique)
{
    IDaoIndex *i = nullptr;
    ASSERT_EQ(S_OK, t->CreateIndex(Variant(name), &i));
    auto idx = ComPtr<IDaoIndex>::adopt(i);
    ASSERT_EQ(S_OK, idx->put_Fields(Variant(fields)));
    idx->put_Primary(primary ? -1 : 0);
    idx->put_Unique(unique ? -1 : 0);
    IDaoIndexes *is = nullptr;
    ASSERT_EQ(S_OK, t->get_Indexes(&is));
    auto indexes = ComPtr<IDaoIndexes>::adopt(is);
    ASSERT_EQ(S_OK, indexes->Append(idx.get()));
}

}  // namespace

ComPtr<IDaoDatabase> DaoEngineTest::CreateMoviesDb(const QString &name)
{
    IDaoDatabase *d = nullptr;
    EXPECT_EQ(S_OK, FEngine->CreateDatabase(Path(name), QString::fromLatin1(dao::dbLangGeneral), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    if (!db)
        return db;
    IDaoTableDef *t = nullptr;
    EXPECT_EQ(S_OK, db->CreateTableDef(Variant("Movies"), OmittedParam(), OmittedParam(), OmittedParam(), &t));
    auto td = ComPtr<IDaoTableDef>::adopt(t);
    IDaoFields *fs = nullptr;
    td->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    auto id = MakeField(td.get(), "ID", dao::dbLong);
    id->put_Attributes(dao::dbAutoIncrField | dao::dbFixedField);
    fields->Append(id.get());
    fields->Append(MakeField(td.get(), "Title", dao::dbText, 50).get());
    fields->Append(MakeField(td.get(), "Year", dao::dbInteger).get());
    fields->Append(MakeField(td.get(), "Seen", dao::dbBoolean).get());
    fields->Append(MakeField(td.get(), "Added", dao::dbDate).get());
    fields->Append(MakeField(td.get(), "Price", dao::dbCurrency).get());
    auto notes = MakeField(td.get(), "Notes", dao::dbMemo);
    notes->put_AllowZeroLength(-1);
    fields->Append(notes.get());
    fields->Append(MakeField(td.get(), "Cover", dao::dbLongBinary).get());
    auto code = MakeField(td.get(), "Code", dao::dbText, 10);
    code->put_Required(-1);
    fields->Append(code.get());
    AddIndex(td.get(), "PrimaryKey", "ID", true, true);
    AddIndex(td.get(), "Title", "Title", false, false);
    AddIndex(td.get(), "Code", "Code", false, true);
    AddIndex(td.get(), "YearTitle", "Year;-Title", false, false);
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    EXPECT_EQ(S_OK, tables->Append(td.get()));
    return db;
}

ComPtr<IDaoDatabase> DaoEngineTest::OpenExclusive(const QString &path)
{
    IDaoDatabase *d = nullptr;
    EXPECT_EQ(S_OK, FEngine->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d))
        << LastErrorText(FEngine.get()).toStdString();
    return ComPtr<IDaoDatabase>::adopt(d);
}

ComPtr<IDaoRecordset> DaoEngineTest::Open(IDaoDatabase *db, const QString &source, int type)
{
    IDaoRecordset *r = nullptr;
    const HRESULT hr = db->OpenRecordset(source, type ? Variant(int32_t(type)) : OmittedParam(), OmittedParam(), &r);
    EXPECT_EQ(S_OK, hr) << (FEngine ? LastErrorText(FEngine.get()).toStdString() : std::string());
    return ComPtr<IDaoRecordset>::adopt(r);
}

QByteArray DaoEngineTest::AddMovie(IDaoRecordset *rs, const QString &title, int year, const QString &code)
{
    EXPECT_EQ(S_OK, rs->AddNew());
    EXPECT_EQ(S_OK, rs->SetCollect(Variant("Title"), Variant(title)));
    EXPECT_EQ(S_OK, rs->SetCollect(Variant("Year"), Variant(int32_t(year))));
    EXPECT_EQ(S_OK, rs->SetCollect(Variant("Code"), Variant(code)));
    const HRESULT hr = rs->Update();
    EXPECT_EQ(S_OK, hr) << (FEngine ? LastErrorText(FEngine.get()).toStdString() : std::string());
    QByteArray b;
    EXPECT_EQ(S_OK, rs->get_LastModified(&b));
    return b;
}

Variant DaoEngineTest::Get(IDaoRecordset *rs, const char *field)
{
    Variant v;
    EXPECT_EQ(S_OK, rs->GetCollect(Variant(field), &v)) << LastErrorText(FEngine.get()).toStdString();
    return v;
}

HRESULT DaoEngineTest::Seek(IDaoRecordset *rs, const QString &cmp, const std::vector<Variant> &keys)
{
    Variant k[13];
    for (int i = 0; i < 13; ++i)
        k[i] = i < int(keys.size()) ? keys[i] : OmittedParam();
    return rs->Seek(cmp, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12]);
}

bool DaoEngineTest::NoMatch(IDaoRecordset *rs)
{
    int16_t v = 0;
    EXPECT_EQ(S_OK, rs->get_NoMatch(&v));
    return v != 0;
}

bool DaoEngineTest::Eof(IDaoRecordset *rs)
{
    int16_t v = 0;
    EXPECT_EQ(S_OK, rs->get_EOF(&v));
    return v != 0;
}

bool DaoEngineTest::Bof(IDaoRecordset *rs)
{
    int16_t v = 0;
    EXPECT_EQ(S_OK, rs->get_BOF(&v));
    return v != 0;
}

int DaoEngineTest::RecordCount(IDaoRecordset *rs)
{
    int32_t v = 0;
    EXPECT_EQ(S_OK, rs->get_RecordCount(&v));
    return v;
}

namespace {

const char *TypeName(int16_t type)
{
    switch (type) {
    case dao::dbBoolean: return "Boolean";
    case dao::dbByte: return "Byte";
    case dao::dbInteger: return "Integer";
    case dao::dbLong: return "Long";
    case dao::dbCurrency: return "Currency";
    case dao::dbSingle: return "Single";
    case dao::dbDouble: return "Double";
    case dao::dbDate: return "Date";
    case dao::dbText: return "Text";
    case dao::dbMemo: return "Memo";
    case dao::dbBinary: return "Binary";
    case dao::dbLongBinary: return "LongBinary";
    default: return "Type?";
    }
}

// The Variant kind a value of a field type comes as.
uint16_t KindOf(int16_t type)
{
    switch (type) {
    case dao::dbBoolean: return VT_BOOL;
    case dao::dbByte: return VT_UI1;
    case dao::dbInteger: return VT_I2;
    case dao::dbLong: return VT_I4;
    case dao::dbCurrency: return VT_CY;
    case dao::dbSingle: return VT_R4;
    case dao::dbDouble: return VT_R8;
    case dao::dbDate: return VT_DATE;
    case dao::dbBinary:
    case dao::dbLongBinary: return VT_BYTEARRAY;
    default: return VT_BSTR;
    }
}

// "Type value": dates as #yyyy-mm-dd[ hh:nn:ss]# (a time alone #hh:nn:ss#),
// texts in quotes, numbers in their shortest form; a value whose kind is
// not that of its field's type shows the kind it has.
QString Show(int16_t type, const Variant &v)
{
    const QString name = QString::fromLatin1(TypeName(type));
    if (v.IsNull())
        return name + QStringLiteral(" Null");
    QString text;
    switch (v.Type()) {
    case VT_DATE: {
        const QDateTime dt = OleDateToDateTime(v.RawDate());
        if (dt.date() == QDate(1899, 12, 30))
            text = dt.toString(QStringLiteral("#HH:mm:ss#"));
        else if (dt.time() == QTime(0, 0))
            text = dt.toString(QStringLiteral("#yyyy-MM-dd#"));
        else
            text = dt.toString(QStringLiteral("#yyyy-MM-dd HH:mm:ss#"));
        break;
    }
    case VT_BSTR: text = QLatin1Char('"') + v.RawString() + QLatin1Char('"'); break;
    case VT_BOOL: text = v.RawBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
    case VT_R4: text = QString::number(double(v.RawR4()), 'g', 7); break;
    case VT_R8: text = QString::number(v.RawR8(), 'g', 15); break;
    case VT_CY: text = QString::number(v.RawCY().ToDouble(), 'g', 15); break;
    case VT_BYTEARRAY: text = QStringLiteral("0x") + QString::fromLatin1(v.RawBytes().toHex()); break;
    default: text = QString::number(v.ToInt64()); break;
    }
    if (v.Type() != KindOf(type) && !(type == dao::dbMemo && v.Type() == VT_BSTR))
        return name + QLatin1Char('!') + VarTypeName(v.Type()) + QLatin1Char(' ') + text;
    return name + QLatin1Char(' ') + text;
}

}  // namespace

QString ShowQuery(IDaoDatabase *db, const QString &sql)
{
    IDaoRecordset *r = nullptr;
    const HRESULT hr = db->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)), OmittedParam(), &r);
    if (Failed(hr))
        return QStringLiteral("-- ERROR: %1").arg(JetErrorOf(hr));
    auto rs = ComPtr<IDaoRecordset>::adopt(r);
    IDaoFields *fs = nullptr;
    rs->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    int16_t count = 0;
    fields->get_Count(&count);
    QStringList rows;
    int16_t eof = 0;
    while (Succeeded(rs->get_EOF(&eof)) && !eof) {
        QStringList values;
        for (int16_t i = 0; i < count; ++i) {
            IDaoField *f = nullptr;
            fields->get_Item(Variant(int32_t(i)), &f);
            auto field = ComPtr<IDaoField>::adopt(f);
            int16_t type = 0;
            field->get_Type(&type);
            Variant v;
            const HRESULT got = field->get_Value(&v);
            values << (Failed(got) ? QStringLiteral("-- ERROR: %1").arg(JetErrorOf(got)) : Show(type, v));
        }
        rows << values.join(QStringLiteral(" | "));
        const HRESULT moved = rs->MoveNext();
        if (Failed(moved))
            return QStringLiteral("-- ERROR: %1").arg(JetErrorOf(moved));
    }
    return QStringLiteral("= ") + rows.join(QStringLiteral(" ; "));
}
