/*
 * Lets the host call the WebView2 runtime, and be called back by it, through hand-laid function
 * tables. A call names the object twice: once to reach lpVtbl and once as the explicit first
 * argument. Control starts at a loader entry point, whose completion handler delivers an
 * Environment; that leads to a Controller, the Controller to a WebView, and the WebView to its
 * Settings and, through newer interfaces, its Profile. Newer interfaces are fetched with query and
 * the matching identifier; the reference obtained belongs in a Ref, and returned text in a
 * TaskString. Handler and options tables run the other way: the host fills them and the runtime
 * calls them.
 */
#pragma once
// Our declarations of the WebView2 COM interfaces the Windows host calls or
// implements, written as C-style interfaces: each interface is a pointer to a
// table of function pointers. Only the slots the host uses are named; the
// others are kept as gaps so that every named slot sits at its documented
// place in the table. A static_assert per named slot checks its place
// (slot number times the size of a pointer), so a misplaced slot cannot build.
//
// Conventions of the runtime: every method returns HRESULT and is __stdcall;
// strings it returns are CoTaskMemAlloc'd and freed by the caller; BOOL is a
// 4-byte int; the enums are 4-byte ints; event registration tokens are passed
// by value to remove_X; RECT and COREWEBVIEW2_COLOR are passed by value.
#include "host/win32/win32_api.hpp"

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace pelo::host::win32::wv2 {

// ---- plain types -------------------------------------------------------------------

struct Color {  // COREWEBVIEW2_COLOR: alpha first
    // The order of these four bytes is part of the binary layout. Swapping two fields would still
    // compile and still pass the size check below, but the runtime would read one channel as
    // another.
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};
// The struct crosses calls by value, so its size decides how the argument is passed. Four BYTE
// fields need no padding, which gives exactly 4.
static_assert(sizeof(Color) == 4);
// Tokens are also passed by value. In a 32-bit __stdcall call the callee pops its own arguments,
// so a token of another size would leave the stack unbalanced.
static_assert(sizeof(EventRegistrationToken) == 8);

// The fixed underlying type matters on these enums because the runtime writes some of them through
// out pointers: it stores 4 bytes, and a narrower enum would let it overwrite whatever lies next
// to the variable.
enum WebResourceContext : int { kResourceContextAll = 0 };
// Unsigned because 0xFFFFFFFF does not fit in an int, whose maximum is 0x7FFFFFFF; with an int
// base this line would not compile. Every bit is set, so no request source is left out of the
// mask.
enum WebResourceRequestSourceKinds : unsigned { kRequestSourceAll = 0xFFFFFFFFu };
enum PreferredColorScheme : int { kColorSchemeAuto = 0, kColorSchemeLight = 1, kColorSchemeDark = 2 };
enum ScrollBarStyle : int { kScrollBarDefault = 0, kScrollBarFluentOverlay = 1 };
// Even values are presses and odd values are releases. The system pair covers keys pressed
// together with Alt, so code that watches for a shortcut using Alt has to accept 2 as well as 0.
enum KeyEventKind : int { kKeyDown = 0, kKeyUp = 1, kSystemKeyDown = 2, kSystemKeyUp = 3 };
// Next and previous say from which side focus enters the page, as with Tab and Shift+Tab, so the
// page can start at its first or last focusable element.
enum MoveFocusReason : int { kMoveFocusProgrammatic = 0, kMoveFocusNext = 1, kMoveFocusPrevious = 2 };
enum ChannelSearchKind : int { kSearchMostStable = 0, kSearchLeastStable = 1 };
// Unlike the enums above, these values are single bits meant to be combined: stable and beta
// together are 1 | 2 = 3. The result of | is an int in C++, so it needs a cast back to
// ReleaseChannels.
enum ReleaseChannels : int { kChannelsNone = 0, kChannelStable = 1, kChannelBeta = 2, kChannelDev = 4, kChannelCanary = 8 };
// Guards the enums that travel through the tables below. If a base type is changed here, the build
// stops instead of the call misreading its arguments.
static_assert(sizeof(WebResourceContext) == 4 && sizeof(WebResourceRequestSourceKinds) == 4 &&
              sizeof(PreferredColorScheme) == 4 && sizeof(ScrollBarStyle) == 4 && sizeof(MoveFocusReason) == 4);

// A gap of unnamed slots.
using Slot = void*;

// ---- declaration helpers -----------------------------------------------------------

#define PELO_WV2_UNKNOWN(Self)                                                   \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID iid, void** out); \
    ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                               \
    ULONG(STDMETHODCALLTYPE* Release)(Self * self)

// Defines the object as a single table pointer and only declares the table. That lets the table
// signatures further down refer to each other's interfaces in any order, because they need just
// pointers to them. The semicolon comes from the place of use.
#define PELO_WV2_INTERFACE(Name)  \
    struct Name##Vtbl;            \
    struct Name {                 \
        const Name##Vtbl* lpVtbl; \
    }

// Checks that `method` of `Name` is slot `n` of its table.
#define PELO_WV2_SLOT(Name, method, n)                                     \
    static_assert(offsetof(Name##Vtbl, method) == (n) * sizeof(void*), \
                  #Name "::" #method " must be slot " #n)
// Checks the length of a table the host implements itself.
#define PELO_WV2_LENGTH(Name, n) \
    static_assert(sizeof(Name##Vtbl) == (n) * sizeof(void*), #Name " has " #n " slots")

// ---- interfaces (forward) ----------------------------------------------------------

PELO_WV2_INTERFACE(Environment);
// Numbered interfaces are unrelated C++ types here, even where one table begins with the slots of
// another. There is no implicit conversion from Environment to Environment2; go through query so
// that the runtime confirms it supports the newer table.
PELO_WV2_INTERFACE(Environment2);
PELO_WV2_INTERFACE(Environment10);
PELO_WV2_INTERFACE(EnvironmentOptions);
PELO_WV2_INTERFACE(EnvironmentOptions6);
PELO_WV2_INTERFACE(EnvironmentOptions8);
PELO_WV2_INTERFACE(Controller);
PELO_WV2_INTERFACE(Controller2);
PELO_WV2_INTERFACE(Controller4);
PELO_WV2_INTERFACE(ControllerOptions);
PELO_WV2_INTERFACE(ControllerOptions3);
PELO_WV2_INTERFACE(WebView);
PELO_WV2_INTERFACE(WebView_2);
PELO_WV2_INTERFACE(WebView_13);
PELO_WV2_INTERFACE(WebView_22);
PELO_WV2_INTERFACE(Profile);
PELO_WV2_INTERFACE(Profile2);
PELO_WV2_INTERFACE(Settings);
PELO_WV2_INTERFACE(Settings2);
PELO_WV2_INTERFACE(Settings3);
PELO_WV2_INTERFACE(Settings4);
PELO_WV2_INTERFACE(Settings5);
PELO_WV2_INTERFACE(Settings6);
PELO_WV2_INTERFACE(Settings9);
PELO_WV2_INTERFACE(WebResourceRequestedEventArgs);
PELO_WV2_INTERFACE(WebResourceRequest);
PELO_WV2_INTERFACE(WebResourceResponse);
PELO_WV2_INTERFACE(HttpRequestHeaders);
PELO_WV2_INTERFACE(HttpResponseHeaders);
PELO_WV2_INTERFACE(HttpHeadersIterator);
PELO_WV2_INTERFACE(Deferral);
PELO_WV2_INTERFACE(WebMessageReceivedEventArgs);
PELO_WV2_INTERFACE(NewWindowRequestedEventArgs);
PELO_WV2_INTERFACE(NavigationStartingEventArgs);
PELO_WV2_INTERFACE(ContentLoadingEventArgs);
PELO_WV2_INTERFACE(NavigationCompletedEventArgs);
PELO_WV2_INTERFACE(AcceleratorKeyPressedEventArgs);
PELO_WV2_INTERFACE(ProcessFailedEventArgs);
// Handlers the host implements: one Invoke at slot 3 each.
PELO_WV2_INTERFACE(EnvironmentCompletedHandler);
// A handler interface has the same shape as a runtime interface, one table pointer. An object of
// the host that implements it must therefore have that pointer where the interface pointer points.
PELO_WV2_INTERFACE(ControllerCompletedHandler);
PELO_WV2_INTERFACE(NavigationStartingHandler);
PELO_WV2_INTERFACE(ContentLoadingHandler);
PELO_WV2_INTERFACE(NavigationCompletedHandler);
PELO_WV2_INTERFACE(NewWindowRequestedHandler);
PELO_WV2_INTERFACE(DocumentTitleChangedHandler);
PELO_WV2_INTERFACE(WebMessageReceivedHandler);
PELO_WV2_INTERFACE(WebResourceRequestedHandler);
PELO_WV2_INTERFACE(WindowCloseRequestedHandler);
PELO_WV2_INTERFACE(FullScreenChangedHandler);
PELO_WV2_INTERFACE(FocusChangedHandler);
PELO_WV2_INTERFACE(AcceleratorKeyPressedHandler);
PELO_WV2_INTERFACE(ClearBrowsingDataCompletedHandler);
PELO_WV2_INTERFACE(AddScriptCompletedHandler);
PELO_WV2_INTERFACE(ExecuteScriptCompletedHandler);
PELO_WV2_INTERFACE(ProcessFailedHandler);

// ---- environment -------------------------------------------------------------------

struct EnvironmentVtbl {
    // Member order is the layout. This macro fills slots 0 to 2, so the first method after it
    // lands in slot 3, and inserting or reordering a member moves everything behind it.
    PELO_WV2_UNKNOWN(Environment);
    // Creation is asynchronous: the returned HRESULT tells only whether it could be started. The
    // controller, or the error that prevented it, arrives later in the handler's Invoke.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment*, HWND parent, ControllerCompletedHandler*);
    // Builds the answer that a resource handler later gives to put_Response. The caller owns the
    // reference written to out and must release it after handing the response over.
    HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)(Environment*, IStream* content, int status,
                                                          LPCWSTR reason, LPCWSTR headers,
                                                          WebResourceResponse** out);
    HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(Environment*, LPWSTR* out);
    // Gap names give the first and last slot they cover, both included, so the array length is
    // last - first + 1: here 7 - 6 + 1 = 2. These two come after the last named method and exist
    // only to bring the table to its checked length, 3 + 3 + 2 = 8.
    Slot gap6_7[2];
};
PELO_WV2_SLOT(Environment, QueryInterface, 0);
PELO_WV2_SLOT(Environment, Release, 2);
PELO_WV2_SLOT(Environment, CreateCoreWebView2Controller, 3);
PELO_WV2_SLOT(Environment, CreateWebResourceResponse, 4);
PELO_WV2_SLOT(Environment, get_BrowserVersionString, 5);
PELO_WV2_LENGTH(Environment, 8);

struct Environment2Vtbl {
    PELO_WV2_UNKNOWN(Environment2);
    // A newer version of an interface begins with all slots of the older one. Environment has 8
    // slots, of which the macro supplies 3, leaving 8 - 3 = 5 to skip. The older methods are
    // unnamed here, so call them through an Environment pointer.
    Slot gap3_7[5];
    // Makes a request with its own method, body and headers, which plain Navigate cannot carry.
    // The result is the type that WebView_2's NavigateWithWebResourceRequest takes.
    HRESULT(STDMETHODCALLTYPE* CreateWebResourceRequest)(Environment2*, LPCWSTR uri, LPCWSTR method,
                                                         IStream* postData, LPCWSTR headers,
                                                         WebResourceRequest** out);
};
PELO_WV2_SLOT(Environment2, CreateWebResourceRequest, 8);

struct Environment10Vtbl {
    PELO_WV2_UNKNOWN(Environment10);
    // 3 + 17 = 20, the slot of the next method. The gap spans what every version between
    // Environment and this one added.
    Slot gap3_19[17];
    // First step of a fixed order: create the options object, set its values, then pass it to the
    // call below. Values are read for the controller being created, so setting them afterwards is
    // too late for it.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2ControllerOptions)(Environment10*, ControllerOptions** out);
    // Reports through the same handler type as Environment's plain creation call, so one
    // completion handler can serve both paths.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2ControllerWithOptions)(Environment10*, HWND parent,
                                                                        ControllerOptions* options,
                                                                        ControllerCompletedHandler* handler);
    Slot gap22[1];
};
PELO_WV2_SLOT(Environment10, CreateCoreWebView2ControllerOptions, 20);
PELO_WV2_SLOT(Environment10, CreateCoreWebView2ControllerWithOptions, 21);
PELO_WV2_LENGTH(Environment10, 23);

// ---- environment options (implemented by the host) ---------------------------------
// Options2..8 are separate interfaces on the same object, each straight from
// IUnknown.

struct EnvironmentOptionsVtbl {
    PELO_WV2_UNKNOWN(EnvironmentOptions);
    // Here the host is the callee. The runtime frees the string it gets from a getter, so the
    // implementation must return a fresh CoTaskMemAlloc copy each time; a pointer to a literal or
    // to a member's buffer would be passed to the wrong allocator.
    HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)(EnvironmentOptions*, LPWSTR* out);
    // The setters need real functions as well, even if the host never calls them, because each one
    // holds its slot and the runtime is free to call through it.
    HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)(EnvironmentOptions*, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_Language)(EnvironmentOptions*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_Language)(EnvironmentOptions*, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)(EnvironmentOptions*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)(EnvironmentOptions*, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)(EnvironmentOptions*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)(EnvironmentOptions*, BOOL value);
};
PELO_WV2_SLOT(EnvironmentOptions, get_AdditionalBrowserArguments, 3);
PELO_WV2_SLOT(EnvironmentOptions, put_AdditionalBrowserArguments, 4);
PELO_WV2_SLOT(EnvironmentOptions, get_Language, 5);
PELO_WV2_SLOT(EnvironmentOptions, put_Language, 6);
PELO_WV2_SLOT(EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7);
PELO_WV2_SLOT(EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9);
PELO_WV2_SLOT(EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10);
// The length check matters more for a table the host supplies: the runtime indexes it by its own
// idea of the interface, and a short table would make it call through memory behind the end. Four
// get and put pairs give 3 + 8 = 11.
PELO_WV2_LENGTH(EnvironmentOptions, 11);

// Being separate from EnvironmentOptions, this interface restarts at slot 3 and needs its own
// table pointer within the options object. QueryInterface must return the address of that pointer,
// and all the interfaces must share one reference count.
struct EnvironmentOptions6Vtbl {
    PELO_WV2_UNKNOWN(EnvironmentOptions6);
    HRESULT(STDMETHODCALLTYPE* get_AreBrowserExtensionsEnabled)(EnvironmentOptions6*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AreBrowserExtensionsEnabled)(EnvironmentOptions6*, BOOL value);
};
PELO_WV2_SLOT(EnvironmentOptions6, get_AreBrowserExtensionsEnabled, 3);
PELO_WV2_SLOT(EnvironmentOptions6, put_AreBrowserExtensionsEnabled, 4);
PELO_WV2_LENGTH(EnvironmentOptions6, 5);

struct EnvironmentOptions8Vtbl {
    PELO_WV2_UNKNOWN(EnvironmentOptions8);
    // The out parameter is a 4-byte enum that the host writes, so a plain store of one of the
    // ScrollBarStyle values is enough; nothing is allocated or freed.
    HRESULT(STDMETHODCALLTYPE* get_ScrollBarStyle)(EnvironmentOptions8*, ScrollBarStyle* out);
    HRESULT(STDMETHODCALLTYPE* put_ScrollBarStyle)(EnvironmentOptions8*, ScrollBarStyle value);
};
PELO_WV2_SLOT(EnvironmentOptions8, get_ScrollBarStyle, 3);
PELO_WV2_SLOT(EnvironmentOptions8, put_ScrollBarStyle, 4);
PELO_WV2_LENGTH(EnvironmentOptions8, 5);

// ---- controller --------------------------------------------------------------------

struct ControllerVtbl {
    PELO_WV2_UNKNOWN(Controller);
    HRESULT(STDMETHODCALLTYPE* get_IsVisible)(Controller*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller*, BOOL value);
    // The rectangle is read through a pointer but written by value in the next slot. Passing a
    // RECT pointer to put_Bounds in C style would not match the signature. Coordinates are
    // relative to the client area of the parent window.
    HRESULT(STDMETHODCALLTYPE* get_Bounds)(Controller*, RECT* out);
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller*, RECT bounds);
    HRESULT(STDMETHODCALLTYPE* get_ZoomFactor)(Controller*, double* out);
    HRESULT(STDMETHODCALLTYPE* put_ZoomFactor)(Controller*, double value);
    // put_ZoomFactor is slot 8 and MoveFocus is slot 12, so slots 9, 10 and 11 are skipped.
    // Changing this length shifts every later method, which the slot checks below turn into a
    // build error.
    Slot gap9_11[3];
    HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller*, MoveFocusReason reason);
    Slot gap13_14[2];
    // Keep the token written to out if the handler is ever to be removed: remove_GotFocus
    // identifies a registration by it, not by the handler pointer. The registration holds a
    // reference of its own on the handler.
    HRESULT(STDMETHODCALLTYPE* add_GotFocus)(Controller*, FocusChangedHandler*, EventRegistrationToken* out);
    HRESULT(STDMETHODCALLTYPE* remove_GotFocus)(Controller*, EventRegistrationToken token);
    HRESULT(STDMETHODCALLTYPE* add_LostFocus)(Controller*, FocusChangedHandler*, EventRegistrationToken* out);
    HRESULT(STDMETHODCALLTYPE* remove_LostFocus)(Controller*, EventRegistrationToken token);
    HRESULT(STDMETHODCALLTYPE* add_AcceleratorKeyPressed)(Controller*, AcceleratorKeyPressedHandler*,
                                                          EventRegistrationToken* out);
    HRESULT(STDMETHODCALLTYPE* remove_AcceleratorKeyPressed)(Controller*, EventRegistrationToken token);
    HRESULT(STDMETHODCALLTYPE* get_ParentWindow)(Controller*, HWND* out);
    HRESULT(STDMETHODCALLTYPE* put_ParentWindow)(Controller*, HWND parent);
    // The runtime is not told when the host's top-level window moves. The host has to call this on
    // a move so that popups and other things placed in screen coordinates follow.
    HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller*);
    // Closing is separate from releasing. Ref's destructor only gives back a reference, while
    // Close shuts the view down even though other references still exist, so it has to be called
    // explicitly while the controller is still held.
    HRESULT(STDMETHODCALLTYPE* Close)(Controller*);
    // The step from the hosting side, with window, bounds and focus, to the page side, with
    // navigation, scripts and messages. The WebView comes with a reference owned by the caller.
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller*, WebView** out);
};
PELO_WV2_SLOT(Controller, get_IsVisible, 3);
PELO_WV2_SLOT(Controller, put_IsVisible, 4);
PELO_WV2_SLOT(Controller, get_Bounds, 5);
PELO_WV2_SLOT(Controller, put_Bounds, 6);
PELO_WV2_SLOT(Controller, get_ZoomFactor, 7);
PELO_WV2_SLOT(Controller, put_ZoomFactor, 8);
PELO_WV2_SLOT(Controller, MoveFocus, 12);
PELO_WV2_SLOT(Controller, add_GotFocus, 15);
PELO_WV2_SLOT(Controller, remove_GotFocus, 16);
PELO_WV2_SLOT(Controller, add_LostFocus, 17);
PELO_WV2_SLOT(Controller, remove_LostFocus, 18);
PELO_WV2_SLOT(Controller, add_AcceleratorKeyPressed, 19);
PELO_WV2_SLOT(Controller, remove_AcceleratorKeyPressed, 20);
PELO_WV2_SLOT(Controller, get_ParentWindow, 21);
PELO_WV2_SLOT(Controller, put_ParentWindow, 22);
PELO_WV2_SLOT(Controller, NotifyParentWindowPositionChanged, 23);
PELO_WV2_SLOT(Controller, Close, 24);
PELO_WV2_SLOT(Controller, get_CoreWebView2, 25);
PELO_WV2_LENGTH(Controller, 26);

struct Controller2Vtbl {
    PELO_WV2_UNKNOWN(Controller2);
    // Controller has 26 slots; without the 3 from the macro, 23 remain to be skipped, so the
    // background colour getter lands in slot 26.
    Slot gap3_25[23];
    HRESULT(STDMETHODCALLTYPE* get_DefaultBackgroundColor)(Controller2*, Color* out);
    HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(Controller2*, Color value);
};
PELO_WV2_SLOT(Controller2, get_DefaultBackgroundColor, 26);
PELO_WV2_SLOT(Controller2, put_DefaultBackgroundColor, 27);
PELO_WV2_LENGTH(Controller2, 28);

struct Controller4Vtbl {
    PELO_WV2_UNKNOWN(Controller4);
    // 3 + 33 = 36. The gap covers Controller, the two methods named in Controller2 and eight
    // further slots, 28 to 35.
    Slot gap3_35[33];
    HRESULT(STDMETHODCALLTYPE* get_AllowExternalDrop)(Controller4*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AllowExternalDrop)(Controller4*, BOOL value);
};
PELO_WV2_SLOT(Controller4, get_AllowExternalDrop, 36);
PELO_WV2_SLOT(Controller4, put_AllowExternalDrop, 37);
PELO_WV2_LENGTH(Controller4, 38);

struct ControllerOptionsVtbl {
    PELO_WV2_UNKNOWN(ControllerOptions);
    // Text settings use the usual split: the getter hands out an allocated string the caller
    // frees, and the setter takes a string that remains the caller's.
    HRESULT(STDMETHODCALLTYPE* get_ProfileName)(ControllerOptions*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_ProfileName)(ControllerOptions*, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_IsInPrivateModeEnabled)(ControllerOptions*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_IsInPrivateModeEnabled)(ControllerOptions*, BOOL value);
};
PELO_WV2_SLOT(ControllerOptions, get_IsInPrivateModeEnabled, 5);
PELO_WV2_SLOT(ControllerOptions, put_IsInPrivateModeEnabled, 6);
PELO_WV2_LENGTH(ControllerOptions, 7);

struct ControllerOptions3Vtbl {
    PELO_WV2_UNKNOWN(ControllerOptions3);
    // ControllerOptions ends at slot 6 and two more slots follow before this version's own, so 3 +
    // 6 = 9. The gap includes the profile name and private mode accessors, which are reached
    // through the ControllerOptions pointer.
    Slot gap3_8[6];
    HRESULT(STDMETHODCALLTYPE* get_DefaultBackgroundColor)(ControllerOptions3*, Color* out);
    // The same property as on Controller2, at different slots. Set here, the colour is already
    // known when the view is created; set on Controller2, it can only be applied once the
    // controller exists.
    HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(ControllerOptions3*, Color value);
};
PELO_WV2_SLOT(ControllerOptions3, get_DefaultBackgroundColor, 9);
PELO_WV2_SLOT(ControllerOptions3, put_DefaultBackgroundColor, 10);
PELO_WV2_LENGTH(ControllerOptions3, 11);

// ---- the web view ------------------------------------------------------------------

struct WebViewVtbl {
    // The arithmetic of this table is 3 slots from IUnknown, 30 named methods and 28 slots in six
    // gaps, 61 in all. When a method in a gap is to be named, split the gap around it and keep
    // that sum.
    PELO_WV2_UNKNOWN(WebView);
    HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView*, Settings** out);
    HRESULT(STDMETHODCALLTYPE* get_Source)(WebView*, LPWSTR* out);
    // Returns once the navigation is requested, not when the page is there. Progress arrives
    // through the starting, content loading and completed events below.
    HRESULT(STDMETHODCALLTYPE* Navigate)(WebView*, LPCWSTR uri);
    HRESULT(STDMETHODCALLTYPE* NavigateToString)(WebView*, LPCWSTR html);
    // Events come as add and remove pairs in neighbouring slots. The token from the add call is
    // the only key to the matching remove call, and a token from one event means nothing to
    // another.
    HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(WebView*, NavigationStartingHandler*, EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(WebView*, EventRegistrationToken);
    HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(WebView*, ContentLoadingHandler*, EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(WebView*, EventRegistrationToken);
    Slot gap11_14[4];
    HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(WebView*, NavigationCompletedHandler*, EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(WebView*, EventRegistrationToken);
    Slot gap17_24[8];
    HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(WebView*, ProcessFailedHandler*, EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(WebView*, EventRegistrationToken);
    // Registers the script for documents created from then on, not for the one already loaded. The
    // handler reports when it is in place, so a first page that depends on the script should be
    // opened only after that.
    HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(WebView*, LPCWSTR script,
                                                                    AddScriptCompletedHandler* handler);
    Slot gap28[1];
    // Runs in the current document, once. The result comes to the handler as JSON text, so a
    // script that yields a string arrives there with its quotation marks.
    HRESULT(STDMETHODCALLTYPE* ExecuteScript)(WebView*, LPCWSTR script, ExecuteScriptCompletedHandler* handler);
    Slot gap30_32[3];
    // Sends text to the page; add_WebMessageReceived in the next slot is the opposite direction.
    // Both depend on the web message setting in Settings.
    HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(WebView*, LPCWSTR message);
    HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(WebView*, WebMessageReceivedHandler*, EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(WebView*, EventRegistrationToken);
    // remove_WebMessageReceived is slot 35 and add_NewWindowRequested is slot 44, so 44 - 36 = 8
    // slots are skipped.
    Slot gap36_43[8];
    HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(WebView*, NewWindowRequestedHandler*, EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(WebView*, EventRegistrationToken);
    HRESULT(STDMETHODCALLTYPE* add_DocumentTitleChanged)(WebView*, DocumentTitleChangedHandler*,
                                                         EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_DocumentTitleChanged)(WebView*, EventRegistrationToken);
    Slot gap48_51[4];
    HRESULT(STDMETHODCALLTYPE* add_ContainsFullScreenElementChanged)(WebView*, FullScreenChangedHandler*,
                                                                     EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_ContainsFullScreenElementChanged)(WebView*, EventRegistrationToken);
    // The change event above carries no state, as its argument is a bare IUnknown. The handler
    // calls this to learn whether the page has just entered or left full screen.
    HRESULT(STDMETHODCALLTYPE* get_ContainsFullScreenElement)(WebView*, BOOL* out);
    // Registering the handler is only half of the setup: the event is raised just for requests
    // that match a filter added through AddWebResourceRequestedFilter. Without a filter the
    // handler stays silent.
    HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(WebView*, WebResourceRequestedHandler*,
                                                         EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(WebView*, EventRegistrationToken);
    HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(WebView*, LPCWSTR uri, WebResourceContext context);
    // Removal matches on the pair of uri and context, so pass the same two values that were given
    // when the filter was added.
    HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)(WebView*, LPCWSTR uri, WebResourceContext context);
    HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)(WebView*, WindowCloseRequestedHandler*,
                                                         EventRegistrationToken*);
    HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(WebView*, EventRegistrationToken);
};
PELO_WV2_SLOT(WebView, get_Settings, 3);
PELO_WV2_SLOT(WebView, get_Source, 4);
PELO_WV2_SLOT(WebView, Navigate, 5);
PELO_WV2_SLOT(WebView, NavigateToString, 6);
PELO_WV2_SLOT(WebView, add_NavigationStarting, 7);
PELO_WV2_SLOT(WebView, remove_NavigationStarting, 8);
PELO_WV2_SLOT(WebView, add_ContentLoading, 9);
PELO_WV2_SLOT(WebView, add_NavigationCompleted, 15);
PELO_WV2_SLOT(WebView, add_ProcessFailed, 25);
PELO_WV2_SLOT(WebView, remove_ProcessFailed, 26);
PELO_WV2_SLOT(WebView, AddScriptToExecuteOnDocumentCreated, 27);
PELO_WV2_SLOT(WebView, ExecuteScript, 29);
PELO_WV2_SLOT(WebView, PostWebMessageAsString, 33);
PELO_WV2_SLOT(WebView, add_WebMessageReceived, 34);
PELO_WV2_SLOT(WebView, add_NewWindowRequested, 44);
PELO_WV2_SLOT(WebView, add_DocumentTitleChanged, 46);
PELO_WV2_SLOT(WebView, add_ContainsFullScreenElementChanged, 52);
PELO_WV2_SLOT(WebView, get_ContainsFullScreenElement, 54);
PELO_WV2_SLOT(WebView, add_WebResourceRequested, 55);
PELO_WV2_SLOT(WebView, AddWebResourceRequestedFilter, 57);
PELO_WV2_SLOT(WebView, RemoveWebResourceRequestedFilter, 58);
PELO_WV2_SLOT(WebView, add_WindowCloseRequested, 59);
PELO_WV2_SLOT(WebView, remove_WindowCloseRequested, 60);
PELO_WV2_LENGTH(WebView, 61);

struct WebView_2Vtbl {
    PELO_WV2_UNKNOWN(WebView_2);
    // 3 + 60 = 63. WebView ends at slot 60, so the gap also covers the first two methods that this
    // version adds, slots 61 and 62.
    Slot gap3_62[60];
    HRESULT(STDMETHODCALLTYPE* NavigateWithWebResourceRequest)(WebView_2*, WebResourceRequest* request);
    Slot gap64_66[3];
    // Leads back from a view to the environment that made it, for code that holds only the view
    // but needs to create a response or a request.
    HRESULT(STDMETHODCALLTYPE* get_Environment)(WebView_2*, Environment** out);
};
PELO_WV2_SLOT(WebView_2, NavigateWithWebResourceRequest, 63);
PELO_WV2_SLOT(WebView_2, get_Environment, 67);
PELO_WV2_LENGTH(WebView_2, 68);

struct WebView_13Vtbl {
    PELO_WV2_UNKNOWN(WebView_13);
    // 3 + 102 = 105. Just one method of this version is named; it is the way to the profile, which
    // holds settings shared by the views that use it.
    Slot gap3_104[102];
    HRESULT(STDMETHODCALLTYPE* get_Profile)(WebView_13*, Profile** out);
};
PELO_WV2_SLOT(WebView_13, get_Profile, 105);
PELO_WV2_LENGTH(WebView_13, 106);

struct WebView_22Vtbl {
    PELO_WV2_UNKNOWN(WebView_22);
    Slot gap3_122[120];
    // The variant of the WebView filter call that also selects where a request comes from. Its
    // last argument is a bit mask, and kRequestSourceAll has all bits set.
    HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilterWithRequestSourceKinds)(
        WebView_22*, LPCWSTR uri, WebResourceContext context, WebResourceRequestSourceKinds kinds);
    // Holds slot 124 so the table has its full 125 slots. The host does not call it, and naming
    // nothing here makes an accidental call a compile error.
    Slot gap124[1];
};
PELO_WV2_SLOT(WebView_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123);
PELO_WV2_LENGTH(WebView_22, 125);

// ---- profile and settings ----------------------------------------------------------

struct ProfileVtbl {
    PELO_WV2_UNKNOWN(Profile);
    // Slots 3 to 7 are skipped, which puts the colour scheme getter at 3 + 5 = 8.
    Slot gap3_7[5];
    HRESULT(STDMETHODCALLTYPE* get_PreferredColorScheme)(Profile*, PreferredColorScheme* out);
    HRESULT(STDMETHODCALLTYPE* put_PreferredColorScheme)(Profile*, PreferredColorScheme value);
};
PELO_WV2_SLOT(Profile, get_PreferredColorScheme, 8);
PELO_WV2_SLOT(Profile, put_PreferredColorScheme, 9);
PELO_WV2_LENGTH(Profile, 10);

struct Profile2Vtbl {
    PELO_WV2_UNKNOWN(Profile2);
    Slot gap3_7[5];
    // The colour scheme pair is repeated from Profile because Profile2 begins with Profile's
    // slots. Code that already holds a Profile2 can set the scheme without a second pointer.
    HRESULT(STDMETHODCALLTYPE* get_PreferredColorScheme)(Profile2*, PreferredColorScheme* out);
    HRESULT(STDMETHODCALLTYPE* put_PreferredColorScheme)(Profile2*, PreferredColorScheme value);
    Slot gap10_11[2];
    // Asynchronous and without a filter on kind or time. Its handler receives only an HRESULT, so
    // anything that relies on the data being gone has to wait for that call.
    HRESULT(STDMETHODCALLTYPE* ClearBrowsingDataAll)(Profile2*, ClearBrowsingDataCompletedHandler* handler);
};
PELO_WV2_SLOT(Profile2, put_PreferredColorScheme, 9);
PELO_WV2_SLOT(Profile2, ClearBrowsingDataAll, 12);
PELO_WV2_LENGTH(Profile2, 13);

struct SettingsVtbl {
    PELO_WV2_UNKNOWN(Settings);
    // Getters sit in odd slots and setters in even ones, from 3 to 20. With nine settings that
    // makes 3 + 18 = 21 slots, and the setter of the setting at index i, counted from 0, is slot 4
    // + 2 * i.
    HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(Settings*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(Settings*, BOOL* out);
    // Last setting of the first version. The tables of Settings2 and later begin by repeating all
    // 21 slots up to here.
    HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(Settings*, BOOL value);
};
PELO_WV2_SLOT(Settings, put_IsScriptEnabled, 4);
PELO_WV2_SLOT(Settings, put_IsStatusBarEnabled, 10);
PELO_WV2_SLOT(Settings, put_AreDevToolsEnabled, 12);
PELO_WV2_SLOT(Settings, put_AreDefaultContextMenusEnabled, 14);
PELO_WV2_SLOT(Settings, put_IsZoomControlEnabled, 18);
PELO_WV2_LENGTH(Settings, 21);

// The later settings groups, each one boolean (or text) setting the host writes.
struct Settings2Vtbl {
    PELO_WV2_UNKNOWN(Settings2);
    // Skips the 21 slots of Settings without the 3 of IUnknown: 21 - 3 = 18. The getter is
    // therefore slot 21 and the setter slot 22.
    Slot gap3_20[18];
    HRESULT(STDMETHODCALLTYPE* get_UserAgent)(Settings2*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_UserAgent)(Settings2*, LPCWSTR value);
};
PELO_WV2_SLOT(Settings2, put_UserAgent, 22);
PELO_WV2_LENGTH(Settings2, 23);

// Generates a table that names only its last getter and setter. The gap follows from the setter's
// slot as slot - 4: three slots for IUnknown and one for the getter come before it too. The slot
// and length checks reject a pair of numbers that do not agree.
#define PELO_WV2_BOOL_SETTING(Name, getter, putter, gap, slot)          \
    struct Name##Vtbl {                                                 \
        PELO_WV2_UNKNOWN(Name);                                         \
        Slot gapBefore[gap];                                            \
        HRESULT(STDMETHODCALLTYPE* getter)(Name*, BOOL* out);           \
        HRESULT(STDMETHODCALLTYPE* putter)(Name*, BOOL value);          \
    };                                                                  \
    PELO_WV2_SLOT(Name, putter, slot);                                  \
    PELO_WV2_LENGTH(Name, (slot) + 1)

// 3 + 20 puts the getter at 23 and the setter at 24, directly after the 23 slots of Settings2.
PELO_WV2_BOOL_SETTING(Settings3, get_AreBrowserAcceleratorKeysEnabled, put_AreBrowserAcceleratorKeysEnabled, 20, 24);
// The gap grows by 4 rather than 2, since a pair at slots 25 and 26 comes before this one. The
// setter is slot 3 + 24 + 1 = 28.
PELO_WV2_BOOL_SETTING(Settings4, get_IsGeneralAutofillEnabled, put_IsGeneralAutofillEnabled, 24, 28);
PELO_WV2_BOOL_SETTING(Settings5, get_IsPinchZoomEnabled, put_IsPinchZoomEnabled, 26, 30);
PELO_WV2_BOOL_SETTING(Settings6, get_IsSwipeNavigationEnabled, put_IsSwipeNavigationEnabled, 28, 32);
// Between Settings6, which ends at slot 32, and this pair lie two pairs the host does not name,
// slots 33 to 36. The getter is slot 3 + 34 = 37.
PELO_WV2_BOOL_SETTING(Settings9, get_IsNonClientRegionSupportEnabled, put_IsNonClientRegionSupportEnabled, 34, 38);

// ---- requests and responses --------------------------------------------------------

struct WebResourceRequestedEventArgsVtbl {
    PELO_WV2_UNKNOWN(WebResourceRequestedEventArgs);
    // The request object belongs to the event arguments, but the pointer returned carries a
    // reference of its own, which the handler has to release.
    HRESULT(STDMETHODCALLTYPE* get_Request)(WebResourceRequestedEventArgs*, WebResourceRequest** out);
    HRESULT(STDMETHODCALLTYPE* get_Response)(WebResourceRequestedEventArgs*, WebResourceResponse** out);
    // Setting a response answers the request in place of the network. If the handler returns with
    // neither a response nor a deferral, the request goes its ordinary way.
    HRESULT(STDMETHODCALLTYPE* put_Response)(WebResourceRequestedEventArgs*, WebResourceResponse* response);
    // For answers that are not ready when Invoke returns. Take the deferral inside Invoke, keep it
    // and the arguments referenced, set the response later and then call Complete; until that call
    // the request stays pending.
    HRESULT(STDMETHODCALLTYPE* GetDeferral)(WebResourceRequestedEventArgs*, Deferral** out);
    HRESULT(STDMETHODCALLTYPE* get_ResourceContext)(WebResourceRequestedEventArgs*, WebResourceContext* out);
};
PELO_WV2_SLOT(WebResourceRequestedEventArgs, get_Request, 3);
PELO_WV2_SLOT(WebResourceRequestedEventArgs, get_Response, 4);
PELO_WV2_SLOT(WebResourceRequestedEventArgs, put_Response, 5);
PELO_WV2_SLOT(WebResourceRequestedEventArgs, GetDeferral, 6);
PELO_WV2_SLOT(WebResourceRequestedEventArgs, get_ResourceContext, 7);
PELO_WV2_LENGTH(WebResourceRequestedEventArgs, 8);

struct WebResourceRequestVtbl {
    PELO_WV2_UNKNOWN(WebResourceRequest);
    HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_Uri)(WebResourceRequest*, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_Method)(WebResourceRequest*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_Method)(WebResourceRequest*, LPCWSTR value);
    // A request without a body has no stream to give, so a successful call can still leave a null
    // pointer in out. Test the pointer as well as the HRESULT.
    HRESULT(STDMETHODCALLTYPE* get_Content)(WebResourceRequest*, IStream** out);
    HRESULT(STDMETHODCALLTYPE* put_Content)(WebResourceRequest*, IStream* value);
    HRESULT(STDMETHODCALLTYPE* get_Headers)(WebResourceRequest*, HttpRequestHeaders** out);
};
PELO_WV2_SLOT(WebResourceRequest, get_Uri, 3);
PELO_WV2_SLOT(WebResourceRequest, get_Method, 5);
PELO_WV2_SLOT(WebResourceRequest, get_Content, 7);
PELO_WV2_SLOT(WebResourceRequest, get_Headers, 9);
PELO_WV2_LENGTH(WebResourceRequest, 10);

struct WebResourceResponseVtbl {
    PELO_WV2_UNKNOWN(WebResourceResponse);
    HRESULT(STDMETHODCALLTYPE* get_Content)(WebResourceResponse*, IStream** out);
    // The response holds the stream and it is read after the handler has returned, so the data
    // behind it must live as long as the stream does.
    HRESULT(STDMETHODCALLTYPE* put_Content)(WebResourceResponse*, IStream* value);
    HRESULT(STDMETHODCALLTYPE* get_Headers)(WebResourceResponse*, HttpResponseHeaders** out);
    HRESULT(STDMETHODCALLTYPE* get_StatusCode)(WebResourceResponse*, int* out);
    HRESULT(STDMETHODCALLTYPE* put_StatusCode)(WebResourceResponse*, int value);
    HRESULT(STDMETHODCALLTYPE* get_ReasonPhrase)(WebResourceResponse*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* put_ReasonPhrase)(WebResourceResponse*, LPCWSTR value);
};
PELO_WV2_SLOT(WebResourceResponse, get_Content, 3);
PELO_WV2_SLOT(WebResourceResponse, get_Headers, 5);
PELO_WV2_SLOT(WebResourceResponse, get_StatusCode, 6);
PELO_WV2_SLOT(WebResourceResponse, get_ReasonPhrase, 8);
PELO_WV2_LENGTH(WebResourceResponse, 10);

struct HttpRequestHeadersVtbl {
    PELO_WV2_UNKNOWN(HttpRequestHeaders);
    // Fails when the header is not present, so a failure here need not mean that something is
    // broken. Contains answers the question without allocating a string.
    HRESULT(STDMETHODCALLTYPE* GetHeader)(HttpRequestHeaders*, LPCWSTR name, LPWSTR* out);
    // One name can occur several times. This gives an iterator over the entries of that name only,
    // while GetIterator walks through all of them.
    HRESULT(STDMETHODCALLTYPE* GetHeaders)(HttpRequestHeaders*, LPCWSTR name, HttpHeadersIterator** out);
    HRESULT(STDMETHODCALLTYPE* Contains)(HttpRequestHeaders*, LPCWSTR name, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* SetHeader)(HttpRequestHeaders*, LPCWSTR name, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* RemoveHeader)(HttpRequestHeaders*, LPCWSTR name);
    HRESULT(STDMETHODCALLTYPE* GetIterator)(HttpRequestHeaders*, HttpHeadersIterator** out);
};
PELO_WV2_SLOT(HttpRequestHeaders, GetHeader, 3);
PELO_WV2_SLOT(HttpRequestHeaders, SetHeader, 6);
PELO_WV2_SLOT(HttpRequestHeaders, GetIterator, 8);
PELO_WV2_LENGTH(HttpRequestHeaders, 9);

struct HttpResponseHeadersVtbl {
    PELO_WV2_UNKNOWN(HttpResponseHeaders);
    // Response headers are not laid out like request headers: slot 3 is AppendHeader here and
    // GetHeader there, and GetIterator is slot 7 here and slot 8 there. A pointer to one kind must
    // never be cast to the other.
    HRESULT(STDMETHODCALLTYPE* AppendHeader)(HttpResponseHeaders*, LPCWSTR name, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* Contains)(HttpResponseHeaders*, LPCWSTR name, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* GetHeader)(HttpResponseHeaders*, LPCWSTR name, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* GetHeaders)(HttpResponseHeaders*, LPCWSTR name, HttpHeadersIterator** out);
    HRESULT(STDMETHODCALLTYPE* GetIterator)(HttpResponseHeaders*, HttpHeadersIterator** out);
};
PELO_WV2_SLOT(HttpResponseHeaders, AppendHeader, 3);
PELO_WV2_SLOT(HttpResponseHeaders, GetIterator, 7);
PELO_WV2_LENGTH(HttpResponseHeaders, 8);

struct HttpHeadersIteratorVtbl {
    PELO_WV2_UNKNOWN(HttpHeadersIterator);
    // Returns two strings, each allocated separately, and the caller frees both. In a loop, a
    // TaskString for each can be reused, since its put frees the previous value.
    HRESULT(STDMETHODCALLTYPE* GetCurrentHeader)(HttpHeadersIterator*, LPWSTR* name, LPWSTR* value);
    // Check this before the first read, because an empty collection has no current header. A walk
    // is: while there is a current header, read it, then call MoveNext.
    HRESULT(STDMETHODCALLTYPE* get_HasCurrentHeader)(HttpHeadersIterator*, BOOL* out);
    HRESULT(STDMETHODCALLTYPE* MoveNext)(HttpHeadersIterator*, BOOL* hasNext);
};
PELO_WV2_SLOT(HttpHeadersIterator, GetCurrentHeader, 3);
PELO_WV2_SLOT(HttpHeadersIterator, get_HasCurrentHeader, 4);
PELO_WV2_SLOT(HttpHeadersIterator, MoveNext, 5);
PELO_WV2_LENGTH(HttpHeadersIterator, 6);

struct DeferralVtbl {
    PELO_WV2_UNKNOWN(Deferral);
    // Ends the wait that GetDeferral began. It must also be called when producing the response
    // failed, or the request never finishes; releasing the deferral is a separate duty.
    HRESULT(STDMETHODCALLTYPE* Complete)(Deferral*);
};
PELO_WV2_SLOT(Deferral, Complete, 3);
PELO_WV2_LENGTH(Deferral, 4);

// ---- event arguments ---------------------------------------------------------------

struct WebMessageReceivedEventArgsVtbl {
    PELO_WV2_UNKNOWN(WebMessageReceivedEventArgs);
    // The address of the document that sent the message. A handler that acts on messages can
    // compare it with the pages it expects before it reads the text.
    HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedEventArgs*, LPWSTR* out);
    HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageReceivedEventArgs*, LPWSTR* out);
    // Succeeds only if the page posted a string. For an object or a number it returns an error,
    // and get_WebMessageAsJson is the call that covers every kind of message.
    HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(WebMessageReceivedEventArgs*, LPWSTR* out);
};
PELO_WV2_SLOT(WebMessageReceivedEventArgs, get_Source, 3);
PELO_WV2_SLOT(WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5);
PELO_WV2_LENGTH(WebMessageReceivedEventArgs, 6);

struct NewWindowRequestedEventArgsVtbl {
    PELO_WV2_UNKNOWN(NewWindowRequestedEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowRequestedEventArgs*, LPWSTR* out);
    Slot gap4_5[2];
    // The setter comes before the getter in this table, the reverse of the other arguments below.
    // Keep this order: swapped, a call meant to set the flag would hand a BOOL value to a function
    // that expects a pointer.
    HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedEventArgs*, BOOL value);
    HRESULT(STDMETHODCALLTYPE* get_Handled)(NewWindowRequestedEventArgs*, BOOL* out);
    Slot gap8_10[3];
};
PELO_WV2_SLOT(NewWindowRequestedEventArgs, get_Uri, 3);
PELO_WV2_SLOT(NewWindowRequestedEventArgs, put_Handled, 6);
PELO_WV2_SLOT(NewWindowRequestedEventArgs, get_Handled, 7);
PELO_WV2_LENGTH(NewWindowRequestedEventArgs, 11);

struct NavigationStartingEventArgsVtbl {
    PELO_WV2_UNKNOWN(NavigationStartingEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingEventArgs*, LPWSTR* out);
    Slot gap4_6[3];
    HRESULT(STDMETHODCALLTYPE* get_Cancel)(NavigationStartingEventArgs*, BOOL* out);
    // Works only while the handler is running, as the runtime reads the flag when Invoke returns.
    // TRUE stops the navigation before the page is replaced.
    HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingEventArgs*, BOOL value);
    Slot gap9[1];
};
PELO_WV2_SLOT(NavigationStartingEventArgs, get_Uri, 3);
PELO_WV2_SLOT(NavigationStartingEventArgs, get_Cancel, 7);
PELO_WV2_SLOT(NavigationStartingEventArgs, put_Cancel, 8);
PELO_WV2_LENGTH(NavigationStartingEventArgs, 10);

struct ContentLoadingEventArgsVtbl {
    PELO_WV2_UNKNOWN(ContentLoadingEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_IsErrorPage)(ContentLoadingEventArgs*, BOOL* out);
    // The same number appears in NavigationCompletedEventArgs for the same navigation. Comparing
    // the two tells a handler whether a completion belongs to the load it saw begin or to one that
    // has since been replaced.
    HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ContentLoadingEventArgs*, UINT64* out);
};
PELO_WV2_SLOT(ContentLoadingEventArgs, get_IsErrorPage, 3);
PELO_WV2_SLOT(ContentLoadingEventArgs, get_NavigationId, 4);
PELO_WV2_LENGTH(ContentLoadingEventArgs, 5);

struct NavigationCompletedEventArgsVtbl {
    PELO_WV2_UNKNOWN(NavigationCompletedEventArgs);
    // FALSE also covers navigations that were cancelled or overtaken by another, so it does not by
    // itself mean that the page could not be reached.
    HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(NavigationCompletedEventArgs*, BOOL* out);
    Slot gap4[1];  // get_WebErrorStatus
    HRESULT(STDMETHODCALLTYPE* get_NavigationId)(NavigationCompletedEventArgs*, UINT64* out);
};
PELO_WV2_SLOT(NavigationCompletedEventArgs, get_IsSuccess, 3);
PELO_WV2_SLOT(NavigationCompletedEventArgs, get_NavigationId, 5);
PELO_WV2_LENGTH(NavigationCompletedEventArgs, 6);

struct AcceleratorKeyPressedEventArgsVtbl {
    PELO_WV2_UNKNOWN(AcceleratorKeyPressedEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_KeyEventKind)(AcceleratorKeyPressedEventArgs*, KeyEventKind* out);
    HRESULT(STDMETHODCALLTYPE* get_VirtualKey)(AcceleratorKeyPressedEventArgs*, UINT* out);
    // Uses the bit layout of the lParam of WM_KEYDOWN. Bit 30 is set if the key was already down,
    // so (value & 0x40000000) != 0 marks a press produced by auto-repeat.
    HRESULT(STDMETHODCALLTYPE* get_KeyEventLParam)(AcceleratorKeyPressedEventArgs*, INT* out);
    Slot gap6[1];  // get_PhysicalKeyStatus
    HRESULT(STDMETHODCALLTYPE* get_Handled)(AcceleratorKeyPressedEventArgs*, BOOL* out);
    // TRUE keeps the key from the browser and the page. It has to be set during Invoke, so the
    // decision whether a key is a shortcut of the host cannot be put off.
    HRESULT(STDMETHODCALLTYPE* put_Handled)(AcceleratorKeyPressedEventArgs*, BOOL value);
};
PELO_WV2_SLOT(AcceleratorKeyPressedEventArgs, get_KeyEventKind, 3);
PELO_WV2_SLOT(AcceleratorKeyPressedEventArgs, get_VirtualKey, 4);
PELO_WV2_SLOT(AcceleratorKeyPressedEventArgs, get_KeyEventLParam, 5);
PELO_WV2_SLOT(AcceleratorKeyPressedEventArgs, get_Handled, 7);
PELO_WV2_SLOT(AcceleratorKeyPressedEventArgs, put_Handled, 8);
PELO_WV2_LENGTH(AcceleratorKeyPressedEventArgs, 9);

// The arguments of ProcessFailed. Args2 and Args3 (reason, exit code, the
// failed frames) are not asked for: the host decides on the kind alone.
struct ProcessFailedEventArgsVtbl {
    PELO_WV2_UNKNOWN(ProcessFailedEventArgs);
    // Declared as int instead of a named enum; the width is the same 4 bytes, so the call is the
    // same in binary terms. A value the host does not know must be expected, because newer
    // runtimes can add kinds.
    HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ProcessFailedEventArgs*, int* kind);
};
PELO_WV2_SLOT(ProcessFailedEventArgs, get_ProcessFailedKind, 3);
PELO_WV2_LENGTH(ProcessFailedEventArgs, 4);

// ---- handlers (implemented by the host) --------------------------------------------

#define PELO_WV2_HANDLER(Name, ...)                                  \
    struct Name##Vtbl {                                              \
        PELO_WV2_UNKNOWN(Name);                                      \
        HRESULT(STDMETHODCALLTYPE* Invoke)(Name*, __VA_ARGS__);      \
    };                                                               \
    PELO_WV2_SLOT(Name, Invoke, 3);                                  \
    PELO_WV2_LENGTH(Name, 4)

// The arguments pass through __VA_ARGS__, so one macro serves handlers with one or two of them.
// Check error before result, which is null on failure. The pointer is borrowed for the call, so a
// handler that keeps it must call AddRef first.
PELO_WV2_HANDLER(EnvironmentCompletedHandler, HRESULT error, Environment* result);
PELO_WV2_HANDLER(ControllerCompletedHandler, HRESULT error, Controller* result);
PELO_WV2_HANDLER(NavigationStartingHandler, WebView* sender, NavigationStartingEventArgs* args);
PELO_WV2_HANDLER(ContentLoadingHandler, WebView* sender, ContentLoadingEventArgs* args);
PELO_WV2_HANDLER(NavigationCompletedHandler, WebView* sender, NavigationCompletedEventArgs* args);
PELO_WV2_HANDLER(NewWindowRequestedHandler, WebView* sender, NewWindowRequestedEventArgs* args);
// Events without data of their own pass a plain IUnknown. The handler has to ask sender for the
// new state.
PELO_WV2_HANDLER(DocumentTitleChangedHandler, WebView* sender, IUnknown* args);
PELO_WV2_HANDLER(WebMessageReceivedHandler, WebView* sender, WebMessageReceivedEventArgs* args);
PELO_WV2_HANDLER(WebResourceRequestedHandler, WebView* sender, WebResourceRequestedEventArgs* args);
PELO_WV2_HANDLER(WindowCloseRequestedHandler, WebView* sender, IUnknown* args);
PELO_WV2_HANDLER(FullScreenChangedHandler, WebView* sender, IUnknown* args);
// One handler type serves both add_GotFocus and add_LostFocus, and neither argument says which
// event it was. The host needs a separate handler object, or a flag in it, for each.
PELO_WV2_HANDLER(FocusChangedHandler, Controller* sender, IUnknown* args);
PELO_WV2_HANDLER(AcceleratorKeyPressedHandler, Controller* sender, AcceleratorKeyPressedEventArgs* args);
PELO_WV2_HANDLER(ClearBrowsingDataCompletedHandler, HRESULT error);
// The string belongs to the runtime and is valid only during Invoke. Copy it to keep it, and do
// not put it in a TaskString, which would free memory it does not own.
PELO_WV2_HANDLER(AddScriptCompletedHandler, HRESULT error, LPCWSTR id);
PELO_WV2_HANDLER(ExecuteScriptCompletedHandler, HRESULT error, LPCWSTR resultJson);
PELO_WV2_HANDLER(ProcessFailedHandler, WebView* sender, ProcessFailedEventArgs* args);

#undef PELO_WV2_BOOL_SETTING
#undef PELO_WV2_HANDLER

// ---- interface identifiers ---------------------------------------------------------

inline constexpr GUID kIID_Environment{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// query cannot check that an identifier fits the type it is asked to return. Keep each constant
// next to the name of its interface, since a mismatch compiles and then calls through the wrong
// table.
inline constexpr GUID kIID_Environment2{0x41f3632b, 0x5ef4, 0x404f, {0xad, 0x82, 0x2d, 0x60, 0x6c, 0x5a, 0x9a, 0x21}};
inline constexpr GUID kIID_Environment10{0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}};
// For the interfaces that the host implements, an identifier is compared rather than sent: the
// object's QueryInterface matches the requested one against it to choose the pointer to return.
inline constexpr GUID kIID_EnvironmentOptions{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
inline constexpr GUID kIID_EnvironmentOptions6{0x57d29cc3, 0xc84f, 0x42a0, {0xb0, 0xe2, 0xef, 0xfb, 0xd5, 0xe1, 0x79, 0xde}};
inline constexpr GUID kIID_EnvironmentOptions8{0x7c7ecf51, 0xe918, 0x5caf, {0x85, 0x3c, 0xe9, 0xa2, 0xbc, 0xc2, 0x77, 0x75}};
inline constexpr GUID kIID_Controller{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID kIID_Controller2{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID kIID_Controller4{0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
inline constexpr GUID kIID_ControllerOptions{0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}};
inline constexpr GUID kIID_ControllerOptions3{0xb32b191a, 0x8998, 0x57ca, {0xb7, 0xcb, 0xe0, 0x46, 0x17, 0xe4, 0xce, 0x4a}};
inline constexpr GUID kIID_WebView{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID kIID_WebView_2{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
inline constexpr GUID kIID_WebView_13{0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
inline constexpr GUID kIID_WebView_22{0xdb75dfc7, 0xa857, 0x4632, {0xa3, 0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a}};
inline constexpr GUID kIID_Profile{0x79110ad3, 0xcd5d, 0x4373, {0x8b, 0xc3, 0xc6, 0x06, 0x58, 0xf1, 0x7a, 0x5f}};
inline constexpr GUID kIID_Profile2{0xfa740d4b, 0x5eae, 0x4344, {0xa8, 0xad, 0x74, 0xbe, 0x31, 0x92, 0x53, 0x97}};
inline constexpr GUID kIID_AcceleratorKeyPressedEventArgs{
    0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
inline constexpr GUID kIID_Settings{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr GUID kIID_Settings2{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
inline constexpr GUID kIID_Settings3{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr GUID kIID_Settings4{0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
inline constexpr GUID kIID_Settings5{0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
inline constexpr GUID kIID_Settings6{0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
inline constexpr GUID kIID_Settings9{0x0528a73b, 0xe92d, 0x49f4, {0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d}};
inline constexpr GUID kIID_WebResourceRequestedEventArgs{
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID kIID_WebResourceRequest{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr GUID kIID_WebResourceResponse{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
inline constexpr GUID kIID_HttpRequestHeaders{0xe86cac0e, 0x5523, 0x465c, {0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60}};
inline constexpr GUID kIID_HttpResponseHeaders{0x03c5ff5a, 0x9b45, 0x4a88, {0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c}};
inline constexpr GUID kIID_HttpHeadersIterator{0x0702fc30, 0xf43b, 0x47bb, {0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f}};
inline constexpr GUID kIID_Deferral{0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
inline constexpr GUID kIID_WebMessageReceivedEventArgs{
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr GUID kIID_NewWindowRequestedEventArgs{
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID kIID_NavigationStartingEventArgs{
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
// From here to the clear-data handler the constants identify handlers. Their QueryInterface should
// accept the one identifier of the handler and that of IUnknown, and answer E_NOINTERFACE with a
// null pointer to everything else.
inline constexpr GUID kIID_EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID kIID_ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID kIID_NavigationStartingHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIID_ContentLoadingHandler{0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
inline constexpr GUID kIID_NavigationCompletedHandler{
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr GUID kIID_NewWindowRequestedHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIID_DocumentTitleChangedHandler{
    0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
inline constexpr GUID kIID_WebMessageReceivedHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIID_WebResourceRequestedHandler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID kIID_WindowCloseRequestedHandler{
    0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};
inline constexpr GUID kIID_FullScreenChangedHandler{
    0xe45d98b1, 0xafef, 0x45be, {0x8b, 0xaf, 0x6c, 0x77, 0x28, 0x86, 0x7f, 0x73}};
inline constexpr GUID kIID_FocusChangedHandler{0x05ea24bd, 0x6452, 0x4926, {0x90, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d}};
inline constexpr GUID kIID_AddScriptCompletedHandler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID kIID_ExecuteScriptCompletedHandler{
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr GUID kIID_AcceleratorKeyPressedHandler{
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
inline constexpr GUID kIID_ClearBrowsingDataCompletedHandler{
    0xe9710a06, 0x1d1d, 0x49b2, {0x82, 0x34, 0x22, 0x6f, 0x35, 0x84, 0x6a, 0xe5}};
inline constexpr GUID kIID_ProcessFailedHandler{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr GUID kIID_ProcessFailedEventArgs{
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};

// ---- the runtime's entry points ----------------------------------------------------

// WebView2Loader.dll's documented exports.
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder,
                                                                EnvironmentOptions* options,
                                                                EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionStringFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, LPWSTR* versionInfo);

// The runtime's client DLL entry the loader calls: (check for a running
// instance = 1, runtime kind (0 installed, 1 fixed version), user data
// folder, options, completion handler).
using CreateEnvironmentInternalFn = HRESULT(STDAPICALLTYPE*)(BOOL checkRunningInstance, int runtimeKind,
                                                             PCWSTR userDataFolder, IUnknown* options,
                                                             EnvironmentCompletedHandler* handler);
using DllCanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// Our interface pointers are binary IUnknown pointers.
template <class T>
IUnknown* asUnknown(T* object) {
    // Works because each table starts with QueryInterface, AddRef and Release, and a C++ IUnknown
    // likewise has its table pointer first. No reference is added, so the result is valid only as
    // long as object is; a null pointer stays null.
    return reinterpret_cast<IUnknown*>(object);
}

// QueryInterface for a newer interface; nullptr when the object lacks it.
template <class To, class From>
To* query(From* object, const GUID& iid) {
    // Accepting null lets lookups be chained without a check between them: if an earlier query
    // found nothing, the next one returns null as well.
    if (!object) return nullptr;
    void* out = nullptr;
    // The error code is dropped, so a caller sees just null and takes it as a feature this runtime
    // does not offer. That is the expected outcome with an older runtime.
    if (FAILED(object->lpVtbl->QueryInterface(object, iid, &out))) return nullptr;
    // The returned pointer carries a reference that the caller owns; wrap it at once, as in
    // Ref<Settings3>(query<Settings3>(settings, kIID_Settings3)). The cast from void* checks
    // nothing, so To and iid must name the same interface.
    return static_cast<To*>(out);
}

// Holds one reference; releases it when it goes.
template <class T>
class Ref {
public:
    // An empty Ref holds null and releases nothing. T has to be one of the table-style interfaces
    // here, since the class goes through lpVtbl; the C++ IUnknown and IStream have no such member
    // and do not fit.
    Ref() = default;
    // Takes over a reference that already exists and adds none. With a borrowed pointer, such as
    // the arguments of Invoke, call AddRef first, or the destructor gives back a reference that
    // belongs to someone else. Being explicit, it cannot happen through a silent conversion.
    explicit Ref(T* adopted) : p_(adopted) {}
    // Both copies will release in their destructors, so the copy needs a reference of its own.
    Ref(const Ref& other) : p_(other.p_) {
        if (p_) p_->lpVtbl->AddRef(p_);
    }
    // The reference changes hands without touching the count. The source must be cleared, or its
    // destructor would release the same reference again.
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Taking the parameter by value makes this one operator serve copies and moves. Assigning a
    // Ref to itself works too: the count goes from 1 to 2 for the parameter and back to 1 when
    // that is destroyed.
    Ref& operator=(Ref other) noexcept {
        // The old pointer moves into the parameter and is released when that goes out of scope,
        // after this object already holds its new value.
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_) p_->lpVtbl->Release(p_);
    }
    // Gives a borrowed pointer for the object argument of a call. The Ref keeps ownership, so do
    // not release the result or adopt it into another Ref.
    T* get() const { return p_; }
    // There is no null check, so test the Ref first. A call has the form
    // ref->lpVtbl->Method(ref.get(), ...).
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held first.
    T** put() {
        *this = Ref();
        // The pointer is null at this point, so a call that fails without writing leaves the Ref
        // empty and not with its former object. Whatever the callee writes is adopted without
        // AddRef, as out parameters already carry a reference.
        return &p_;
    }

private:
    T* p_ = nullptr;
};

// A string the runtime allocated, freed with CoTaskMemFree.
class TaskString {
public:
    TaskString() = default;
    // Two copies would free the same memory twice. Declaring the copy operations also leaves the
    // class without move operations, so a TaskString stays where it was created and is passed by
    // reference.
    TaskString(const TaskString&) = delete;
    TaskString& operator=(const TaskString&) = delete;
    // CoTaskMemFree accepts null, so an unused TaskString needs no special case.
    ~TaskString() { CoTaskMemFree(p_); }
    LPWSTR* put() {
        CoTaskMemFree(p_);
        // Cleared before the address is given out: if the call then fails without writing, the
        // destructor would otherwise free the old string a second time.
        p_ = nullptr;
        return &p_;
    }
    // The null test is needed because building a wstring_view from a null pointer is undefined.
    // The view refers to this object's memory and must not be used after the next put or after the
    // TaskString is gone.
    std::wstring_view view() const { return p_ ? std::wstring_view(p_) : std::wstring_view(); }
    // Tells whether there is a string at all, not whether it has characters. If the runtime
    // returns an allocated string of length zero, this is false while view().empty() is true.
    bool empty() const { return !p_; }

private:
    LPWSTR p_ = nullptr;
};

}  // namespace pelo::host::win32::wv2
