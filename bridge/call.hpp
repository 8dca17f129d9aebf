#pragma once
// One page call as the judgement step and the command groups see it, the
// answer it gets, and the one-shot sink the answer goes into.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/url.hpp"
#include "bridge/page_document.hpp"
#include "context/access.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {

// A call's arguments: a JSON value, or raw bytes.
struct CallBody {
    bool raw = false;
    Json json = Json::object();
    std::string bytes;

    static CallBody fromJson(Json value) { return CallBody{false, std::move(value), {}}; }
    static CallBody fromBytes(std::string data) { return CallBody{true, Json(), std::move(data)}; }
};

struct CallRequest {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    Url pageUrl;
    CallBody body;
    host::Headers headers;
    std::string invokeKey;
    // The calling document: its own id as the call carried it (empty when
    // it had none of the bridge's form), and the shell's number of the web
    // view's document when the call arrived.
    std::string documentId;
    std::uint64_t documentNumber = 0;
};

struct CallerOrigin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    Url url;  // the page URL (kept for remote callers)

    bool isLocal() const { return kind == Kind::Local; }
};

// What a command gives back: JSON text, raw bytes, or a failure value.
struct Answer {
    enum class Kind { Json, Raw, Failure };
    Kind kind = Kind::Json;
    std::string data;  // JSON text (Json, Failure) or bytes (Raw)

    static Answer json(std::string text) { return {Kind::Json, std::move(text)}; }
    static Answer value(const Json& value);  // serialised; a failure to write becomes a Failure answer
    static Answer raw(std::string bytes) { return {Kind::Raw, std::move(bytes)}; }
    static Answer failure(const Json& value);
    // A failure whose value is the message as a JSON string.
    static Answer error(const std::string& message) { return failure(Json(message)); }

    bool isFailure() const { return kind == Kind::Failure; }
};

// Accepts one answer, from any thread; later answers are ignored. Copies
// share the one-shot state. When every copy is gone without an answer,
// nothing is sent.
class AnswerSink {
public:
    using Deliver = std::function<void(Answer)>;

    AnswerSink() = default;
    explicit AnswerSink(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

    void answer(Answer answer) const {
        if (!state_ || state_->answered.exchange(true)) return;
        Deliver deliver = std::move(state_->deliver);
        state_->deliver = nullptr;
        if (deliver) deliver(std::move(answer));
    }
    bool answered() const { return state_ && state_->answered.load(); }
    explicit operator bool() const { return state_ != nullptr; }

private:
    struct State {
        explicit State(Deliver d) : deliver(std::move(d)) {}
        std::atomic<bool> answered{false};
        Deliver deliver;
    };
    std::shared_ptr<State> state_;
};

// A call on its way to a command group: the command piece, the full name as
// sent, the calling web view and window, the grants that allowed it and the
// sink for its answer.
struct Invocation {
    std::string command;      // the command piece ("inner_size")
    std::string fullCommand;  // as sent ("plugin:window|inner_size")
    CallRequest request;
    std::string webviewLabel;
    std::string windowLabel;
    CallerOrigin origin;
    // Entries of the access table, which `access` keeps while the call lives.
    std::vector<const context::CommandGrant*> grants;
    std::shared_ptr<const context::AccessData> access;
    AnswerSink sink;

    const Json& args() const { return request.body.json; }
    // The document that made the call: what its channels and listeners belong to.
    PageDocument document() const { return PageDocument{webviewLabel, request.documentNumber, request.documentId}; }
};

}  // namespace pelo::bridge
