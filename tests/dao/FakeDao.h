// A recording fake of the engine: every member of every engine interface
// records its name and its arguments exactly as received (the Variant kinds
// included) in one log, and answers from what the test scripted: an HRESULT,
// a value for the out-parameter, an object to return, a hook to run.
#pragma once

#include "dao/DAO3x.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeCall {
    std::string Member;
    std::vector<Variant> Args;
};

// The calls of the running test, in order.
std::vector<FakeCall> &FakeLog();
// Fake engine objects alive now.
int &FakeLiveObjects();

class FakeBase
{
public:
    FakeBase() { ++FakeLiveObjects(); }
    virtual ~FakeBase() { --FakeLiveObjects(); }

    std::map<std::string, HRESULT> Results;            // default S_OK
    std::map<std::string, Variant> Values;             // out value
    std::map<std::string, ComPtr<IDispatch>> Objects;  // object out value
    std::map<std::string, std::function<void()>> Hooks;

protected:
    HRESULT Enter(const char *member, std::vector<Variant> args)
    {
        FakeLog().push_back(FakeCall{member, std::move(args)});
        if (auto h = Hooks.find(member); h != Hooks.end())
            h->second();
        auto r = Results.find(member);
        return r == Results.end() ? S_OK : r->second;
    }
    void Out(const char *m, Variant *out) { *out = Value(m); }
    void Out(const char *m, QString *out) { *out = Value(m).IsEmpty() ? QString() : Value(m).ToString(); }
    void Out(const char *m, int16_t *out) { *out = static_cast<int16_t>(Value(m).ToInt()); }
    void Out(const char *m, int32_t *out) { *out = Value(m).ToInt(); }
    void Out(const char *m, float *out) { *out = static_cast<float>(Value(m).ToDouble()); }
    void Out(const char *m, QByteArray *out) { *out = Value(m).IsEmpty() ? QByteArray() : Value(m).ToBytes(); }
    void Out(const char *m, IUnknown **out)
    {
        *out = Object(m);
        if (*out)
            (*out)->AddRef();
    }
    template <class I>
    void Out(const char *m, I **out)
    {
        *out = dynamic_cast<I *>(Object(m));
        if (*out)
            (*out)->AddRef();
    }

private:
    Variant Value(const char *m) const
    {
        auto v = Values.find(m);
        return v == Values.end() ? Variant() : v->second;
    }
    IDispatch *Object(const char *m) const
    {
        auto o = Objects.find(m);
        return o == Objects.end() ? nullptr : o->second.get();
    }
};

#include "FakeDaoGenerated.inc"

// Objects of a DAO 3.0 engine: CommitTrans without Options, DefaultValue as
// text.
class FakeDao30Database : public FakeDaoDatabase, public IDao30CommitTrans
{
public:
    using FakeDaoDatabase::CommitTrans;
    HRESULT CommitTrans() override { return Enter("CommitTrans30", {}); }
};

class FakeDao30Field : public FakeDaoField, public IDao30FieldDefault
{
public:
    using FakeDaoField::get_DefaultValue;
    using FakeDaoField::put_DefaultValue;
    HRESULT get_DefaultValue(QString *out) override
    {
        const HRESULT hr = Enter("get_DefaultValue30", {});
        if (Succeeded(hr))
            Out("get_DefaultValue30", out);
        return hr;
    }
    HRESULT put_DefaultValue(const QString &value) override { return Enter("put_DefaultValue30", {Variant(value)}); }
};

// Makes a fake with one reference held by the returned pointer.
template <class T>
ComPtr<T> MakeFake()
{
    return ComPtr<T>(new T);
}
