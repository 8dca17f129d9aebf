// The process facts of this platform (host/seam/process.hpp), on the real process.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "commands/path_rules.hpp"
#include "host/seam/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace pelo::host::process {
namespace {

// Follows windowsPaths() rather than the build macro, so the path checks below use the rules the
// platform claims for itself. The macro branches in the next test then hold that claim to the
// system the test was built for.
commands::PathFlavor flavor() { return windowsPaths() ? commands::PathFlavor::Windows : commands::PathFlavor::Posix; }

TEST(Process, ExecutablePathIsThisProgramsAbsolutePath) {
    auto path = executablePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(commands::isAbsolutePath(*path, flavor())) << *path;
    auto name = commands::baseName(*path, std::nullopt, flavor());
    ASSERT_TRUE(name.has_value()) << *path;
#ifdef _WIN32
    EXPECT_TRUE(windowsPaths());
    EXPECT_EQ(*name, "unit_app.exe");
#else
    EXPECT_FALSE(windowsPaths());
    EXPECT_EQ(*name, "unit_app");
#endif
    ASSERT_FALSE(arguments().empty());
    // Only a part of argument zero is compared, because the caller that starts a program chooses
    // its form: a bare name, a relative path or a full one.
    EXPECT_NE(arguments().front().find("unit_app"), std::string::npos) << arguments().front();
}

TEST(Process, RandomBytesFillTheBufferFreshEachTime) {
    std::array<std::uint8_t, 32> a{}, b{};
    ASSERT_TRUE(randomBytes(a));
    ASSERT_TRUE(randomBytes(b));
    EXPECT_NE(a, b);
    std::vector<std::uint8_t> large(1 << 20, 0);
    ASSERT_TRUE(randomBytes(large));
    std::set<std::uint8_t> seen(large.begin(), large.end());
    // Each value is expected about 4096 times in 1048576 bytes, so a missing one points to a
    // broken source and not to chance. A buffer left at its zeros would give a set of size 1.
    EXPECT_EQ(seen.size(), 256u);  // a megabyte of random bytes holds every value
    EXPECT_TRUE(randomBytes(std::span<std::uint8_t>()));
}

#if defined(__GNUC__)
// Memory from alloca lives until its function returns. Kept out of line, the frame belongs to this
// call alone and not to the lambda that makes it.
__attribute__((noinline))
#endif
std::uint64_t useStack(std::size_t bytes) {
    // A frame of `bytes`, touched from end to end.
    volatile std::uint8_t* frame = static_cast<volatile std::uint8_t*>(__builtin_alloca(bytes));
    std::uint64_t sum = 0;
    // One write for each 4096 bytes touches every 4 KiB page, and volatile keeps the compiler from
    // dropping the accesses. For 12 MiB that is 3072 pages, numbered 0 to 255 twelve times over,
    // so the sum is 12 * 32640 = 391680.
    for (std::size_t i = 0; i < bytes; i += 4096) frame[i] = static_cast<std::uint8_t>(i >> 12);
    for (std::size_t i = 0; i < bytes; i += 4096) sum += frame[i];
    return sum;
}

std::string currentThreadName() {
#ifdef _WIN32
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because older Windows systems lack the function and a direct import
    // would keep the program from starting there. The text returned when it is missing is what the
    // thread test looks for to skip its name check.
    auto get = reinterpret_cast<GetThreadDescriptionFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get == nullptr) return "(no thread descriptions on this system)";
    PWSTR text = nullptr;
    if (FAILED(get(GetCurrentThread(), &text)) || text == nullptr) return "";
    std::string out;
    for (PWSTR p = text; *p; ++p) out += static_cast<char>(*p < 0x80 ? *p : '?');
    // GetThreadDescription allocates the text and leaves it to the caller to free with LocalFree.
    LocalFree(text);
    return out;
#else
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
#endif
}

TEST(Process, RunOnThreadGivesTheStackAndTheNameAndWaits) {
    const auto caller = std::this_thread::get_id();
    // The thread writes these three and the test reads them without a lock, which is sound only
    // because runOnThread returns after the work has ended.
    std::thread::id ran;
    std::uint64_t sum = 0;
    std::string name;
    // 12 MiB used on a 16 MiB stack: more than any default thread stack.
    auto ok = runOnThread("generated mirel context creation", 16u << 20, [&] {
        ran = std::this_thread::get_id();
        sum = useStack(12u << 20);
        name = currentThreadName();
    });
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_NE(ran, caller);
    EXPECT_GT(sum, 0u);
#ifdef _WIN32
    if (name != "(no thread descriptions on this system)") {
        EXPECT_EQ(name, "generated mirel context creation");
    }
#else
    EXPECT_EQ(name, "generated mirel");  // Linux keeps 15 characters
#endif
}

TEST(Process, RunOnThreadPassesAnEscapingExceptionToTheCaller) {
    // An exception that leaves a plain std::thread function ends the process through
    // std::terminate, so it has to be caught on the thread and thrown again in the caller.
    EXPECT_THROW((void)runOnThread("thrower", 1u << 20, [] { throw std::runtime_error("from the thread"); }),
                 std::runtime_error);
}

TEST(Process, EnvironmentVariablesRoundTripInUtf8) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"PELO_PROCESS_TEST_PLAIN", "C:\\Apps\\Shell\\runtime"},
        {"PELO_PROCESS_TEST_UTF8", "Grüße \xE2\x98\x83 \xF0\x9F\x98\x80"},
        {"PELO_PROCESS_TEST_EMPTY", ""},
    };
    for (const auto& c : cases) {
        // The names must be unset on entry; otherwise the read after the set could be satisfied by
        // an inherited value.
        EXPECT_EQ(environmentVariable(c.name), std::nullopt) << c.name;
        setEnvironmentVariable(c.name, c.value);
        EXPECT_EQ(environmentVariable(c.name), std::optional<std::string>(c.value)) << c.name;
    }
    EXPECT_EQ(environmentVariable("PELO_PROCESS_TEST_NEVER_SET"), std::nullopt);
}

}  // namespace
}  // namespace pelo::host::process
