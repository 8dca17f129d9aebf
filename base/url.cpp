// The WHATWG basic URL parser: a state machine over the bytes of the input,
// with the host parsers (domain, IPv4, IPv6, opaque) and the serialisers.
#include "base/url.hpp"

#include <array>
#include <cstddef>
#include <vector>

#include "base/percent.hpp"
#include "base/unicode.hpp"

namespace pelo {

namespace {

// ---------------------------------------------------------------------------
// Character classes

bool isAsciiAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
bool isAsciiHexDigit(int c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isAsciiAlnum(int c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
int hexDigitValue(int c) {
    if (isAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isForbiddenHostCodePoint(unsigned char c) {
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool isForbiddenDomainCodePoint(unsigned char c) {
    return isForbiddenHostCodePoint(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

bool isWindowsDriveLetter(std::string_view s) {
    return s.size() == 2 && isAsciiAlpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}
bool isNormalizedWindowsDriveLetter(std::string_view s) {
    return isWindowsDriveLetter(s) && s[1] == ':';
}
bool startsWithWindowsDriveLetter(std::string_view s) {
    if (s.size() < 2 || !isWindowsDriveLetter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool isSingleDot(std::string_view s) { return s == "." || equalsIgnoreCase(s, "%2e"); }
bool isDoubleDot(std::string_view s) {
    return s == ".." || equalsIgnoreCase(s, ".%2e") || equalsIgnoreCase(s, "%2e.") ||
           equalsIgnoreCase(s, "%2e%2e");
}

// ---------------------------------------------------------------------------
// Hosts

// An IPv4 number part. Values are kept saturated just above 2^32 so that no
// input overflows; anything that large fails later anyway.
struct Ipv4Number {
    std::uint64_t value = 0;
    bool ok = false;
};

Ipv4Number parseIpv4Number(std::string_view input) {
    if (input.empty()) return {};
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    if (input.empty()) return {0, true};
    constexpr std::uint64_t kCap = (std::uint64_t{1} << 33);
    std::uint64_t value = 0;
    for (char ch : input) {
        int c = static_cast<unsigned char>(ch);
        int digit;
        if (radix == 10 && isAsciiDigit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        else if (radix == 16 && isAsciiHexDigit(c)) digit = hexDigitValue(c);
        else return {};
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > kCap) value = kCap;
    }
    return {value, true};
}

std::vector<std::string_view> splitOnDot(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

bool endsInANumber(std::string_view input) {
    auto parts = splitOnDot(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool allDigits = true;
        for (char c : last)
            if (!isAsciiDigit(static_cast<unsigned char>(c))) allDigits = false;
        if (allDigits) return true;
    }
    return parseIpv4Number(last).ok;
}

Result<std::uint32_t> parseIpv4(std::string_view input) {
    auto parts = splitOnDot(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("IPv4 address with more than four parts");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parseIpv4Number(part);
        if (!n.ok) return fail("IPv4 address part is not a number");
        numbers.push_back(n.value);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail("IPv4 address part out of range");
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("IPv4 address out of range");
    std::uint64_t ipv4 = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serializeIpv4(std::uint32_t address) {
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i) out += '.';
    }
    return out;
}

Result<std::array<std::uint16_t, 8>> parseIpv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    int pieceIndex = 0;
    int compress = -1;
    size_t p = 0;
    const size_t n = input.size();
    auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
    const auto bad = [] { return fail("invalid IPv6 address"); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return bad();
        p += 2;
        ++pieceIndex;
        compress = pieceIndex;
    }
    while (at(p) != -1) {
        if (pieceIndex == 8) return bad();
        if (at(p) == ':') {
            if (compress != -1) return bad();
            ++p;
            ++pieceIndex;
            compress = pieceIndex;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && isAsciiHexDigit(at(p))) {
            value = value * 0x10 + static_cast<unsigned>(hexDigitValue(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return bad();
            p -= length;
            if (pieceIndex > 6) return bad();
            int numbersSeen = 0;
            while (at(p) != -1) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4) ++p;
                    else return bad();
                }
                if (!isAsciiDigit(at(p))) return bad();
                while (isAsciiDigit(at(p))) {
                    int number = at(p) - '0';
                    if (ipv4Piece == -1) ipv4Piece = number;
                    else if (ipv4Piece == 0) return bad();
                    else ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255) return bad();
                    ++p;
                }
                address[pieceIndex] =
                    static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return bad();
            break;
        } else if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return bad();
        } else if (at(p) != -1) {
            return bad();
        }
        address[pieceIndex] = static_cast<std::uint16_t>(value);
        ++pieceIndex;
    }
    if (compress != -1) {
        int swaps = pieceIndex - compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[pieceIndex], address[compress + swaps - 1]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return bad();
    }
    return address;
}

std::string serializeIpv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1;
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > bestLength) {
            bestLength = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::uint16_t v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int d = (v >> shift) & 0xF;
            if (d || started || shift == 0) {
                out += kHex[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}


}  // namespace

bool internationalDomainNamesSupported() { return true; }

Result<std::string> domainToAscii(std::string_view domain) {
    bool ascii = true;
    for (char c : domain)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // An ASCII domain is only lower-cased: its labels, "xn--" ones included,
    // are taken as they are.
    std::string result;
    if (ascii) {
        result.reserve(domain.size());
        for (char c : domain) result += toLowerAscii(c);
    } else {
        auto mapped = unicode::domainToAscii(domain);
        if (!mapped) return std::unexpected(mapped.error());
        result = std::move(*mapped);
    }
    if (result.empty()) return fail("empty host");
    for (char c : result)
        if (isForbiddenDomainCodePoint(static_cast<unsigned char>(c)))
            return fail("forbidden code point in host");
    return result;
}

Result<ParsedHost> parseHost(std::string_view input, bool special) {
    if (!input.empty() && input[0] == '[') {
        if (input.size() < 2 || input.back() != ']') return fail("unclosed IPv6 address");
        auto address = parseIpv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        return ParsedHost{HostKind::Ipv6, serializeIpv6(*address)};
    }
    if (!special) {
        for (char c : input)
            if (isForbiddenHostCodePoint(static_cast<unsigned char>(c)))
                return fail("forbidden code point in host");
        if (input.empty()) return ParsedHost{HostKind::Empty, ""};
        return ParsedHost{HostKind::Opaque, percentEncode(input, PercentEncodeSet::C0Control)};
    }
    if (input.empty()) return fail("empty host");
    std::string domain = utf8Lossy(percentDecode(input));
    auto ascii = domainToAscii(domain);
    if (!ascii) return std::unexpected(ascii.error());
    if (endsInANumber(*ascii)) {
        auto v4 = parseIpv4(*ascii);
        if (!v4) return std::unexpected(v4.error());
        return ParsedHost{HostKind::Ipv4, serializeIpv4(*v4)};
    }
    return ParsedHost{HostKind::Domain, std::move(*ascii)};
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool isSpecialScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

namespace {

// ---------------------------------------------------------------------------
// The parser's working record: like Url, with the path as a list of segments.

struct Record {
    std::string scheme;
    std::string username;
    std::string password;
    HostKind hostKind = HostKind::None;
    std::string host;
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;
    bool opaque = false;
    std::string opaquePath;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const { return isSpecialScheme(scheme); }
    bool hasHost() const { return hostKind != HostKind::None; }
    bool hostIsEmpty() const { return hostKind == HostKind::Empty; }
    bool includesCredentials() const { return !username.empty() || !password.empty(); }
    void setHost(ParsedHost h) {
        hostKind = h.kind;
        host = std::move(h.text);
    }
    void setEmptyHost() {
        hostKind = HostKind::Empty;
        host.clear();
    }
    void shortenPath() {
        if (scheme == "file" && path.size() == 1 && isNormalizedWindowsDriveLetter(path[0])) return;
        if (!path.empty()) path.pop_back();
    }
};

Record toRecord(const Url& url) {
    Record r;
    r.scheme = url.scheme;
    r.username = url.username;
    r.password = url.password;
    r.hostKind = url.hostKind;
    r.host = url.host;
    r.port = url.port;
    r.opaque = url.opaquePath;
    if (url.opaquePath) {
        r.opaquePath = url.path;
    } else if (!url.path.empty()) {
        std::string_view rest = url.path;
        if (rest.front() == '/') rest.remove_prefix(1);
        for (;;) {
            size_t slash = rest.find('/');
            r.path.emplace_back(rest.substr(0, slash));
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    r.query = url.query;
    r.fragment = url.fragment;
    return r;
}

Url fromRecord(Record&& r) {
    Url url;
    url.scheme = std::move(r.scheme);
    url.username = std::move(r.username);
    url.password = std::move(r.password);
    url.hostKind = r.hostKind;
    url.host = std::move(r.host);
    url.port = r.port;
    url.opaquePath = r.opaque;
    if (r.opaque) {
        url.path = std::move(r.opaquePath);
    } else {
        for (auto& segment : r.path) {
            url.path += '/';
            url.path += segment;
        }
    }
    url.query = std::move(r.query);
    url.fragment = std::move(r.fragment);
    return url;
}

enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
    RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host,
    Hostname, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

constexpr int kEof = -1;

bool isC0OrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The basic URL parser. With `override`, `url` is the URL being modified and
// parsing starts in that state; otherwise `url` starts out empty.
Result<void> basicParse(std::string_view rawInput, const Record* base, Record& url,
                        std::optional<State> override) {
    if (!override) {
        while (!rawInput.empty() && isC0OrSpace(rawInput.front())) rawInput.remove_prefix(1);
        while (!rawInput.empty() && isC0OrSpace(rawInput.back())) rawInput.remove_suffix(1);
    }
    std::string input;
    input.reserve(rawInput.size());
    for (char c : rawInput)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    State state = override.value_or(State::SchemeStart);
    std::string buffer;
    bool atSignSeen = false;
    bool insideBrackets = false;
    bool passwordTokenSeen = false;
    const auto size = static_cast<std::ptrdiff_t>(input.size());
    std::ptrdiff_t pointer = 0;

    auto at = [&](std::ptrdiff_t i) -> int {
        return (i >= 0 && i < size) ? static_cast<unsigned char>(input[static_cast<size_t>(i)]) : kEof;
    };
    auto remaining = [&]() -> std::string_view {
        auto from = static_cast<size_t>(pointer + 1);
        return from <= input.size() ? std::string_view(input).substr(from) : std::string_view{};
    };
    auto fromPointer = [&]() -> std::string_view {
        auto from = static_cast<size_t>(pointer < 0 ? 0 : pointer);
        return from <= input.size() ? std::string_view(input).substr(from) : std::string_view{};
    };

    // Every state moves forward or hands over to a later state, so each byte
    // is looked at a small number of times; the cap only guards against a
    // mistake turning into a hang.
    std::size_t steps = 0;
    const std::size_t maxSteps = 16 * (input.size() + 16);

    for (; pointer <= size; ++pointer) {
        if (++steps > maxSteps) return fail("URL parser did not finish");
        const int c = at(pointer);
        switch (state) {
        case State::SchemeStart:
            if (isAsciiAlpha(c)) {
                buffer += toLowerAscii(static_cast<char>(c));
                state = State::Scheme;
            } else if (!override) {
                state = State::NoScheme;
                --pointer;
            } else {
                return fail("invalid scheme");
            }
            break;

        case State::Scheme:
            if (isAsciiAlnum(c) || c == '+' || c == '-' || c == '.') {
                buffer += toLowerAscii(static_cast<char>(c));
            } else if (c == ':') {
                if (override) {
                    if (url.special() != isSpecialScheme(buffer)) return {};
                    if ((url.includesCredentials() || url.port) && buffer == "file") return {};
                    if (url.scheme == "file" && url.hostIsEmpty()) return {};
                }
                url.scheme = buffer;
                if (override) {
                    if (url.port && url.port == defaultPort(url.scheme)) url.port.reset();
                    return {};
                }
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (url.special() && base && base->scheme == url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (url.special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining().starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++pointer;
                } else {
                    url.opaque = true;
                    url.opaquePath.clear();
                    state = State::OpaquePath;
                }
            } else if (!override) {
                buffer.clear();
                state = State::NoScheme;
                pointer = -1;
            } else {
                return fail("invalid scheme");
            }
            break;

        case State::NoScheme:
            if (!base || (base->opaque && c != '#')) {
                return fail(base ? "relative URL against a base with an opaque path"
                                 : "relative URL without a base");
            } else if (base->opaque && c == '#') {
                url.scheme = base->scheme;
                url.opaque = true;
                url.opaquePath = base->opaquePath;
                url.query = base->query;
                url.fragment = "";
                state = State::Fragment;
            } else if (base->scheme != "file") {
                state = State::Relative;
                --pointer;
            } else {
                state = State::File;
                --pointer;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining().starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::Relative;
                --pointer;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::Relative:
            url.scheme = base->scheme;
            if (c == '/') {
                state = State::RelativeSlash;
            } else if (url.special() && c == '\\') {
                state = State::RelativeSlash;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.hostKind = base->hostKind;
                url.host = base->host;
                url.port = base->port;
                url.path = base->path;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    url.shortenPath();
                    state = State::Path;
                    --pointer;
                }
            }
            break;

        case State::RelativeSlash:
            if (url.special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.hostKind = base->hostKind;
                url.host = base->host;
                url.port = base->port;
                state = State::Path;
                --pointer;
            }
            break;

        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining().starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::SpecialAuthorityIgnoreSlashes;
                --pointer;
            }
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer;
            }
            break;

        case State::Authority:
            if (c == '@') {
                if (atSignSeen) buffer.insert(0, "%40");
                atSignSeen = true;
                for (char b : buffer) {
                    if (b == ':' && !passwordTokenSeen) {
                        passwordTokenSeen = true;
                        continue;
                    }
                    percentEncodeAppend(passwordTokenSeen ? url.password : url.username,
                                        std::string_view(&b, 1), PercentEncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                       (url.special() && c == '\\')) {
                if (atSignSeen && buffer.empty()) return fail("missing host");
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Host:
        case State::Hostname:
            if (override && url.scheme == "file") {
                --pointer;
                state = State::FileHost;
            } else if (c == ':' && !insideBrackets) {
                if (buffer.empty()) return fail("missing host");
                if (override && *override == State::Hostname) return fail("port in host");
                auto host = parseHost(buffer, url.special());
                if (!host) return std::unexpected(host.error());
                url.setHost(std::move(*host));
                buffer.clear();
                state = State::Port;
            } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                       (url.special() && c == '\\')) {
                --pointer;
                if (url.special() && buffer.empty()) return fail("missing host");
                if (override && buffer.empty() && (url.includesCredentials() || url.port))
                    return fail("missing host");
                auto host = parseHost(buffer, url.special());
                if (!host) return std::unexpected(host.error());
                url.setHost(std::move(*host));
                buffer.clear();
                state = State::PathStart;
                if (override) return {};
            } else {
                if (c == '[') insideBrackets = true;
                if (c == ']') insideBrackets = false;
                buffer += static_cast<char>(c);
            }
            break;

        case State::Port:
            if (isAsciiDigit(c)) {
                buffer += static_cast<char>(c);
            } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                       (url.special() && c == '\\') || override) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer) {
                        port = port * 10 + static_cast<std::uint32_t>(d - '0');
                        if (port > 65535) return fail("port out of range");
                    }
                    auto p = static_cast<std::uint16_t>(port);
                    if (defaultPort(url.scheme) == p) url.port.reset();
                    else url.port = p;
                    buffer.clear();
                    if (override) return {};
                }
                if (override) return fail("invalid port");
                state = State::PathStart;
                --pointer;
            } else {
                return fail("invalid port");
            }
            break;

        case State::File:
            url.scheme = "file";
            url.setEmptyHost();
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base && base->scheme == "file") {
                url.hostKind = base->hostKind;
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    if (!startsWithWindowsDriveLetter(fromPointer())) url.shortenPath();
                    else url.path.clear();
                    state = State::Path;
                    --pointer;
                }
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base && base->scheme == "file") {
                    url.hostKind = base->hostKind;
                    url.host = base->host;
                    if (!startsWithWindowsDriveLetter(fromPointer()) && !base->path.empty() &&
                        isNormalizedWindowsDriveLetter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileHost:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --pointer;
                if (!override && isWindowsDriveLetter(buffer)) {
                    // A drive letter where the host would be: it becomes the
                    // first path segment, and the buffer carries it there.
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.setEmptyHost();
                    if (override) return {};
                    state = State::PathStart;
                } else {
                    auto host = parseHost(buffer, url.special());
                    if (!host) return std::unexpected(host.error());
                    if (host->kind == HostKind::Domain && host->text == "localhost")
                        url.setEmptyHost();
                    else url.setHost(std::move(*host));
                    if (override) return {};
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::PathStart:
            if (url.special()) {
                state = State::Path;
                if (c != '/' && c != '\\') --pointer;
            } else if (!override && c == '?') {
                url.query = "";
                state = State::Query;
            } else if (!override && c == '#') {
                url.fragment = "";
                state = State::Fragment;
            } else if (c != kEof) {
                state = State::Path;
                if (c != '/') --pointer;
            } else if (override && !url.hasHost()) {
                url.path.emplace_back();
            }
            break;

        case State::Path: {
            const bool slash = c == '/' || (url.special() && c == '\\');
            if (c == kEof || slash || (!override && (c == '?' || c == '#'))) {
                if (isDoubleDot(buffer)) {
                    url.shortenPath();
                    if (!slash) url.path.emplace_back();
                } else if (isSingleDot(buffer) && !slash) {
                    url.path.emplace_back();
                } else if (!isSingleDot(buffer)) {
                    if (url.scheme == "file" && url.path.empty() && isWindowsDriveLetter(buffer))
                        buffer[1] = ':';
                    url.path.push_back(buffer);
                }
                buffer.clear();
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                char b = static_cast<char>(c);
                percentEncodeAppend(buffer, std::string_view(&b, 1), PercentEncodeSet::Path);
            }
            break;
        }

        case State::OpaquePath:
            if (c == '?') {
                url.query = "";
                state = State::Query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            } else if (c == ' ') {
                auto rest = remaining();
                if (rest.starts_with('?') || rest.starts_with('#')) url.opaquePath += "%20";
                else url.opaquePath += ' ';
            } else if (c != kEof) {
                char b = static_cast<char>(c);
                percentEncodeAppend(url.opaquePath, std::string_view(&b, 1),
                                    PercentEncodeSet::C0Control);
            }
            break;

        case State::Query:
            if ((!override && c == '#') || c == kEof) {
                if (!url.query) url.query = "";
                percentEncodeAppend(*url.query, buffer,
                                    url.special() ? PercentEncodeSet::SpecialQuery
                                                  : PercentEncodeSet::Query);
                buffer.clear();
                if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Fragment:
            if (c != kEof) {
                if (!url.fragment) url.fragment = "";
                char b = static_cast<char>(c);
                percentEncodeAppend(*url.fragment, std::string_view(&b, 1),
                                    PercentEncodeSet::Fragment);
            }
            break;
        }
    }
    return {};
}

}  // namespace

Result<Url> parseUrl(std::string_view input, const Url* base) {
    std::optional<Record> baseRecord;
    if (base) baseRecord = toRecord(*base);
    Record record;
    auto parsed = basicParse(input, baseRecord ? &*baseRecord : nullptr, record, std::nullopt);
    if (!parsed) return std::unexpected(parsed.error());
    return fromRecord(std::move(record));
}

Result<void> parseUrlPart(std::string_view input, Url& url, UrlPartState part) {
    State state = State::PathStart;
    switch (part) {
    case UrlPartState::Hostname: state = State::Hostname; break;
    case UrlPartState::Port: state = State::Port; break;
    case UrlPartState::PathStart: state = State::PathStart; break;
    case UrlPartState::OpaquePath: state = State::OpaquePath; break;
    case UrlPartState::Query: state = State::Query; break;
    case UrlPartState::Fragment: state = State::Fragment; break;
    }
    Record record = toRecord(url);
    auto parsed = basicParse(input, nullptr, record, state);
    if (!parsed) return parsed;
    url = fromRecord(std::move(record));
    return {};
}

// ---------------------------------------------------------------------------
// Getters

std::string Url::href() const {
    std::string out = scheme + ":";
    if (hasHost()) {
        out += "//";
        if (includesCredentials()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!opaquePath && path.size() > 1 && path[0] == '/' && path[1] == '/') {
        // Without "/." the first empty segment would read back as a host.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::hostWithPort() const {
    if (!hasHost()) return "";
    return port ? host + ":" + std::to_string(*port) : host;
}

std::string Url::hostname() const { return host; }

std::string Url::portText() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const { return path; }

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::string Url::origin() const {
    if (scheme == "blob") {
        auto inner = parseUrl(path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
        scheme == "ftp")
        return scheme + "://" + hostWithPort();
    return "null";
}

bool Url::isSpecial() const { return isSpecialScheme(scheme); }

std::optional<std::string> Url::domain() const {
    if (hostKind == HostKind::Domain) return host;
    return std::nullopt;
}

}  // namespace pelo
