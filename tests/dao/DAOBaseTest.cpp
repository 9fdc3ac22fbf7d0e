// The DAO call frame against recording fakes of the engine: argument kinds,
// omitted parameters, context strings, ownership, floating-point state,
// version-dependent calls and the engine factory.
#include "FakeDao.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <cfenv>

std::vector<FakeCall> &FakeLog()
{
    static std::vector<FakeCall> log;
    return log;
}

int &FakeLiveObjects()
{
    static int n = 0;
    return n;
}

namespace {

constexpr HRESULT ItemNotFound = JetHResult(3265);

Variant Omitted() { return Variant::FromError(DISP_E_PARAMNOTFOUND); }

// The calls of one member, in order.
std::vector<FakeCall> CallsOf(const std::string &member)
{
    std::vector<FakeCall> r;
    for (const FakeCall &c : FakeLog())
        if (c.Member == member)
            r.push_back(c);
    return r;
}

// Expects an exact argument list: kinds and values.
void ExpectArgs(const FakeCall &call, const std::vector<Variant> &expected)
{
    ASSERT_EQ(call.Args.size(), expected.size()) << call.Member;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(call.Args[i], expected[i]) << call.Member << " argument " << i << ": "
                                             << call.Args[i].DebugString().toStdString() << " vs "
                                             << expected[i].DebugString().toStdString();
}

template <class F>
void ExpectDAOError(F &&f, const QString &context, HRESULT code)
{
    try {
        f();
        ADD_FAILURE() << "no EDAOError for " << context.toStdString();
    } catch (const EDAOError &e) {
        EXPECT_EQ(e.Message(), context + QStringLiteral(" failed"));
        EXPECT_EQ(e.ErrorCode(), code) << context.toStdString();
    }
}

// Chooses DAO version n through the factory, with a fake engine.
void ChooseVersion(uint8_t n)
{
    ResetDAOEngineFactory();
    RegisterDAOEngineProvider(n, [](bool, ComPtr<IDispatch> &engine) {
        engine = MakeFake<FakeDaoDBEngine>().get();
        return S_OK;
    });
    CreateDefaultDAOEngine();
    ASSERT_EQ(GetDAOVersion(), n);
}

class DAOFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeLog().clear();
        ChooseVersion(3);
        FakeLog().clear();
    }
    void TearDown() override { ResetDAOEngineFactory(); }
};

} // namespace

TEST_F(DAOFrame, FailingMembersRaiseEDAOErrorWithTheirContextString)
{
    auto rsObj = MakeFake<FakeDaoRecordset>();
    auto dbObj = MakeFake<FakeDaoDatabase>();
    auto fieldObj = MakeFake<FakeDaoField>();
    auto propObj = MakeFake<FakeDaoProperty>();
    auto errsObj = MakeFake<FakeDaoErrors>();
    auto qdObj = MakeFake<FakeDaoQueryDef>();
    auto tdsObj = MakeFake<FakeDaoTableDefs>();
    DAORecordset rs(rsObj.get(), nullptr);
    DAODatabase db(dbObj.get(), nullptr);
    DAOField field(fieldObj.get(), nullptr);
    DAOProperty prop(propObj.get(), nullptr);
    DAOErrors errs(errsObj.get(), nullptr);
    DAOQueryDef qd(qdObj.get(), nullptr);
    DAOTableDefs tds(tdsObj.get(), nullptr);

    struct Case {
        FakeBase *Fake;
        const char *Member;
        std::function<void()> Op;
        const char *Context;
    };
    const std::vector<Case> cases = {
        {rsObj.get(), "get_EOF", [&] { (void)rs.EOF_(); }, "DAORecordset.GetEOF"},
        {rsObj.get(), "get_Type", [&] { (void)rs.Type_(); }, "DAORecordset.GetType"},
        {rsObj.get(), "Seek", [&] { rs.Seek2("=", 1, 2); }, "DAORecordset.Seek"},
        {rsObj.get(), "Move", [&] { rs.Move(3); }, "DAORecordset.Move"},
        {rsObj.get(), "put_Bookmark", [&] { rs.Move(3, QByteArray("bm")); }, "DAORecordset.Move"},
        {rsObj.get(), "GetCollect", [&] { (void)rs.GetCollect("Title"); }, "DAORecordset.GetCollect"},
        {dbObj.get(), "OpenRecordset", [&] { (void)db.OpenRecordset("Movies"); }, "DAODatabase.OpenRecordset"},
        {dbObj.get(), "CommitTrans", [&] { db.CommitTrans(); }, "DAODatabase.CommitTrans"},
        {dbObj.get(), "get_TableDefs", [&] { (void)db.TableDefs(); }, "DAODatabase.GetTableDefs"},
        {fieldObj.get(), "put_Type", [&] { field.SetType_(4); }, "DAOField.SetType"},
        {fieldObj.get(), "GetChunk", [&] { (void)field.GetChunk(0, 10); }, "DAOField.GetChunk"},
        {fieldObj.get(), "get_DefaultValue", [&] { (void)field.DefaultValue(); }, "DAOField.GetDefaultValue"},
        {fieldObj.get(), "get_Properties", [&] { (void)field.Properties(); }, "DAODAO.GetProperties"},
        {propObj.get(), "get_Inherited", [&] { (void)prop.Inherited_(); }, "DAOProperty.GetInherited"},
        {errsObj.get(), "get_Item", [&] { (void)errs.GetItem(2); }, "DAOErrors.GetItem"},
        {errsObj.get(), "get_Count", [&] { (void)errs.Count(); }, "DAOCollection.GetCount"},
        {errsObj.get(), "NewEnum", [&] { (void)errs.NewEnum_(); }, "DAOCollection._NewEnum"},
        {errsObj.get(), "Refresh", [&] { errs.Refresh(); }, "DAOCollection.Refresh"},
        {tdsObj.get(), "Append", [&] { tds.Append(rs); }, "DAODynaCollection.Append"},
        {tdsObj.get(), "Delete", [&] { tds.Delete("Old"); }, "DAODynaCollection.Delete"},
        {tdsObj.get(), "get_Item", [&] { (void)tds.GetItem("Nope"); }, "DAOTableDefs.GetItem"},
        {qdObj.get(), "OpenRecordset", [&] { (void)qd.OpenRecordset(); }, "DAOQueryDef.OpenRecordset"},
        {qdObj.get(), "OpenRecordset_", [&] { (void)qd.OpenRecordset_(); }, "DAOQueryDef._OpenRecordset"},
        {qdObj.get(), "Copy", [&] { (void)qd.Copy_(); }, "DAOQueryDef._Copy"},
    };
    for (const Case &c : cases) {
        if (!c.Context)
            continue;
        c.Fake->Results[c.Member] = ItemNotFound;
        ExpectDAOError(c.Op, QString::fromLatin1(c.Context), ItemNotFound);
        c.Fake->Results.erase(c.Member);
        EXPECT_EQ(DAOCallDepth(), 0);
    }
    // A failed kept-collection read stores nothing: the next read asks again.
    auto tablesObj = MakeFake<FakeDaoTableDefs>();
    dbObj->Objects["get_TableDefs"] = tablesObj.get();
    EXPECT_NE(db.TableDefs(), nullptr);
}

TEST_F(DAOFrame, VariantArgumentsTakeTheStandardConversionAndOmittedStaysVtError)
{
    auto dbObj = MakeFake<FakeDaoDatabase>();
    auto rsObj = MakeFake<FakeDaoRecordset>();
    dbObj->Objects["OpenRecordset"] = rsObj.get();
    DAODatabase db(dbObj.get(), nullptr);

    auto rs = db.OpenRecordset("Movies", Variant(uint8_t(1)));
    ExpectArgs(CallsOf("OpenRecordset").at(0), {Variant("Movies"), Variant(int32_t(1)), Omitted()});
    auto rs2 = db.OpenRecordset("SELECT * FROM Movies");
    ExpectArgs(CallsOf("OpenRecordset").at(1), {Variant("SELECT * FROM Movies"), Omitted(), Omitted()});

    auto engObj = MakeFake<FakeDaoDBEngine>();
    engObj->Objects["OpenDatabase"] = dbObj.get();
    DAODBEngine engine(engObj.get(), nullptr);
    auto opened = engine.OpenDatabase("/tmp/x.mdb", true, false);
    ExpectArgs(CallsOf("OpenDatabase").at(0), {Variant("/tmp/x.mdb"), Variant(true), Variant(false), Omitted()});
    EXPECT_EQ(opened->ParentObject(), &engine);

    // A by-reference variant reaches the engine as the value it refers to;
    // unsigned 32-bit above 2^31-1 as a double, 64-bit that fits as VT_I4.
    Variant target(uint16_t(7));
    db.Execute("DELETE FROM T", Variant::ByRef(&target));
    db.Execute("DELETE FROM T", Variant(uint32_t(3000000000u)));
    db.Execute("DELETE FROM T", Variant(int64_t(42)));
    const auto exec = CallsOf("Execute");
    ExpectArgs(exec.at(0), {Variant("DELETE FROM T"), Variant(int32_t(7))});
    ExpectArgs(exec.at(1), {Variant("DELETE FROM T"), Variant(3000000000.0)});
    ExpectArgs(exec.at(2), {Variant("DELETE FROM T"), Variant(int32_t(42))});
}

TEST_F(DAOFrame, SetCollectNarrowsSmallIntegersButFieldValueDoesNot)
{
    auto rsObj = MakeFake<FakeDaoRecordset>();
    auto fieldObj = MakeFake<FakeDaoField>();
    DAORecordset rs(rsObj.get(), nullptr);
    DAOField field(fieldObj.get(), nullptr);

    const std::vector<std::pair<Variant, Variant>> cases = {
        {Variant(uint8_t(2)), Variant(int32_t(2))},
        {Variant(int16_t(300)), Variant(int32_t(300))},
        {Variant::FromI1(-5), Variant(int32_t(-5))},
        {Variant(uint16_t(65535)), Variant(int32_t(65535))},
        {Variant(uint32_t(2147483647u)), Variant(int32_t(2147483647))},
        {Variant("text"), Variant("text")},
        {Variant::Null(), Variant::Null()},
    };
    for (const auto &[in, expected] : cases) {
        FakeLog().clear();
        rs.SetCollect("Field", in);
        ExpectArgs(CallsOf("SetCollect").at(0), {Variant("Field"), expected});
    }

    FakeLog().clear();
    EXPECT_THROW(rs.SetCollect("Field", Variant(uint32_t(4000000000u))), ERangeError);
    EXPECT_TRUE(FakeLog().empty());
    EXPECT_EQ(DAOCallDepth(), 0);

    field.SetValue(Variant(int16_t(300)));
    ExpectArgs(CallsOf("put_Value").at(0), {Variant(int16_t(300))});
}

TEST_F(DAOFrame, SeekFillsThirteenKeysWithOmittedParam)
{
    auto rsObj = MakeFake<FakeDaoRecordset>();
    DAORecordset rs(rsObj.get(), nullptr);
    auto expected = [](std::vector<Variant> keys) {
        std::vector<Variant> args{Variant("=")};
        for (size_t i = 0; i < 13; ++i)
            args.push_back(i < keys.size() ? keys[i] : Omitted());
        return args;
    };

    rs.Seek("=", {Variant(uint8_t(5))});
    ExpectArgs(CallsOf("Seek").at(0), expected({Variant(int32_t(5))}));
    rs.Seek("=", std::vector<Variant>{});
    ExpectArgs(CallsOf("Seek").at(1), expected({}));
    std::vector<Variant> thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen.push_back(Variant(int32_t(i)));
    rs.Seek("=", thirteen);
    ExpectArgs(CallsOf("Seek").at(2), expected(thirteen));

    // Seek1..Seek4 give the same call as Seek with the same keys.
    FakeLog().clear();
    rs.Seek2("=", "a", 2);
    rs.Seek("=", {Variant("a"), Variant(2)});
    rs.Seek4("=", 1, 2, 3, 4);
    rs.Seek("=", {Variant(1), Variant(2), Variant(3), Variant(4)});
    ExpectArgs(CallsOf("Seek").at(0), CallsOf("Seek").at(1).Args);
    ExpectArgs(CallsOf("Seek").at(2), CallsOf("Seek").at(3).Args);

    // More than 13 keys are refused before the engine is called.
    FakeLog().clear();
    thirteen.push_back(Variant(14));
    ExpectDAOError([&] { rs.Seek("=", thirteen); }, "DAORecordset.Seek", E_INVALIDARG);
    EXPECT_TRUE(FakeLog().empty());
}

TEST_F(DAOFrame, MoveWritesTheStartBookmarkFirstInOneFrame)
{
    auto rsObj = MakeFake<FakeDaoRecordset>();
    DAORecordset rs(rsObj.get(), nullptr);
    rs.Move(3);
    ASSERT_EQ(FakeLog().size(), 1u);
    ExpectArgs(FakeLog()[0], {Variant(int32_t(3)), Omitted()});

    FakeLog().clear();
    const PSafeArray bookmark("\x01\x02", 2);
    rs.Move(-1, bookmark);
    ASSERT_EQ(FakeLog().size(), 2u);
    EXPECT_EQ(FakeLog()[0].Member, "put_Bookmark");
    ExpectArgs(FakeLog()[0], {Variant(bookmark)});
    ExpectArgs(FakeLog()[1], {Variant(int32_t(-1)), Omitted()});

    // A refused bookmark ends the operation before the move.
    FakeLog().clear();
    rsObj->Results["put_Bookmark"] = JetHResult(3159);
    ExpectDAOError([&] { rs.Move(1, bookmark); }, "DAORecordset.Move", JetHResult(3159));
    EXPECT_TRUE(CallsOf("Move").empty());
}

TEST_F(DAOFrame, KeptCollectionsBelongToTheOwnerReturnedWrappersToTheCaller)
{
    const int liveBefore = FakeLiveObjects();
    {
        auto rsObj = MakeFake<FakeDaoRecordset>();
        auto fieldsObj = MakeFake<FakeDaoFields>();
        auto fieldObj = MakeFake<FakeDaoField>();
        auto dbObj = MakeFake<FakeDaoDatabase>();
        rsObj->Objects["get_Fields"] = fieldsObj.get();
        rsObj->Objects["get_Parent"] = dbObj.get();
        fieldsObj->Objects["get_Item"] = fieldObj.get();

        auto rs = std::make_unique<DAORecordset>(rsObj.get(), nullptr);
        DAOFields *fields = rs->Fields();
        EXPECT_EQ(rs->Fields(), fields);
        EXPECT_EQ(CallsOf("get_Fields").size(), 1u);
        EXPECT_EQ(fields->ParentObject(), rs.get());
        fields->Free();
        EXPECT_EQ(fields->Count(), 0);  // still usable after Free
        // References: the test's, the fake recordset's script, the wrapper's.
        EXPECT_EQ(fieldsObj->RefCount(), 3u);

        // Items: a new wrapper per call, each holding its own reference.
        auto byName = fields->GetItem("Title");
        auto byPos = fields->GetItem(0);
        EXPECT_NE(byName.get(), byPos.get());
        EXPECT_EQ(byName->OLEObject(), byPos->OLEObject());
        EXPECT_EQ(byName->ParentObject(), fields);
        EXPECT_EQ(fieldObj->RefCount(), 4u);
        byName.reset();
        EXPECT_EQ(fieldObj->RefCount(), 3u);

        // The recordset's Parent: a new database wrapper per read.
        auto p1 = rs->Parent();
        auto p2 = rs->Parent();
        EXPECT_NE(p1.get(), p2.get());
        EXPECT_EQ(p1->ParentObject(), rs.get());

        // Destroying the owner destroys its kept collection, not what
        // callers got from it.
        rs.reset();
        EXPECT_EQ(fieldsObj->RefCount(), 2u);
        EXPECT_EQ(byPos->Name(), QString());
        EXPECT_EQ(rsObj->RefCount(), 1u);
    }
    EXPECT_EQ(FakeLiveObjects(), liveBefore);
}

TEST_F(DAOFrame, AFailingCallLeavesTheProgramsFloatingPointEnvironment)
{
    auto rsObj = MakeFake<FakeDaoRecordset>();
    DAORecordset rs(rsObj.get(), nullptr);
    int roundingSeen = -1;
    rsObj->Hooks["MoveNext"] = [&] {
        roundingSeen = fegetround();
        fesetround(FE_TOWARDZERO);
        feraiseexcept(FE_INEXACT);
    };
    rsObj->Results["MoveNext"] = E_FAIL;

    const int saved = fegetround();
    fesetround(FE_UPWARD);
    feclearexcept(FE_ALL_EXCEPT);
    EXPECT_THROW(rs.MoveNext(), EDAOError);
    EXPECT_EQ(fegetround(), FE_UPWARD);
    EXPECT_FALSE(fetestexcept(FE_INEXACT));
    // The engine finds its own environment again on the next call.
    EXPECT_THROW(rs.MoveNext(), EDAOError);
    EXPECT_EQ(roundingSeen, FE_TOWARDZERO);
    EXPECT_EQ(fegetround(), FE_UPWARD);

    // Frames nest: only the outermost switches, so the program gets its own
    // environment back after the outer frame, not the engine's.
    EnterDAOCall();
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
    EnterDAOCall();
    fesetround(FE_DOWNWARD);
    LeaveDAOCall();
    EXPECT_EQ(fegetround(), FE_DOWNWARD);
    LeaveDAOCall();
    EXPECT_EQ(fegetround(), FE_UPWARD);
    EXPECT_EQ(DAOCallDepth(), 0);

    EnterDAOCall();
    fesetround(FE_TONEAREST);  // leave the engine's environment as it was
    LeaveDAOCall();
    fesetround(saved);
}

// The usual difference between the two environments is only in the SSE
// register (arithmetic raises its flags there): each side keeps its own
// flags across calls all the same.
TEST_F(DAOFrame, FlagsRaisedOnEitherSideStayOnThatSide)
{
    auto rsObj = MakeFake<FakeDaoRecordset>();
    DAORecordset rs(rsObj.get(), nullptr);
    bool engineSawItsDivision = false;
    volatile double zero = 0.0, three = 3.0;
    int calls = 0;
    rsObj->Hooks["MoveNext"] = [&] {
        engineSawItsDivision = fetestexcept(FE_DIVBYZERO) != 0;
        if (++calls == 1) {
            volatile double infinite = 1.0 / zero;  // raises division by zero in the engine
            (void)infinite;
        }
    };
    feclearexcept(FE_ALL_EXCEPT);
    rs.MoveNext();  // the engine starts with whatever it had: clear it
    feclearexcept(FE_ALL_EXCEPT);
    volatile double third = 1.0 / three;  // inexact, in the program
    (void)third;
    ASSERT_TRUE(fetestexcept(FE_INEXACT));
    rs.MoveNext();
    EXPECT_TRUE(fetestexcept(FE_INEXACT));
    EXPECT_FALSE(fetestexcept(FE_DIVBYZERO));
    rs.MoveNext();
    EXPECT_TRUE(engineSawItsDivision) << "the engine's own flag is kept between calls";
    EXPECT_FALSE(fetestexcept(FE_DIVBYZERO));
    feclearexcept(FE_ALL_EXCEPT);
}

TEST_F(DAOFrame, ConstructorsFromVariantsAndClones)
{
    auto obj = MakeFake<FakeDaoTableDef>();
    DAOTableDef td(obj.get(), nullptr);
    const Variant disp = td.AsVariant();
    EXPECT_EQ(disp.Type(), VT_DISPATCH);
    EXPECT_EQ(obj->RefCount(), 3u);

    auto fromVar = CreateFromVariantDispatch<DAOTableDef>(disp, &td);
    EXPECT_EQ(fromVar->OLEObject(), obj.get());
    EXPECT_EQ(fromVar->ParentObject(), &td);
    auto fromAuto = CreateFromVariant<DAOTableDef>(disp);
    EXPECT_EQ(fromAuto->ParentObject(), nullptr);

    Variant copy = disp;
    try {
        (void)CreateFromVariantDispatch<DAOTableDef>(Variant::ByRef(&copy), nullptr);
        ADD_FAILURE();
    } catch (const EDAOConvError &e) {
        EXPECT_EQ(e.Message(), "Variant is not of type VT_Dispatch");
    }
    try {
        (void)CreateFromVariant<DAOTableDef>(Variant(3));
        ADD_FAILURE();
    } catch (const EDAOConvError &e) {
        EXPECT_EQ(e.Message(), "Automation object is not of type varDispatch");
    }

    // A clone: same object and Parent, no UserData.
    (void)fromVar->SetUserData(new QObject);
    auto clone = CreateClone(*fromVar);
    EXPECT_EQ(clone->OLEObject(), obj.get());
    EXPECT_EQ(clone->ParentObject(), &td);
    EXPECT_EQ(clone->UserData(), nullptr);

    // A wrapper without an engine object fails cleanly instead of crashing.
    DAOTableDef empty(nullptr, nullptr);
    ExpectDAOError([&] { (void)empty.Name(); }, "DAOTableDef.GetName", E_POINTER);
}

TEST_F(DAOFrame, ReplacedUserDataIsHandedBackAndTheLastOneDiesWithTheWrapper)
{
    auto obj = MakeFake<FakeDaoField>();
    auto first = new QObject;
    auto second = new QObject;
    QPointer<QObject> watchFirst(first), watchSecond(second);
    {
        DAOField field(obj.get(), nullptr);
        EXPECT_EQ(field.SetUserData(first), nullptr);
        QObject *previous = field.SetUserData(second);
        EXPECT_EQ(previous, first);
        EXPECT_EQ(field.UserData(), second);
        delete previous;
    }
    EXPECT_TRUE(watchFirst.isNull());
    EXPECT_TRUE(watchSecond.isNull());
}

TEST_F(DAOFrame, CommitTransAndDefaultValueFollowTheDAOVersion)
{
    auto dbObj = MakeFake<FakeDao30Database>();
    auto fieldObj = MakeFake<FakeDao30Field>();
    DAODatabase db(dbObj.get(), nullptr);
    DAOField field(fieldObj.get(), nullptr);

    // 3.6 and 3.5: Options = 0; DefaultValue through a VARIANT.
    for (uint8_t version : {uint8_t(3), uint8_t(2)}) {
        ChooseVersion(version);
        FakeLog().clear();
        db.CommitTrans();
        ASSERT_EQ(CallsOf("CommitTrans").size(), 1u);
        ExpectArgs(CallsOf("CommitTrans")[0], {Variant(int32_t(0))});

        fieldObj->Values["get_DefaultValue"] = Variant::Null();
        EXPECT_EQ(field.DefaultValue(), QString());
        fieldObj->Values["get_DefaultValue"] = Variant(int32_t(5));
        EXPECT_EQ(field.DefaultValue(), "5");
        fieldObj->Values["get_DefaultValue"] = Variant(static_cast<IDispatch *>(dbObj.get()));
        EXPECT_EQ(field.DefaultValue(), QString());  // no text form: ''
        field.SetDefaultValue("\"n/a\"");
        ExpectArgs(CallsOf("put_DefaultValue").at(0), {Variant("\"n/a\"")});
    }

    // 3.0: no argument; DefaultValue as text.
    ChooseVersion(1);
    FakeLog().clear();
    db.CommitTrans();
    EXPECT_TRUE(CallsOf("CommitTrans").empty());
    EXPECT_EQ(CallsOf("CommitTrans30").size(), 1u);
    fieldObj->Values["get_DefaultValue30"] = Variant("Now()");
    EXPECT_EQ(field.DefaultValue(), "Now()");
    field.SetDefaultValue("0");
    ExpectArgs(CallsOf("put_DefaultValue30").at(0), {Variant("0")});
    EXPECT_TRUE(CallsOf("put_DefaultValue").empty());
}

TEST_F(DAOFrame, IndexFieldsComeAsADispatchVariantAndStayKept)
{
    auto idxObj = MakeFake<FakeDaoIndex>();
    auto listObj = MakeFake<FakeDaoIndexFields>();
    auto otherList = MakeFake<FakeDaoIndexFields>();
    {
        DAOIndex idx(idxObj.get(), nullptr);
        idxObj->Values["get_Fields"] = Variant("Title;Year");
        try {
            (void)idx.Fields();
            ADD_FAILURE();
        } catch (const EDAOConvError &e) {
            EXPECT_EQ(e.Message(), "Variant is not of type VT_Dispatch");
        }
        idxObj->Values["get_Fields"] = Variant(static_cast<IDispatch *>(listObj.get()));
        DAOIndexFields *fields = idx.Fields();
        EXPECT_EQ(idx.Fields(), fields);
        EXPECT_EQ(fields->ParentObject(), &idx);

        DAOIndexFields replacement(otherList.get(), nullptr);
        idx.SetFields(replacement);
        ExpectArgs(CallsOf("put_Fields").at(0), {Variant(static_cast<IDispatch *>(otherList.get()))});
        EXPECT_EQ(idx.Fields(), fields);
        EXPECT_EQ(idx.Fields()->OLEObject(), listObj.get());
    }
    idxObj->Values.clear();
    EXPECT_EQ(listObj->RefCount(), 1u);

    // Compare refuses a missing result slot without calling the engine.
    auto q1 = MakeFake<FakeDaoQueryDef>();
    auto q2 = MakeFake<FakeDaoQueryDef>();
    DAOQueryDef a(q1.get(), nullptr), b(q2.get(), nullptr);
    FakeLog().clear();
    ExpectDAOError([&] { a.Compare(b, nullptr); }, "DAOQueryDef.Compare", E_POINTER);
    EXPECT_TRUE(FakeLog().empty());
    int16_t result = 0;
    q1->Values["Compare"] = Variant(int16_t(-1));
    a.Compare(b, &result);
    EXPECT_EQ(result, -1);
    ExpectArgs(CallsOf("Compare").at(0), {Variant(static_cast<IDispatch *>(q2.get()))});
}

// ---------------------------------------------------------------- factory

namespace {

struct ProviderCounts {
    int Calls[4] = {0, 0, 0, 0};
};

DAOEngineProvider CountingProvider(ProviderCounts &counts, uint8_t version, HRESULT hr = S_OK)
{
    return [&counts, version, hr](bool, ComPtr<IDispatch> &engine) {
        ++counts.Calls[version];
        if (Succeeded(hr))
            engine = MakeFake<FakeDaoDBEngine>().get();
        return hr;
    };
}

} // namespace

TEST_F(DAOFrame, FactoryTriesNewestFirstAndTheWorkingVersionSticks)
{
    ResetDAOEngineFactory();
    ProviderCounts counts;
    // Only 3.5 installed (3.6 refuses to create, 3.0 is absent).
    RegisterDAOEngineProvider(3, CountingProvider(counts, 3, CLASS_E_CLASSNOTAVAILABLE));
    RegisterDAOEngineProvider(2, CountingProvider(counts, 2));
    auto engine = CreateDefaultDAOEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(GetDAOVersion(), 2);
    EXPECT_EQ(counts.Calls[3], 1);
    EXPECT_EQ(counts.Calls[2], 1);
    EXPECT_EQ(engine->ParentObject(), nullptr);

    // Later engines come from the chosen version only.
    RegisterDAOEngineProvider(3, CountingProvider(counts, 3));
    auto second = CreateDAOEngine(true);
    EXPECT_EQ(counts.Calls[3], 1);
    EXPECT_EQ(counts.Calls[2], 2);

    // The chosen version's factory refusing now: "DAO.CreateEngine".
    RegisterDAOEngineProvider(2, CountingProvider(counts, 2, E_OUTOFMEMORY));
    ExpectDAOError([] { CreateDefaultDAOEngine(); }, "DAO.CreateEngine", E_OUTOFMEMORY);
    // ... and missing: "DAO.CreateEngineFactory" with the HRESULT.
    UnregisterDAOEngineProvider(2);
    ExpectDAOError([] { CreateDefaultDAOEngine(); }, "DAO.CreateEngineFactory", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(GetDAOVersion(), 2);
    EXPECT_EQ(DAOCallDepth(), 0);
}

TEST_F(DAOFrame, FactoryWithNoEngineFailsWithCodeZeroAndTriesAgainNextTime)
{
    ResetDAOEngineFactory();
    ExpectDAOError([] { CreateDefaultDAOEngine(); }, "DAO.CreateEngineFactory", 0);
    EXPECT_EQ(GetDAOVersion(), 0);

    ProviderCounts counts;
    RegisterDAOEngineProvider(1, CountingProvider(counts, 1));
    auto engine = CreateDefaultDAOEngine();
    EXPECT_EQ(GetDAOVersion(), 1);
    EXPECT_EQ(counts.Calls[1], 1);
}

TEST_F(DAOFrame, EngineKeepsWorkspacesAndErrors)
{
    auto engObj = MakeFake<FakeDaoDBEngine>();
    auto errsObj = MakeFake<FakeDaoErrors>();
    auto errObj = MakeFake<FakeDaoError>();
    auto wssObj = MakeFake<FakeDaoWorkspaces>();
    engObj->Objects["get_Errors"] = errsObj.get();
    engObj->Objects["get_Workspaces"] = wssObj.get();
    errsObj->Objects["get_Item"] = errObj.get();
    errObj->Values["get_Description"] = Variant("Could not find file 'x.mdb'.");
    errsObj->Values["get_Count"] = Variant(int16_t(1));
    {
        DAODBEngine engine(engObj.get(), nullptr);
        DAOErrors *errors = engine.Errors();
        EXPECT_EQ(engine.Errors(), errors);
        EXPECT_EQ(engine.Workspaces(), engine.Workspaces());
        ASSERT_EQ(errors->Count(), 1);
        auto first = errors->GetItem(0);
        EXPECT_EQ(first->Description(), "Could not find file 'x.mdb'.");
        EXPECT_EQ(first->ParentObject(), errors);
        ExpectArgs(CallsOf("get_Item").at(0), {Variant(int32_t(0))});
    }
    engObj->Objects.clear();
    EXPECT_EQ(errsObj->RefCount(), 1u);
    EXPECT_EQ(wssObj->RefCount(), 1u);
}
