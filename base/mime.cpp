/*
 * Splits a header value at its "/" and ";" into a MimeType, and writes one back as text. A missing
 * or malformed type or subtype fails the whole parse, while a bad parameter is dropped alone and
 * the loop goes on after the next ";". The parser lower-cases names, and parameter() relies on
 * that when it compares.
 */
#include "base/mime.hpp"

#include <unordered_set>

namespace pelo {

namespace {

bool isHttpWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool isTokenChar(char ch) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isQuotedStringTokenChar(char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

bool allTokenChars(std::string_view s) {
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// Changes ASCII letters only, whatever the locale, so bytes from 0x80 up pass through as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view trimTrailing(std::string_view s) {
    while (!s.empty() && isHttpWhitespace(s.back())) s.remove_suffix(1);
    return s;
}

// Collects a quoted string starting at the '"' at `pos`, unescaping
// backslashes; `pos` ends after the closing quote (or at the end).
std::string collectQuotedValue(std::string_view input, size_t& pos) {
    std::string value;
    ++pos;  // the opening quote
    for (;;) {
        while (pos < input.size() && input[pos] != '"' && input[pos] != '\\') value += input[pos++];
        if (pos >= input.size()) break;
        char quoteOrBackslash = input[pos++];
        if (quoteOrBackslash == '\\') {
            if (pos >= input.size()) {
                // A backslash with nothing after it stands for itself.
                value += '\\';
                break;
            }
            // The character after a backslash is taken as it is, so a\"b inside the quotes reads
            // as a"b.
            value += input[pos++];
        } else {
            break;
        }
    }
    return value;
}

}  // namespace

std::string_view trimHttpWhitespace(std::string_view value) {
    while (!value.empty() && isHttpWhitespace(value.front())) value.remove_prefix(1);
    return trimTrailing(value);
}

std::optional<MimeType> parseMimeType(std::string_view rawInput) {
    const std::string_view input = trimHttpWhitespace(rawInput);
    size_t pos = 0;
    size_t slash = input.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view type = input.substr(0, slash);
    if (type.empty() || !allTokenChars(type)) return std::nullopt;
    pos = slash + 1;
    size_t semicolon = input.find(';', pos);
    // Trimmed because whitespace may stand before the ";", as in "text/html ;charset=x". The type
    // gets no such trim, so "text /html" fails on its space.
    std::string_view subtype = trimTrailing(input.substr(pos, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - pos));
    if (subtype.empty() || !allTokenChars(subtype)) return std::nullopt;

    MimeType mime;
    mime.type = lower(type);
    mime.subtype = lower(subtype);
    pos = semicolon == std::string_view::npos ? input.size() : semicolon;
    std::unordered_set<std::string> seen;

    while (pos < input.size()) {
        // At the top of each pass `pos` is on a ";": the one after the subtype, or the one where
        // the last parameter stopped.
        ++pos;  // the ";"
        while (pos < input.size() && isHttpWhitespace(input[pos])) ++pos;
        size_t nameStart = pos;
        while (pos < input.size() && input[pos] != ';' && input[pos] != '=') ++pos;
        std::string name = lower(input.substr(nameStart, pos - nameStart));
        if (pos < input.size()) {
            // A name without "=" is skipped; `pos` stays on its ";" for the next pass.
            if (input[pos] == ';') continue;
            ++pos;  // the "="
        }
        if (pos >= input.size()) break;
        std::string value;
        if (input[pos] == '"') {
            // Text between the closing quote and the next ";" is thrown away: "a"b reads as a.
            value = collectQuotedValue(input, pos);
            while (pos < input.size() && input[pos] != ';') ++pos;
        } else {
            size_t valueStart = pos;
            while (pos < input.size() && input[pos] != ';') ++pos;
            value = std::string(trimTrailing(input.substr(valueStart, pos - valueStart)));
            // Only an unquoted empty value drops the parameter; a quoted "" is kept.
            if (value.empty()) continue;
        }
        bool valueOk = true;
        for (char c : value)
            if (!isQuotedStringTokenChar(c)) valueOk = false;
        // The insert comes last, so a parameter refused by an earlier test does not claim its
        // name, and a later valid one can still use it.
        if (!name.empty() && allTokenChars(name) && valueOk && seen.insert(name).second)
            mime.parameters.emplace_back(std::move(name), std::move(value));
    }
    return mime;
}

std::string MimeType::essence() const { return type + "/" + subtype; }

std::string MimeType::serialize() const {
    std::string out = essence();
    for (const auto& [name, value] : parameters) {
        out += ';';
        out += name;
        out += '=';
        // An empty value needs the quotes too, or the parser would drop it when reading the text
        // back.
        if (value.empty() || !allTokenChars(value)) {
            out += '"';
            for (char c : value) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            out += '"';
        } else {
            out += value;
        }
    }
    return out;
}

std::optional<std::string> MimeType::parameter(std::string_view name) const {
    const std::string key = lower(name);
    for (const auto& [n, v] : parameters)
        if (n == key) return v;
    return std::nullopt;
}

}  // namespace pelo
