#pragma once
// Facts about the running process that differ by platform. One small file per
// platform implements them (host/posix/process.cpp, host/win32/process.cpp), so
// that app/ and the core make no platform call of their own. All text is UTF-8.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace pelo::host::process {

// The full path of the running executable; nullopt when it cannot be found.
std::optional<std::string> executablePath();

// The process's arguments as the operating system reports its command line
// (argv[0] first).
std::vector<std::string> arguments();

// Fills `out` from the operating system's cryptographic random source.
Result<void> randomBytes(std::span<std::uint8_t> out);

// Runs `body` on a new thread with the given name and stack size and waits for
// it to end. Fails with the system's error text when the thread cannot start;
// an exception that escapes `body` is thrown again on the calling thread.
Result<void> runOnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body);

// Environment variables of this process.
std::optional<std::string> environmentVariable(std::string_view name);
void setEnvironmentVariable(std::string_view name, std::string_view value);

// Writes `text` on the standard error stream exactly as given (no line-ending
// translation) and flushes it.
void writeStandardError(std::string_view text);

// Whether paths of this platform use the Windows rules ("\\", drive letters).
bool windowsPaths();

}  // namespace pelo::host::process
