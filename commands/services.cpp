#include "commands/services.hpp"

namespace pelo::commands {

bool TableGroup::handle(bridge::Invocation& call) {
    auto it = handlers_.find(call.command);
    if (it == handlers_.end()) return false;
    // Shares the one answer with the job's copy: a pool that has stopped
    // (the application ending) refuses the job, and the call still fails.
    bridge::AnswerSink sink = call.sink;
    auto job = [handler = it->second, call = std::move(call)]() mutable {
        CommandResult result = [&]() -> CommandResult {
            try {
                return handler(call);
            } catch (const std::exception& e) {
                // A library that throws stops here, as an error for the page.
                return std::unexpected(Error(e.what()));
            }
        }();
        call.sink.answer(result ? std::move(*result) : bridge::Answer::error(result.error().message));
    };
    bridge::runCommand(pool_.get(), sink, std::move(job));
    return true;
}

}  // namespace pelo::commands
