// Process facts on Windows: the module file name, the command line split as
// the shell splits it, ProcessPrng (BCryptGenRandom where Windows lacks it), a
// thread with a reserved stack and a description, and the environment, in
// UTF-16 towards Windows and UTF-8 towards the core.
#include "host/seam/process.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <process.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/utf16.hpp"

namespace pelo::host::process {

namespace {

std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view utf16) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

// The system's text for an error code, without its trailing line break.
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n && text ? narrow(std::wstring_view(text, n)) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    if (out.empty()) out = "system error " + std::to_string(code);
    return out + " (os error " + std::to_string(code) + ")";
}

// A function of a system DLL that older Windows versions (or Wine) may not
// have; nullptr when it is missing.
template <class Fn>
Fn systemFunction(const wchar_t* dll, const char* name, bool load) {
    HMODULE module = load ? LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) : GetModuleHandleW(dll);
    if (module == nullptr) return nullptr;
    // Through void(*)() so that the compiler accepts the change of type.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

std::optional<std::string> executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        if (buffer.size() >= 65536) return std::nullopt;
        buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
    }
}

std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (list == nullptr) return out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(list[i]));
    LocalFree(list);
    return out;
}

Result<void> randomBytes(std::span<std::uint8_t> out) {
    using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);
    static const ProcessPrngFn processPrng =
        systemFunction<ProcessPrngFn>(L"bcryptprimitives.dll", "ProcessPrng", true);
    if (out.empty()) return {};
    if (processPrng != nullptr) {
        // Documented never to fail.
        processPrng(out.data(), out.size());
        return {};
    }
    size_t filled = 0;
    while (filled < out.size()) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(out.size() - filled, 0x10000000));
        NTSTATUS status = BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) return fail("BCryptGenRandom failed: " + systemMessage(static_cast<DWORD>(status)));
        filled += chunk;
    }
    return {};
}

namespace {

struct ThreadJob {
    std::wstring name;
    const std::function<void()>* body;
    std::exception_ptr failure;
};

unsigned __stdcall threadMain(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // Windows 10 1607 and later; without it the thread stays unnamed.
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const SetThreadDescriptionFn describe =
        systemFunction<SetThreadDescriptionFn>(L"kernel32.dll", "SetThreadDescription", false);
    if (describe != nullptr) describe(GetCurrentThread(), job->name.c_str());
    try {
        (*job->body)();
    } catch (...) {
        job->failure = std::current_exception();  // rethrown on the waiting thread
    }
    return 0;
}

}  // namespace

Result<void> runOnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body) {
    ThreadJob job{wide(name), &body, nullptr};
    if (stackBytes > 0xFFFFFFFFu) return fail("stack size too large");
    SetLastError(0);
    // The size is the stack's reservation, as a thread's own stack size is
    // everywhere else; pages are committed as the stack grows.
    const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), threadMain, &job,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        const DWORD code = GetLastError();
        return fail(code != 0 ? systemMessage(code) : std::string(std::strerror(errno)));
    }
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    if (job.failure) std::rethrow_exception(job.failure);
    return {};
}

std::optional<std::string> environmentVariable(std::string_view name) {
    const std::wstring key = wide(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
        SetLastError(0);
        DWORD n = GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        buffer.resize(n);  // n is the size needed, terminating NUL included
    }
}

void setEnvironmentVariable(std::string_view name, std::string_view value) {
    const std::wstring key = wide(name), text = wide(value);
    // The C runtime keeps its own copy of the environment: update both it and
    // the process's, which is what other DLLs (the web-view loader) read.
    _wputenv_s(key.c_str(), text.c_str());
    SetEnvironmentVariableW(key.c_str(), text.c_str());
}

void writeStandardError(std::string_view text) {
    // The bytes as they are: no line-feed translation of a text-mode stream.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 0x10000000));
        if (!WriteFile(err, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

bool windowsPaths() { return true; }

}  // namespace pelo::host::process
