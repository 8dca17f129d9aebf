/*
 * Finds a WebView2 runtime and starts environment creation, along one of two paths. When
 * WebView2Loader.dll lies beside the executable, version queries and creation go to its exports.
 * Otherwise the helpers here gather overrides from environment variables and policies, plus
 * install folders from the registry, webview2::chooseRuntime picks a runtime from them, and
 * startClient calls into that runtime's client DLL directly. On this second path the app's handler
 * is wrapped, so that a failed creation can be retried before the app hears of it. The choice of
 * path is made once per process, by the cached result of loaderBesideExecutable.
 */
#include "host/win32/webview2_loader.hpp"

#include <shobjidl.h>

#include <memory>
#include <vector>

#include "host/win32/webview2_com.hpp"

namespace pelo::host::win32 {

namespace {

// Returns the executable's folder without a trailing separator, or an empty string when the path
// can't be read.
std::wstring moduleFolder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller length proves that it
        // fitted. Otherwise the buffer doubles, 260 to 520 and so on, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring moduleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A failed call gives length 0, which leaves an empty name.
    path.resize(length);
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> environmentValue(std::string_view name) {
    const std::wstring wideName = wide(name);
    // With no buffer the call returns the size including the terminator, while the second call
    // returns the length without it: "abc" gives 4, then 3.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // Length 0 makes a variable that is set but empty count as absent. A length of size or more
    // means the value grew between the two calls.
    if (length == 0 || length >= size) return std::nullopt;
    value.resize(length);
    return narrow(value);
}

// A REG_SZ value; nullopt when absent. `view` selects the 32- or 64-bit view.
std::optional<std::string> registryString(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                          REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::string> out;
    DWORD bytes = 0;
    // The first call only asks for the size in bytes; values of 65536 bytes or more are treated as
    // absent.
    if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
        bytes > 0 && bytes < 65536) {
        // One character more than reported: 10 bytes give 5 + 1 = 6 characters, so the text stays
        // terminated within the buffer.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) == ERROR_SUCCESS) {
            // Cuts at the first terminator, which the reported size includes. A stored empty text
            // therefore comes back as an empty string, not as nullopt.
            value.resize(wcsnlen(value.c_str(), value.size()));
            out = narrow(value);
        }
    }
    // Reached whether or not the value was read, so the opened key is closed on both outcomes.
    RegCloseKey(key);
    return out;
}

HKEY hiveKey(webview2::PolicyHive hive) {
    return hive == webview2::PolicyHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::optional<std::string> appUserModelId() {
    using Fn = HRESULT(STDAPICALLTYPE*)(PWSTR*);
    // Looked up at run time, so a system without this export yields nullopt instead of failing to
    // start the program.
    auto get = systemFunction<Fn>(L"shell32.dll", "GetCurrentProcessExplicitAppUserModelID");
    if (!get) return std::nullopt;
    PWSTR id = nullptr;
    if (FAILED(get(&id)) || !id) return std::nullopt;
    std::string out = narrow(id);
    // The shell allocated the text for the caller, so it is freed here once narrow has made its
    // copy.
    CoTaskMemFree(id);
    return out;
}

// Reads the version text from the DLL's resources without loading the DLL as code. Only string
// table 040904B0 is consulted; a file without it gives nullopt.
std::optional<std::string> productVersionOf(const std::string& dllPath) {
    const std::wstring path = wide(dllPath);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&value),
                        &length) ||
        !value || length == 0)
        return std::nullopt;
    // The value points into data, so it must be copied before the vector goes away. The reported
    // length may include the terminator, which wcsnlen leaves out.
    return narrow(std::wstring_view(value, wcsnlen(value, length)));
}

webview2::RuntimeSources runtimeSources() {
    webview2::RuntimeSources sources;
    // Asks for the 32-bit registry view whatever the bitness of this process, so 32- and 64-bit
    // builds look in the same place.
    sources.installFolder = [](webview2::PolicyHive hive, std::string_view guid) {
        return registryString(hiveKey(hive), L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + wide(guid),
                              L"EBWebView", KEY_WOW64_32KEY);
    };
    sources.fileExists = [](const std::string& path) {
        const DWORD attributes = GetFileAttributesW(wide(path).c_str());
        // A folder with the given name doesn't count as an existing file.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    sources.productVersion = productVersionOf;
    sources.exeFolder = narrow(moduleFolder());
    return sources;
}

// WebView2Loader.dll beside the executable, when there is one.
HMODULE loaderBesideExecutable() {
    // Initialised once, even with several threads calling. A null result is cached too, so a DLL
    // placed there later isn't noticed until the next start, and the module stays loaded for the
    // life of the process.
    static HMODULE module = [] {
        const std::wstring path = moduleFolder() + L"\\WebView2Loader.dll";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return HMODULE{};
        // The altered search path makes the DLL's own dependencies resolve from its folder first.
        return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }();
    return module;
}

// Gives null both for a null module and for a missing export, so callers can go from module to
// function with one test. The cast goes through a plain function pointer type to reach F.
template <class F>
F exportOf(HMODULE module, const char* name) {
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

// Reads the sources afresh on each call; nothing is cached here. Policies use the process's
// default registry view, unlike the install folders.
webview2::Overrides webview2Overrides() {
    webview2::OverrideSources sources;
    sources.env = environmentValue;
    sources.policy = [](webview2::PolicyHive hive, std::string_view policy, std::string_view valueName) {
        return registryString(hiveKey(hive), L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + wide(policy),
                              wide(valueName), 0);
    };
    sources.appUserModelId = appUserModelId();
    sources.exeName = narrow(moduleFileName());
    return webview2::readOverrides(sources);
}

std::expected<std::wstring, HRESULT> availableWebView2Version() {
    if (auto get = exportOf<wv2::GetAvailableBrowserVersionStringFn>(
            loaderBesideExecutable(), "GetAvailableCoreWebView2BrowserVersionString")) {
        LPWSTR version = nullptr;
        const HRESULT result = get(nullptr, &version);
        std::wstring out = version ? std::wstring(version) : std::wstring();
        // Freed before the result is tested, so the failure return doesn't leak; CoTaskMemFree
        // accepts null.
        CoTaskMemFree(version);
        if (FAILED(result)) return std::unexpected(result);
        // Success without a version text is reported as file not found, so callers never receive
        // an empty version from the loader.
        if (out.empty()) return std::unexpected(static_cast<HRESULT>(webview2::kErrorFileNotFound));
        return out;
    }
    // Reached only when the loader or its export is missing; an error from the loader is returned
    // above without trying this path.
    const auto choice = webview2::chooseRuntime(webview2Overrides(), std::nullopt, runtimeSources());
    if (!choice) return std::unexpected(static_cast<HRESULT>(choice.error()));
    return wide(choice->version);
}

std::wstring webview2AppDataFolder(const std::string& configured) {
    return wide(webview2::besideExecutable(configured, narrow(moduleFolder())));
}

namespace {

// Loads the runtime's client DLL and starts one environment creation; the
// DLL is let go again once it has no objects alive.
HRESULT startClient(const webview2::RuntimeChoice& choice, const std::wstring& userDataFolder,
                    wv2::EnvironmentOptions* options, wv2::EnvironmentCompletedHandler* handler) {
    HMODULE client = LoadLibraryExW(wide(choice.clientDll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Must be read before another system call can replace the thread's last error.
    if (!client) return HRESULT_FROM_WIN32(GetLastError());
    auto create = exportOf<wv2::CreateEnvironmentInternalFn>(client, "CreateWebViewEnvironmentWithOptionsInternal");
    if (!create) {
        FreeLibrary(client);
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    const HRESULT result = create(TRUE, static_cast<int>(choice.kind),
                                  userDataFolder.empty() ? nullptr : userDataFolder.c_str(), wv2::asUnknown(options),
                                  handler);
    // Creation may still be pending after create returns. The DLL is released only if it reports
    // S_OK, meaning nothing of it is in use; without this export it stays loaded.
    auto canUnload = exportOf<wv2::DllCanUnloadNowFn>(client, "DllCanUnloadNow");
    if (canUnload && canUnload() == S_OK) FreeLibrary(client);
    return result;
}

// What the retrying handler keeps between attempts.
struct RetryingCreation {
    webview2::RuntimeChoice choice;
    std::wstring userDataFolder;
    wv2::Ref<wv2::EnvironmentOptions> options;
    wv2::Ref<wv2::EnvironmentCompletedHandler> app;
    // Not counted on purpose: the wrapper's function owns this state, so a counted reference back
    // would form a cycle and neither would be freed.
    wv2::EnvironmentCompletedHandler* self = nullptr;  // the runtime holds it while it runs
    webview2::CreationRetry retry{nullptr};
};

}  // namespace

HRESULT createWebView2Environment(const std::wstring& userDataFolder, wv2::EnvironmentOptions* options,
                                  wv2::EnvironmentCompletedHandler* handler) {
    if (auto create = exportOf<wv2::CreateEnvironmentWithOptionsFn>(loaderBesideExecutable(),
                                                                     "CreateCoreWebView2EnvironmentWithOptions")) {
        // The loader gets the app's handler directly, so the retry below doesn't apply on this
        // path. An empty folder is passed as null.
        return create(nullptr, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), options, handler);
    }
    const webview2::Overrides overrides = webview2Overrides();
    const webview2::RuntimeSources sources = runtimeSources();
    auto choice = webview2::chooseRuntime(overrides, std::nullopt, sources);
    if (!choice) return static_cast<HRESULT>(choice.error());
    if (!handler) return E_POINTER;

    // The app's handler hears of the creation only after the one retry a
    // failed creation gets.
    auto state = std::make_shared<RetryingCreation>();
    state->choice = std::move(*choice);
    state->userDataFolder = wide(webview2::userDataFolderFor(overrides, narrow(userDataFolder), sources.exeFolder));
    // Ref takes over a reference without adding one, so the caller's pointer is counted first.
    // Without this, destroying the state would release a reference the caller still owns.
    if (options) options->lpVtbl->AddRef(options);
    state->options = wv2::Ref<wv2::EnvironmentOptions>(options);
    handler->lpVtbl->AddRef(handler);
    state->app = wv2::Ref<wv2::EnvironmentCompletedHandler>(handler);
    std::weak_ptr<RetryingCreation> weak = state;
    // The retry is stored inside the state, so capturing the shared pointer here would make the
    // state keep itself alive. The weak pointer avoids that.
    state->retry = webview2::CreationRetry([weak]() -> std::int32_t {
        auto held = weak.lock();
        if (!held) return E_UNEXPECTED;
        return startClient(held->choice, held->userDataFolder, held->options.get(), held->self);
    });
    // The wrapper's function holds the state, so options, app handler and retry live as long as
    // the runtime keeps the wrapper, even after this method has returned.
    auto wrapper = wv2::handler<wv2::EnvironmentCompletedHandler, HRESULT, wv2::Environment*>(
        wv2::kIID_EnvironmentCompletedHandler, [state](HRESULT error, wv2::Environment* environment) -> HRESULT {
            const auto passOn = state->retry.completed(error);
            // No value means the outcome isn't final, so the app isn't told yet; a later
            // completion arrives at this same wrapper.
            if (!passOn) return S_OK;
            wv2::EnvironmentCompletedHandler* app = state->app.get();
            // The environment is passed only with a success code; on failure the app gets null.
            return app->lpVtbl->Invoke(app, static_cast<HRESULT>(*passOn), SUCCEEDED(*passOn) ? environment : nullptr);
        });
    // Must be set before start(), because the attempt passes this pointer to the client DLL.
    state->self = wrapper.get();
    // Returns what starting the creation gave; the outcome of the creation itself arrives through
    // the handler.
    return state->retry.start();
}

// With the loader present the arguments go back unchanged, matching createWebView2Environment,
// which doesn't read overrides on that path either. Otherwise the override's arguments are
// combined with those from the settings.
std::string webview2ArgumentsWithOverride(const std::string& fromSettings) {
    if (loaderBesideExecutable()) return fromSettings;
    return webview2::combineArguments(fromSettings, webview2Overrides().additionalArguments);
}

std::string webview2Failure(HRESULT result) {
    return webview2::runtimeFailure(systemErrorText(static_cast<DWORD>(result)));
}

}  // namespace pelo::host::win32
