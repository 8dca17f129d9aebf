#pragma once
// IUnknown for a COM object of ours that offers one interface, written once:
//
//   class Target final : public ComObject<Target, IDropTarget, IID_IDropTarget> { ... };
//
// An object is made with `new` holding one reference and deletes itself
// when its last reference is released.
#include <windows.h>

#include <atomic>

namespace pelo::host::win32 {

template <class Derived, class Interface, const IID& kInterfaceId>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, kInterfaceId)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace pelo::host::win32
