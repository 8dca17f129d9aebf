#pragma once
// WHATWG URL parsing for what the shell meets: special and non-special
// schemes, opaque paths, domain / IPv4 / IPv6 / opaque hosts, ports, the
// percent-encode sets and path normalisation. Non-ASCII domains go through
// UTS #46 (base/unicode.hpp: ICU, or tables generated from it).
//
// Input is a byte string, normally UTF-8. Bytes of the input that are not
// valid UTF-8 are percent-encoded where the parser percent-encodes, and count
// as U+FFFD where a host is decoded (which makes such a host fail).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pelo {

enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque, Empty };

struct Url {
    std::string scheme;                 // without ":", lower case
    std::string username;
    std::string password;
    HostKind hostKind = HostKind::None;
    std::string host;                   // serialized host ("[::1]" for IPv6); empty when none
    std::optional<std::uint16_t> port;  // absent when none or the scheme's default
    std::string path;                   // serialized path ("/a/b", or the opaque path)
    bool opaquePath = false;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // The WHATWG getters.
    std::string href() const;
    std::string protocol() const;  // "https:"
    std::string hostWithPort() const;  // the `host` getter: host[:port]
    std::string hostname() const;
    std::string portText() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;
    std::string origin() const;  // "null" for opaque origins

    bool isSpecial() const;
    bool hasHost() const { return hostKind != HostKind::None; }
    bool includesCredentials() const { return !username.empty() || !password.empty(); }
    // The domain: the host when it is a domain name, absent otherwise.
    std::optional<std::string> domain() const;
};

// Default port of a special scheme, if it has one.
std::optional<std::uint16_t> defaultPort(std::string_view scheme);

// Whether `scheme` is one of ftp, file, http, https, ws, wss.
bool isSpecialScheme(std::string_view scheme);

// Parses `input` against an optional base. Fails with a short description of
// the validation error that made parsing fail.
Result<Url> parseUrl(std::string_view input, const Url* base = nullptr);

// The parser states a setter may start from (the state override of the URL
// standard). Used to canonicalise single components, as the URL setters and
// the URL pattern matcher do.
enum class UrlPartState { Hostname, Port, PathStart, OpaquePath, Query, Fragment };

// Runs the parser over `input` with `url` as the URL to modify, starting in
// `state`. `url` is changed only when this succeeds. For Query and Fragment
// the input is appended to the URL's existing query / fragment, which should
// be set (to "") beforehand.
Result<void> parseUrlPart(std::string_view input, Url& url, UrlPartState state);

// Parses a host as the URL parser does (`special` selects domain/IPv4
// processing over the opaque-host rules), giving its kind and serialisation.
struct ParsedHost {
    HostKind kind = HostKind::None;
    std::string text;
};
Result<ParsedHost> parseHost(std::string_view input, bool special);

// Whether non-ASCII domains are mapped (UTS #46, base/unicode.hpp). Every
// build has a source for it now; a build without one would fail such hosts
// with kNoInternationalDomains.
bool internationalDomainNamesSupported();
inline constexpr std::string_view kNoInternationalDomains =
    "international domain names are not supported in this build";

// Domain to ASCII over a UTF-8 domain: an ASCII domain is lower-cased, any
// other goes through UTS #46 (non-strict). Fails on empty results, forbidden
// domain code points and IDNA errors.
Result<std::string> domainToAscii(std::string_view domain);

}  // namespace pelo
