#pragma once
// COM objects the Windows host implements for the WebView2 runtime: the
// one-method handlers (completion and event handlers) made from a function,
// and the environment options.
#include <atomic>
#include <functional>
#include <string>
#include <type_traits>

#include "host/win32/webview2_abi.hpp"

namespace pelo::host::win32::wv2 {

// A handler object whose Invoke calls `fn`. Reference counted; it answers
// QueryInterface for IUnknown and its own interface only.
template <class Iface, class... Args>
class HandlerObject {
public:
    using Vtbl = std::remove_cvref_t<decltype(*std::declval<Iface>().lpVtbl)>;

    static Ref<Iface> make(const GUID& iid, std::function<HRESULT(Args...)> fn) {
        auto* object = new HandlerObject(iid, std::move(fn));
        return Ref<Iface>(&object->iface_);
    }

private:
    HandlerObject(const GUID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {
        iface_.lpVtbl = &kVtbl;
    }
    static HandlerObject* self(Iface* p) { return reinterpret_cast<HandlerObject*>(p); }
    static HRESULT STDMETHODCALLTYPE queryInterface(Iface* p, REFIID iid, void** out) {
        if (!out) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, self(p)->iid_)) {
            *out = p;
            addRef(p);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE addRef(Iface* p) { return ++self(p)->refs_; }
    static ULONG STDMETHODCALLTYPE release(Iface* p) {
        const ULONG left = --self(p)->refs_;
        if (left == 0) delete self(p);
        return left;
    }
    static HRESULT STDMETHODCALLTYPE invoke(Iface* p, Args... args) {
        auto fn = self(p)->fn_;  // the handler may drop its last reference while it runs
        return fn ? fn(args...) : S_OK;
    }
    static constexpr Vtbl kVtbl{queryInterface, addRef, release, invoke};

    Iface iface_;  // first: its address is the interface pointer
    std::atomic<ULONG> refs_{1};
    GUID iid_;
    std::function<HRESULT(Args...)> fn_;
};

template <class Iface, class... Args>
Ref<Iface> handler(const GUID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> fn) {
    return HandlerObject<Iface, Args...>::make(iid, std::move(fn));
}

// What the host passes in its environment options.
struct EnvironmentOptionValues {
    std::wstring additionalBrowserArguments;
    std::wstring language;
    bool browserExtensions = false;
    ScrollBarStyle scrollBarStyle = kScrollBarDefault;
};

// An environment options object (ICoreWebView2EnvironmentOptions with
// Options6 and Options8 on the same object) holding `values`.
Ref<EnvironmentOptions> makeEnvironmentOptions(EnvironmentOptionValues values);

}  // namespace pelo::host::win32::wv2
