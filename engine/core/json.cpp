/*
 * Wraps an nlohmann::json tree in small read-only handles. Parse builds the tree on the heap
 * inside a JsonDocument, root() hands out a pointer to its top node, and each lookup steps to a
 * child in the same tree. Handles own nothing, so they and the string views taken from them must
 * not outlive the document. Accessors test the node first, so a null or mismatched one yields an
 * empty value or a fallback.
 */
#include "engine/core/json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace vorx {
namespace {

using Json = nlohmann::json;

const Json* Node(const void* p) {
    return static_cast<const Json*>(p);
}

}  // namespace

struct JsonDocument::Impl {
    Json root;
};

JsonValue::Type JsonValue::type() const {
    const Json* j = Node(m_node);
    // For {"a": null}, member a has type Null and still tests true as a JsonValue, while an absent
    // b is Missing and tests false.
    if (!j) return Type::Missing;
    switch (j->type()) {
        case Json::value_t::null:
            return Type::Null;
        case Json::value_t::boolean:
            return Type::Bool;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return Type::Number;
        case Json::value_t::string:
            return Type::String;
        case Json::value_t::array:
            return Type::Array;
        case Json::value_t::object:
            return Type::Object;
        default:
            return Type::Null;  // binary and discarded values do not come out of Parse
    }
}

JsonValue JsonValue::operator[](std::string_view key) const {
    const Json* j = Node(m_node);
    if (!j || !j->is_object()) return {};
    auto it = j->find(key);
    return it == j->end() ? JsonValue{} : JsonValue{&*it};
}

JsonValue JsonValue::operator[](size_t index) const {
    const Json* j = Node(m_node);
    // The library's const operator[] does not check bounds, so the index is tested before the
    // access.
    if (!j || !j->is_array() || index >= j->size()) return {};
    return JsonValue{&(*j)[index]};
}

size_t JsonValue::size() const {
    const Json* j = Node(m_node);
    // The library reports size 1 for a scalar, so only containers are asked.
    return j && (j->is_array() || j->is_object()) ? j->size() : 0;
}

std::string_view JsonValue::asString() const {
    const Json* j = Node(m_node);
    if (!j || !j->is_string()) return {};
    return j->get_ref<const std::string&>();
}

double JsonValue::asNumber(double fallback) const {
    const Json* j = Node(m_node);
    return j && j->is_number() ? j->get<double>() : fallback;
}

bool JsonValue::asInt(int& out) const {
    const Json* j = Node(m_node);
    if (!j) return false;
    if (j->is_number_integer()) {
        const auto v = j->get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(v);
        return true;
    }
    if (j->is_number_unsigned()) {
        const auto v = j->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (j->is_number_float()) {
        const double v = j->get<double>();
        // The range test precedes the cast because converting an out-of-range double to int is
        // undefined. 3.0 is accepted as 3, while 3.5, 1e10 and infinity leave out untouched.
        if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

bool JsonValue::asBool(bool fallback) const {
    const Json* j = Node(m_node);
    return j && j->is_boolean() ? j->get<bool>() : fallback;
}

std::string JsonValue::Dump() const {
    const Json* j = Node(m_node);
    // Invalid UTF-8 in a string is replaced rather than thrown over.
    return j ? j->dump(-1, ' ', false, Json::error_handler_t::replace) : std::string();
}

std::optional<JsonDocument> JsonDocument::Parse(std::string_view text, std::string* error) {
    auto impl = std::make_unique<Impl>();
    // No exceptions: a parse failure gives a discarded value, and the reason is worked out by a
    // second, throwing pass only then.
    impl->root = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (impl->root.is_discarded()) {
        if (error) {
            try {
                // Keeps comments allowed as in the first pass; otherwise a comment could be
                // reported instead of the real error.
                [[maybe_unused]] const Json again = Json::parse(text, nullptr, true, true);
                *error = "not JSON";
            } catch (const Json::exception& e) {
                *error = e.what();
            }
        }
        return std::nullopt;
    }
    return JsonDocument(std::move(impl));
}

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// A move hands over the heap block without relocating the tree, so existing JsonValues stay valid
// under the new owner.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

// Must not be called on a moved-from document, whose m_impl is null.
JsonValue JsonDocument::root() const {
    return JsonValue{&m_impl->root};
}

}  // namespace vorx
