#include "engine/ui/input_field.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/input.h"
#include "engine/ui/text.h"

namespace vorx {
namespace {

constexpr int64_t kCaretBlinkNs = 500'000'000;  // each half of the caret's blink

// The one focused field; a handle, so a freed field is never reached.
Ref<InputField> g_focused;

// Characters a one-line entry never takes: C0 controls, DEL, C1 controls, line and paragraph
// separators.
bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// The code point starting at byte `i` of `s`: its length (at least 1, so a caller always moves
// on) and whether it may be shown; an ill-formed byte is one byte that may not.
size_t NextCodePoint(std::string_view s, size_t i, bool& printable) {
    char32_t cp = 0;
    const int n = fmt::Utf8Decode(s, i, cp);
    printable = n > 0 && !IsControl(cp);
    return n > 0 ? static_cast<size_t>(n) : 1;
}

}  // namespace

InputField* InputField::focused() {
    return g_focused.get();
}

void InputField::ActivateInputField() {
    if (m_focused || !isActiveAndEnabled()) return;
    if (InputField* other = g_focused.get()) other->DeactivateInputField();
    // A listener of the other field may have switched this one off or focused another field.
    if (!isActiveAndEnabled() || g_focused) return;
    m_focused = true;
    g_focused = this;
    m_textAtFocus = text;
    m_blinkStartNs = Time::realNs();
    m_dirty = true;
    Input::SetTextInputActive(true);
}

void InputField::DeactivateInputField() {
    EndEdit(true);
}

void InputField::CancelInputField() {
    EndEdit(false);
}

void InputField::EndEdit(bool commit) {
    if (!m_focused) return;
    m_focused = false;
    if (g_focused.get() == this) g_focused = nullptr;
    m_dirty = true;
    Input::SetTextInputActive(false);
    if (!commit) {
        text = m_textAtFocus;
        return;
    }
    // Copies: a listener may change `text` or the list itself (the running call completes).
    const std::string committed = text;
    const size_t count = onEndEdit.size();
    for (size_t i = 0; i < count && i < onEndEdit.size(); ++i) {
        const auto call = onEndEdit[i];
        if (call) call(committed);
    }
}

void InputField::OnPointerDown(PointerEventData& /*eventData*/) {
    if (IsInteractable()) ActivateInputField();
}

void InputField::OnSubmit() {
    if (IsInteractable()) ActivateInputField();
}

void InputField::OnDisable() {
    // Commit, not cancel: what was typed is kept whatever hid the field.
    DeactivateInputField();
}

void InputField::PointerPressed(const GameObject* target) {
    InputField* f = g_focused.get();
    if (!f) return;
    for (const Transform* t = target ? target->transform() : nullptr; t; t = t->parent())
        if (t == f->transform()) return;
    f->DeactivateInputField();
}

void InputField::ProcessFocusedInput() {
    InputField* f = g_focused.get();
    if (!f) return;
    const std::string& typed = Input::inputString();
    if (!typed.empty() && f->Type(typed)) f->m_blinkStartNs = Time::realNs();
    // The field takes these keys whether or not it acts on them this frame.
    const bool enter = Input::GetKeyDown(KeyCode::Return);
    const bool escape = Input::GetKeyDown(KeyCode::Escape);
    Input::UseKeyDown(KeyCode::Return);
    Input::UseKeyDown(KeyCode::Escape);
    Input::UseKeyDown(KeyCode::Backspace);
    // Both in one frame: commit, so nothing typed is lost.
    if (enter)
        f->DeactivateInputField();
    else if (escape)
        f->CancelInputField();
}

bool InputField::Type(const std::string& typed) {
    const size_t limit = characterLimit > 0 ? static_cast<size_t>(characterLimit) : 0;
    size_t count = limit > 0 ? fmt::Utf8Length(text) : 0;
    bool changed = false;
    for (size_t i = 0; i < typed.size();) {
        if (typed[i] == '\b') {
            ++i;
            if (text.empty()) continue;
            text.erase(fmt::Utf8LastStart(text));
            if (count > 0) --count;
            changed = true;
            continue;
        }
        bool printable = false;
        const size_t at = i;
        i += NextCodePoint(typed, i, printable);
        if (!printable || (limit > 0 && count >= limit)) continue;
        text.append(typed, at, i - at);
        ++count;
        changed = true;
    }
    return changed;
}

void InputField::LateUpdate() {
    Refresh();
}

void InputField::Refresh() {
    if (Text* hint = placeholder.get()) {
        const bool show = text.empty() && !m_focused;
        if (hint->enabled() != show) hint->SetEnabled(show);
    }
    Text* target = textComponent.get();
    if (!target) return;
    static const std::string kNone;
    const std::string& composition = m_focused ? Input::compositionString() : kNone;
    const bool caret = m_focused && ((Time::realNs() - m_blinkStartNs) / kCaretBlinkNs) % 2 == 0;
    if (!m_dirty && m_shownTarget.get() == target && m_shownFocused == m_focused &&
        m_shownCaret == caret && m_shownText == text && m_shownComposition == composition)
        return;
    // Assigning into the strings' kept capacity: a blinking caret allocates nothing.
    target->richText = false;
    target->text.assign(text);
    for (size_t i = 0; i < composition.size();) {
        bool printable = false;
        const size_t at = i;
        i += NextCodePoint(composition, i, printable);
        if (printable) target->text.append(composition, at, i - at);
    }
    if (caret) target->text += '|';
    m_shownText.assign(text);
    m_shownComposition.assign(composition);
    m_shownTarget = target;
    m_shownFocused = m_focused;
    m_shownCaret = caret;
    m_dirty = false;
}

}  // namespace vorx
