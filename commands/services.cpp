#include "commands/services.hpp"

namespace pelo::commands {

bool TableGroup::handle(bridge::Invocation& call) {
    auto it = handlers_.find(call.command);
    if (it == handlers_.end()) return false;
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
    if (pool_)
        pool_->submit(std::move(job));
    else
        job();
    return true;
}

}  // namespace pelo::commands
