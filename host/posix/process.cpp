// Process facts on Linux: /proc for the executable and the command line,
// getrandom for random bytes, a pthread for the named thread with its own
// stack size.
#include "host/seam/process.hpp"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

namespace pelo::host::process {

// Asks for the link target with a growing buffer, because readlink cuts a long path short without
// reporting it.
std::optional<std::string> executablePath() {
    std::string buffer(4096, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return std::nullopt;
        // Only a result shorter than the buffer is known to be complete. Exactly 4096 bytes may be
        // a truncated path, so the next try uses 8192. readlink adds no terminator, hence the
        // resize to n.
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut short: try a larger buffer
    }
}

std::vector<std::string> arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t start = 0;
    // Each argument ends with a NUL, so "a\0\0b\0" yields "a", an empty string and "b". An
    // unreadable file yields an empty list.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Result<void> randomBytes(std::span<std::uint8_t> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may deliver fewer bytes than asked for, so each pass requests just the rest.
        ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            // A signal interrupted the call before it delivered anything; the same request is
            // repeated.
            if (errno == EINTR) continue;
            return fail(std::string("getrandom failed: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(n);
    }
    return {};
}

namespace {

// Shared between runOnThread and its thread. It lives on the caller's stack and borrows the body,
// which holds because the caller joins before returning.
struct ThreadJob {
    std::string name;
    const std::function<void()>* body;
    std::exception_ptr failure;
};

void* threadMain(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // Linux keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
    // An exception leaving a thread's start function would end the process, so it is stored for
    // the caller.
    try {
        (*job->body)();
    } catch (...) {
        job->failure = std::current_exception();  // rethrown on the waiting thread
    }
    return nullptr;
}

}  // namespace

Result<void> runOnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body) {
    ThreadJob job{std::string(name), &body, nullptr};
    pthread_attr_t attr;
    // The pthread calls return their error code instead of setting errno, so rc carries the first
    // failure through the steps below.
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        rc = pthread_attr_setstacksize(&attr, stackBytes);
        pthread_t thread{};
        if (rc == 0) rc = pthread_create(&thread, &attr, threadMain, &job);
        // The attributes are needed only for creation; destroying them does not affect the running
        // thread.
        pthread_attr_destroy(&attr);
        if (rc == 0) pthread_join(thread, nullptr);
    }
    if (rc != 0) return fail(std::strerror(rc));
    // The join has finished, so failure can be read without a lock.
    if (job.failure) std::rethrow_exception(job.failure);
    return {};
}

std::optional<std::string> environmentVariable(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not guarantee. A variable set to
    // nothing returns an empty string, not nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void setEnvironmentVariable(std::string_view name, std::string_view value) {
    setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void writeStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool windowsPaths() { return false; }

}  // namespace pelo::host::process
