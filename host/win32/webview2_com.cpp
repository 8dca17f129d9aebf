/*
 * Implements the options object that is handed to the WebView2 runtime when an environment is
 * created. One heap allocation carries three interface members that share a single reference count
 * and one set of values. A call arrives through a member's function table, owner() steps back from
 * that interface pointer to the whole object, and the getter or setter then works on the shared
 * values. Query, AddRef and Release from all three interfaces end in the same helpers, so the
 * object lives until the combined count reaches zero.
 */
#include "host/win32/webview2_com.hpp"

#include <cstring>

namespace pelo::host::win32::wv2 {

namespace {

// One object, three interfaces (each straight from IUnknown).
struct OptionsObject {
    // Has to stay the first member: owner() casts its address straight to the object.
    EnvironmentOptions o1;
    EnvironmentOptions6 o6;
    EnvironmentOptions8 o8;
    LONG refs;
    // Owned by the object; releaseObject deletes it together with the last reference.
    EnvironmentOptionValues* values;
};
// The first-member cast and the offsetof in owner() rely on standard layout, which a virtual
// function in the struct would end.
static_assert(std::is_standard_layout_v<OptionsObject>);

OptionsObject* owner(EnvironmentOptions* p) { return reinterpret_cast<OptionsObject*>(p); }
// This pointer lies inside the object, so the member's offset is subtracted to reach the start.
OptionsObject* owner(EnvironmentOptions6* p) {
    return reinterpret_cast<OptionsObject*>(reinterpret_cast<char*>(p) - offsetof(OptionsObject, o6));
}
OptionsObject* owner(EnvironmentOptions8* p) {
    return reinterpret_cast<OptionsObject*>(reinterpret_cast<char*>(p) - offsetof(OptionsObject, o8));
}

HRESULT queryObject(OptionsObject* object, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown gets the address of o1 whichever interface was asked, because COM identity needs
    // one stable IUnknown pointer per object.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, kIID_EnvironmentOptions)) {
        *out = &object->o1;
    } else if (IsEqualGUID(iid, kIID_EnvironmentOptions6)) {
        *out = &object->o6;
    } else if (IsEqualGUID(iid, kIID_EnvironmentOptions8)) {
        *out = &object->o8;
    } else {
        return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller must release.
    InterlockedIncrement(&object->refs);
    return S_OK;
}
ULONG addRefObject(OptionsObject* object) { return static_cast<ULONG>(InterlockedIncrement(&object->refs)); }
ULONG releaseObject(OptionsObject* object) {
    // The new count is kept in a local because the object may be gone by the time it is returned.
    const LONG left = InterlockedDecrement(&object->refs);
    if (left == 0) {
        delete object->values;
        delete object;
    }
    return static_cast<ULONG>(left);
}

// A copy the caller frees with CoTaskMemFree; nullptr for an empty text.
HRESULT taskCopy(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_OK;
    // The extra character is the terminator: with two-byte wchar_t, "de" takes (2 + 1) * 2 = 6
    // bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), bytes);
    *out = copy;
    return S_OK;
}

// Instantiated once per interface type, so that T picks the matching owner() overload.
template <class T>
HRESULT STDMETHODCALLTYPE optionsQuery(T* p, REFIID iid, void** out) {
    return queryObject(owner(p), iid, out);
}
template <class T>
ULONG STDMETHODCALLTYPE optionsAddRef(T* p) {
    return addRefObject(owner(p));
}
template <class T>
ULONG STDMETHODCALLTYPE optionsRelease(T* p) {
    return releaseObject(owner(p));
}

HRESULT STDMETHODCALLTYPE getArguments(EnvironmentOptions* p, LPWSTR* out) {
    return taskCopy(owner(p)->values->additionalBrowserArguments, out);
}
HRESULT STDMETHODCALLTYPE putArguments(EnvironmentOptions* p, LPCWSTR value) {
    // A null text is stored as empty, since assigning a null pointer to a std::wstring is
    // undefined.
    owner(p)->values->additionalBrowserArguments = value ? value : L"";
    return S_OK;
}
HRESULT STDMETHODCALLTYPE getLanguage(EnvironmentOptions* p, LPWSTR* out) {
    return taskCopy(owner(p)->values->language, out);
}
HRESULT STDMETHODCALLTYPE putLanguage(EnvironmentOptions* p, LPCWSTR value) {
    owner(p)->values->language = value ? value : L"";
    return S_OK;
}
// Reports success with a null text, whatever was put before, because putIgnoredText discards its
// value.
HRESULT STDMETHODCALLTYPE getTargetVersion(EnvironmentOptions*, LPWSTR* out) { return taskCopy(L"", out); }
HRESULT STDMETHODCALLTYPE putIgnoredText(EnvironmentOptions*, LPCWSTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE getFalse(EnvironmentOptions*, BOOL* out) {
    if (!out) return E_POINTER;
    *out = FALSE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE putIgnoredBool(EnvironmentOptions*, BOOL) { return S_OK; }

HRESULT STDMETHODCALLTYPE getExtensions(EnvironmentOptions6* p, BOOL* out) {
    if (!out) return E_POINTER;
    *out = owner(p)->values->browserExtensions ? TRUE : FALSE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE putExtensions(EnvironmentOptions6* p, BOOL value) {
    // Any nonzero BOOL counts as true, so putting 5 reads back as TRUE, which is 1.
    owner(p)->values->browserExtensions = value != FALSE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE getScrollBar(EnvironmentOptions8* p, ScrollBarStyle* out) {
    if (!out) return E_POINTER;
    *out = owner(p)->values->scrollBarStyle;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE putScrollBar(EnvironmentOptions8* p, ScrollBarStyle value) {
    owner(p)->values->scrollBarStyle = value;
    return S_OK;
}

// The entries are positional: their order must match the slots of the table type, or the runtime
// calls the wrong function.
constexpr EnvironmentOptionsVtbl kOptions1{optionsQuery<EnvironmentOptions>, optionsAddRef<EnvironmentOptions>,
                                           optionsRelease<EnvironmentOptions>, getArguments, putArguments,
                                           getLanguage, putLanguage, getTargetVersion, putIgnoredText,
                                           getFalse, putIgnoredBool};
constexpr EnvironmentOptions6Vtbl kOptions6{optionsQuery<EnvironmentOptions6>, optionsAddRef<EnvironmentOptions6>,
                                            optionsRelease<EnvironmentOptions6>, getExtensions, putExtensions};
constexpr EnvironmentOptions8Vtbl kOptions8{optionsQuery<EnvironmentOptions8>, optionsAddRef<EnvironmentOptions8>,
                                            optionsRelease<EnvironmentOptions8>, getScrollBar, putScrollBar};

}  // namespace

Ref<EnvironmentOptions> makeEnvironmentOptions(EnvironmentOptionValues values) {
    auto* object = new OptionsObject{};
    object->o1.lpVtbl = &kOptions1;
    object->o6.lpVtbl = &kOptions6;
    object->o8.lpVtbl = &kOptions8;
    // Counts the one reference that the returned Ref takes over, so no AddRef follows.
    object->refs = 1;
    object->values = new EnvironmentOptionValues(std::move(values));
    return Ref<EnvironmentOptions>(&object->o1);
}

}  // namespace pelo::host::win32::wv2
