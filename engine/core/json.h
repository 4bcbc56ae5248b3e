#pragma once
// A read-only JSON document for game code, so that game/ never includes the JSON library.
//
//   std::string error;
//   auto doc = JsonDocument::Parse(text, &error);
//   if (!doc) { ... error ... }
//   JsonValue ids = doc->root()["vids"]["ids"];
//   for (size_t i = 0; i < ids.size(); ++i) Use(ids[i].asString());
//
// Reading is lenient where that costs nothing: comments are allowed and members other than the
// ones asked for are ignored. Looking up what is not there gives a missing value (falsy) instead
// of throwing, so a chain of lookups needs one check at its end.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorx {

class JsonValue {
public:
    enum class Type { Missing, Null, Bool, Number, String, Array, Object };

    JsonValue() = default;

    Type type() const;
    /// False for a missing value (a member or element that is not there).
    explicit operator bool() const { return m_node != nullptr; }
    bool isObject() const { return type() == Type::Object; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }
    bool isNumber() const { return type() == Type::Number; }

    /// Member `key` of an object; missing otherwise.
    JsonValue operator[](std::string_view key) const;
    /// Element `index` of an array; missing otherwise.
    JsonValue operator[](size_t index) const;
    /// Elements of an array or members of an object; 0 otherwise.
    size_t size() const;

    /// The text of a string; empty otherwise.
    std::string_view asString() const;
    /// A number as a double; `fallback` otherwise.
    double asNumber(double fallback = 0) const;
    /// True when the value is a whole number that fits `int` (written to `out`).
    bool asInt(int& out) const;
    bool asBool(bool fallback = false) const;
    /// The value written back as compact JSON ("" when missing).
    std::string Dump() const;

private:
    friend class JsonDocument;
    explicit JsonValue(const void* node) : m_node(node) {}
    const void* m_node = nullptr;  // a node of the document that owns it
};

class JsonDocument {
public:
    /// Parses `text`; nullopt (and a one-line reason in `error`) when it is not JSON.
    static std::optional<JsonDocument> Parse(std::string_view text, std::string* error = nullptr);

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    /// The top-level value; valid as long as the document lives.
    JsonValue root() const;

private:
    struct Impl;
    explicit JsonDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorx
