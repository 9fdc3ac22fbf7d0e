// Reference-counted object interfaces, as the automation layer passes them
// around (the IUnknown/IDispatch of the object model).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

class IUnknown
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// An automation object: what a VT_DISPATCH variant carries.
class IDispatch : public IUnknown
{
};

// Implements the reference count; a new object starts with count 0 and is
// deleted when the last reference is released.
template <class Base>
class RefCounted : public Base
{
public:
    uint32_t AddRef() override { return ++FRefCount; }
    uint32_t Release() override
    {
        const uint32_t n = --FRefCount;
        if (n == 0)
            delete this;
        return n;
    }
    uint32_t RefCount() const { return FRefCount; }

protected:
    ~RefCounted() override = default;

private:
    std::atomic<uint32_t> FRefCount{0};
};

// Owning smart pointer over an IUnknown-derived interface.
template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T *p) : FPtr(p) { if (FPtr) FPtr->AddRef(); }
    ComPtr(const ComPtr &o) : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
    ComPtr(ComPtr &&o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U> &o) : FPtr(o.get()) { if (FPtr) FPtr->AddRef(); }
    ~ComPtr() { reset(); }

    ComPtr &operator=(const ComPtr &o)
    {
        if (o.FPtr) o.FPtr->AddRef();
        reset();
        FPtr = o.FPtr;
        return *this;
    }
    ComPtr &operator=(ComPtr &&o) noexcept
    {
        if (this != &o) { reset(); FPtr = std::exchange(o.FPtr, nullptr); }
        return *this;
    }
    ComPtr &operator=(T *p)
    {
        if (p) p->AddRef();
        reset();
        FPtr = p;
        return *this;
    }

    void reset()
    {
        if (T *p = std::exchange(FPtr, nullptr))
            p->Release();
    }
    // Takes over a reference without adding one.
    static ComPtr adopt(T *p) { ComPtr r; r.FPtr = p; return r; }
    // Gives the reference up without releasing it.
    T *detach() { return std::exchange(FPtr, nullptr); }

    T *get() const { return FPtr; }
    T *operator->() const { return FPtr; }
    T &operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    bool operator==(const ComPtr &o) const { return FPtr == o.FPtr; }

    template <class U>
    ComPtr<U> as() const { return ComPtr<U>(dynamic_cast<U *>(FPtr)); }

private:
    T *FPtr = nullptr;
};
