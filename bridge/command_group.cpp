/*
 * Keeps the command groups in a list behind a mutex and routes each call to the group with the
 * requested name. Lookups scan the list in registration order, and the lock is released before a
 * group initialises or handles a call. A call that finds no taker is answered here with an error,
 * so its sink does not stay silent.
 */
#include "bridge/command_group.hpp"

namespace pelo::bridge {

Result<void> CommandRegistry::add(std::shared_ptr<CommandGroup> group) {
    std::lock_guard lock(mutex_);
    for (const auto& g : groups_)
        if (g->name() == group->name()) return fail("command group `" + std::string(group->name()) + "` is already registered");
    groups_.push_back(std::move(group));
    return {};
}

Result<void> CommandRegistry::initializeAll(const Json& config) {
    std::vector<std::shared_ptr<CommandGroup>> groups;
    {
        // Groups are initialised from a copy of the list, so an initialize that calls back into
        // the registry does not deadlock on the non-recursive mutex.
        std::lock_guard lock(mutex_);
        groups = groups_;
    }
    static const Json null;
    for (const auto& g : groups) {
        auto it = config.is_object() ? config.find(std::string(g->name())) : config.end();
        auto done = g->initialize(it != config.end() ? *it : null);
        // Nothing is rolled back: if the second of three groups fails, the first stays initialised
        // and the third is not touched.
        if (!done) return done;
    }
    return {};
}

void runCommand(WorkerPool* pool, const AnswerSink& sink, std::function<void()> job) {
    if (!pool) {
        job();
        return;
    }
    // The job has been moved away by now, so the refusal is answered through the separate `sink`,
    // not through the job's copy.
    if (!pool->submit(std::move(job))) sink.answer(Answer::error("the event loop has been closed"));
}

std::shared_ptr<CommandGroup> CommandRegistry::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& g : groups_)
        if (g->name() == name) return g;
    return nullptr;
}

void CommandRegistry::dispatch(std::string_view group, Invocation call) const {
    // The lock covers the lookup only: a group's command runs (or is handed
    // to a worker) without it, so no call waits on another's command.
    std::shared_ptr<CommandGroup> found = find(group);
    if (!found) {
        call.sink.answer(Answer::error("plugin " + std::string(group) + " not found"));
        return;
    }
    // A group that returns false must have left the sink unanswered and `command` intact, as both
    // are used here.
    if (!found->handle(call)) call.sink.answer(Answer::error("Command " + call.command + " not found"));
}

std::vector<std::string> CommandRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& g : groups_) out.emplace_back(g->name());
    return out;
}

std::vector<host::UserScript> CommandRegistry::pageScripts() const {
    std::lock_guard lock(mutex_);
    std::vector<host::UserScript> out;
    // pageScript runs under the lock, so an implementation must not call the registry.
    for (const auto& g : groups_)
        if (auto s = g->pageScript()) out.push_back(std::move(*s));
    return out;
}

}  // namespace pelo::bridge
