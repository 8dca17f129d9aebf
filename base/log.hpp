#pragma once
// Diagnostic records. A record is a level and a message handed to the one
// installed sink; with no sink installed (the shipped program installs none)
// records are dropped and nothing is formatted for them.
#include <functional>
#include <string_view>

namespace pelo {

enum class LogLevel { Error, Warn, Info, Debug };

// Called for every record, possibly from several threads at once.
using LogSink = std::function<void(LogLevel level, std::string_view message)>;

// Installs `sink` (an empty function removes it); any thread.
void setLogSink(LogSink sink);

// Whether a sink is installed, so callers can skip building a message.
bool logEnabled();

// Hands one record to the sink, if any.
void logRecord(LogLevel level, std::string_view message);

}  // namespace pelo
