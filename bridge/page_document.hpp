#pragma once
// One document of a web view, as the shell binds what it sends to a page:
// the answers of the document's calls on the message transport, the
// messages of its channels and the events of its listeners. None of them
// reaches another document of the same web view.
//
// Two marks name a document. The shell numbers each web view's documents
// (Pages: a new number when the web view commits a document or closes); a
// call takes the number current when it arrives, and what is bound to it is
// dropped once the number has changed. The page's bridge makes a random id
// when the document starts and sends it with every call; every script the
// shell runs for the document first asks the page whether it is that
// document (documentGuard), so a script that is on its way while a
// navigation commits runs nothing in the next document, whatever that
// document has done to its built-ins.
#include <cstdint>
#include <string>
#include <string_view>

namespace pelo::bridge {

struct PageDocument {
    std::string webviewLabel;
    std::uint64_t number = 0;  // the shell's number of the document
    std::string id;            // the document's own id; empty when the call carried none

    bool operator==(const PageDocument&) const = default;
};

// The request header and the posted member that carry a document's id.
inline constexpr std::string_view kDocumentIdHeader = "Mirel-Document-Id";
inline constexpr std::string_view kDocumentIdMember = "__MIREL_DOCUMENT_ID__";
// A document id as the page's bridge makes it: 32 lowercase hex digits.
inline constexpr std::size_t kDocumentIdLength = 32;

// The id a call carried, when it has the bridge's form; anything else is
// no id (and no document ever answers to it).
std::string documentIdFrom(std::string_view text);

// The condition put before every script for `id`:
// "window.__MIREL_INTERNALS__.inDocument('<id>') && ". An empty id gives a
// condition no document meets.
std::string documentGuard(std::string_view id);

}  // namespace pelo::bridge
