// The path commands' rules on both path flavours. Input: one flavour byte,
// then paths separated by newlines. Lexical normalisation is idempotent, and
// a rooted path never climbs out of its root. (On Windows a name with a colon
// cannot exist; dropping a leading "." before "C:x" makes it a drive-relative
// path, so such names are left out of the idempotence check.)
#include <string>
#include <vector>

#include "commands/path_rules.hpp"
#include "fuzz_input.hpp"

using namespace pelo;
using commands::PathFlavor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const PathFlavor flavor = (data[0] & 1) ? PathFlavor::Windows : PathFlavor::Posix;
    std::string_view rest = fuzz::text(data + 1, size - 1);
    std::vector<std::string> paths;
    while (!rest.empty() && paths.size() < 8) paths.emplace_back(fuzz::takeUntil(rest, "\n"));
    if (paths.empty()) paths.emplace_back();

    for (const std::string& path : paths) {
        const std::string once = commands::normalizeLexically(path, flavor);
        const bool colonName = flavor == PathFlavor::Windows && path.find(':', 2) != std::string::npos;
        if (!colonName && commands::normalizeLexically(once, flavor) != once)
            fuzz::broken("normalising twice changes the path");
        if (commands::isAbsolutePath(path, flavor) && !once.empty() && !commands::isAbsolutePath(once, flavor))
            fuzz::broken("an absolute path normalises to a relative one");
        (void)commands::normalizePath(path, flavor);
        (void)commands::parentPath(path, flavor);
        (void)commands::baseName(path, paths.back(), flavor);
        (void)commands::extensionName(path, flavor);
        (void)commands::simplifyVerbatim(path);
    }
    (void)commands::pushPath(paths.front(), paths.back(), flavor);
    (void)commands::joinPaths(paths, flavor);
    (void)commands::resolvePaths(paths.front(), paths, flavor);
    return 0;
}
