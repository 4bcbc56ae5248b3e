#pragma once
// The debug log: every line the game writes goes through here.
//
// Lines go to a sink. The default sink prints ordinary lines to stdout and warnings and errors to
// stderr; headless runs may silence it, and tests capture lines with LogCapture.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

enum class LogLevel { Info, Warning, Error };

class Debug {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    /// Writes an ordinary line.
    static void Log(std::string_view line);
    /// Writes a warning line.
    static void LogWarning(std::string_view line);
    /// Writes an error line.
    static void LogError(std::string_view line);

    /// Replaces the sink; an empty sink discards every line. Returns the previous sink.
    static Sink SetSink(Sink sink);
    /// The console sink (stdout / stderr).
    static Sink ConsoleSink();
};

/// Copies every line into a file while it is alive (the window's vorx.log): the file is
/// truncated when it opens, each line is written and flushed at once, so another process can
/// follow it live, and the sink installed before keeps getting every line. Safe to log from any
/// thread. A file that cannot be opened leaves the sink untouched (see isOpen / error).
class LogFile {
public:
    explicit LogFile(const std::string& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    /// Why the file could not be opened; empty when it is open.
    const std::string& error() const { return m_error; }

private:
    std::FILE* m_file = nullptr;
    std::string m_error;
    Debug::Sink m_previous;
};

/// Records every line written while it is alive (tests). Captures nest: the innermost records.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return m_lines; }
    /// True when some line equals `text` exactly.
    bool Contains(std::string_view text) const;
    /// Number of lines equal to `text`.
    int Count(std::string_view text) const;
    void Clear() { m_lines.clear(); }

private:
    std::vector<Line> m_lines;
    Debug::Sink m_previous;
};

}  // namespace vorx
