/*
 * Sends log lines through one replaceable sink. LogFile and LogCapture install their own sink when
 * built and put the earlier one back when destroyed, so nested ones must end in reverse order of
 * creation. LogFile also passes lines on to the sink it replaced; LogCapture keeps them to itself.
 */
#include "engine/core/debug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace vorx {
namespace {

void WriteConsole(LogLevel level, std::string_view line) {
    FILE* out = level == LogLevel::Info ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

Debug::Sink& CurrentSink() {
    // Built on first use, so logging during static initialization already finds the console sink.
    static Debug::Sink sink = WriteConsole;
    return sink;
}

void Write(LogLevel level, std::string_view line) {
    if (const Debug::Sink& sink = CurrentSink()) sink(level, line);
}

}  // namespace

void Debug::Log(std::string_view line) {
    Write(LogLevel::Info, line);
}
void Debug::LogWarning(std::string_view line) {
    Write(LogLevel::Warning, line);
}
void Debug::LogError(std::string_view line) {
    Write(LogLevel::Error, line);
}

Debug::Sink Debug::SetSink(Sink sink) {
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

Debug::Sink Debug::ConsoleSink() {
    return WriteConsole;
}

LogFile::LogFile(const std::string& path) {
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        m_error = std::strerror(errno);
        return;
    }
    // The sink in place keeps its lines; a copy of each goes to the file. Lines may come from
    // worker threads: the mutex keeps them whole.
    m_previous = Debug::SetSink({});
    // The mutex is held by shared_ptr because std::function needs a copyable callable and a mutex
    // cannot be copied; copies of the sink share the one lock.
    Debug::SetSink([file = m_file, next = m_previous, lock = std::make_shared<std::mutex>()](
                       LogLevel level, std::string_view line) {
        if (next) next(level, line);
        std::lock_guard<std::mutex> guard(*lock);
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fflush(file);
    });
}

LogFile::~LogFile() {
    // After a failed open no sink was installed, and restoring the empty m_previous would discard
    // every later line.
    if (!m_file) return;
    // The sink must be replaced before the file closes, since it writes through the same FILE
    // pointer.
    Debug::SetSink(std::move(m_previous));
    std::fclose(m_file);
}

LogCapture::LogCapture() {
    m_previous = Debug::SetSink([this](LogLevel level, std::string_view text) {
        // The text is copied because the view is only sure to last for the call.
        m_lines.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    Debug::SetSink(std::move(m_previous));
}

bool LogCapture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

int LogCapture::Count(std::string_view text) const {
    int n = 0;
    for (const Line& l : m_lines)
        if (l.text == text) ++n;
    return n;
}

}  // namespace vorx
