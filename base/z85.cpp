#include "base/z85.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace pelo {

namespace {
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

Result<std::string> z85Encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) return fail("z85: input length must be a multiple of 4");
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char group[5];
        for (int d = 4; d >= 0; --d) {
            group[d] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<void> secureRandom(std::span<std::uint8_t> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("getrandom failed: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(n);
    }
    return {};
}

Result<std::string> makeInvokeKey() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto ok = secureRandom(bytes); !ok) return std::unexpected(ok.error());
    return z85Encode(bytes);
}

}  // namespace pelo
