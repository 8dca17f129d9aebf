/*
 * Gathers the user's standard folders from the shell, along with the executable's folder and the
 * temporary one, as UTF-8 paths. Each helper reports its own failure as nullopt, so one folder
 * that cannot be found leaves the other fields intact.
 */
#include "host/win32/win32_folders.hpp"

#include "host/win32/win32_api.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include "host/seam/process.hpp"

namespace pelo::host::win32 {

namespace {

std::optional<std::string> known(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::string> out;
    if (SUCCEEDED(result) && path && *path) out = narrow(path);
    // The path must be freed even when the call failed; a null pointer is accepted.
    CoTaskMemFree(path);
    return out;
}

std::optional<std::string> temporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // If the buffer is too small, the result is the size needed, not a length.
    if (length == 0 || length > MAX_PATH) return std::nullopt;
    std::wstring path(buffer, length);
    // Without its closing separator, unless it is a drive's root ("C:\").
    if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return narrow(path);
}

std::optional<std::string> executableFolder() {
    auto exe = process::executablePath();
    if (!exe) return std::nullopt;
    const std::size_t cut = exe->find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return std::nullopt;
    std::string folder = exe->substr(0, cut);
    // For "C:\app.exe" the cut leaves "C:", which means the current folder on that drive; the
    // added separator makes it the root.
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    return folder;
}

}  // namespace

StandardFolders knownFolders() {
    StandardFolders f;
    f.audio = known(FOLDERID_Music);
    f.cache = known(FOLDERID_LocalAppData);
    f.config = known(FOLDERID_RoamingAppData);
    // Configuration and data share the roaming folder, cache and local data the local one.
    f.data = f.config;
    f.localData = f.cache;
    f.document = known(FOLDERID_Documents);
    f.download = known(FOLDERID_Downloads);
    f.picture = known(FOLDERID_Pictures);
    f.publicShare = known(FOLDERID_Public);
    f.video = known(FOLDERID_Videos);
    f.resource = executableFolder();
    f.temp = temporaryFolder();
    f.desktop = known(FOLDERID_Desktop);
    f.home = known(FOLDERID_Profile);
    f.templates = known(FOLDERID_Templates);
    return f;
}

}  // namespace pelo::host::win32
