#pragma once
// A one-line text entry: tap it, type, Enter (or a tap elsewhere) to finish, Esc to cancel.
//
// The field catches no pointer itself: an Image with raycastTarget on its object (or a child)
// is what a press hits, as for a Button. A press on the field focuses it; at most one field is
// focused, and while one is, Input::textInputActive() is on so the platform sends typed text.
//
// Editing happens once per frame, in the EventSystem's frame step right after the pointer
// events (see event_system.h): the frame's Input::inputString() is appended at the end of
// `text` (control characters and ill-formed UTF-8 dropped, `characterLimit` code points at
// most, each '\b' removing the last code point), then Enter commits and Esc cancels (Enter wins
// when both come in one frame). While focused the field uses up the Return, Escape and
// Backspace presses (Input::UseKeyDown), so the game does not react to them too. Any other pointer
// press (on another widget, or on nothing) and disabling, deactivating or destroying the field
// commit. Committing raises onEndEdit; cancelling restores the text of the moment of focus and
// raises nothing.
//
// Display, in LateUpdate and only when something changed: textComponent shows `text`, then
// while focused the input method's composition and a caret "|" blinking every 0.5 s of real
// time (also while game time is stopped), with rich text off so markup shows as typed; the
// placeholder is enabled only while `text` is empty and the field is not focused. The field
// owns textComponent's text: write `text`, never the Text.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/pointer_handler.h"
#include "engine/ui/selectable.h"

namespace vorx {

class Text;

class InputField final : public Selectable, public IPointerDownHandler {
public:
    /// The entered text (UTF-8). Code may set it at any time; the display follows.
    std::string text;
    /// Longest text typing may produce, in Unicode code points; 0 means no limit. Text set by
    /// code is not cut.
    int characterLimit = 0;
    /// The child Text that shows the entry; may be null.
    Ref<Text> textComponent;
    /// Hint shown while the field is empty and not focused; may be null.
    Ref<Text> placeholder;
    /// Called in order with the text whenever an edit is committed (never on cancel).
    std::vector<std::function<void(const std::string&)>> onEndEdit;

    /// True while this field receives typed text.
    bool isFocused() const { return m_focused; }
    /// Starts editing: remembers the text for a cancel, turns text input on, and commits any
    /// other focused field first. No-op when already focused or not active and enabled.
    void ActivateInputField();
    /// Ends editing and commits: text input off, then onEndEdit with the text. No-op when not
    /// focused.
    void DeactivateInputField();
    /// Ends editing without committing: text back to what it was at focus, text input off,
    /// onEndEdit not raised. No-op when not focused.
    void CancelInputField();
    /// The focused field, or nullptr.
    static InputField* focused();

    /// A press on the field focuses it (when IsInteractable(); `interactable` off does not stop
    /// ActivateInputField from code).
    void OnPointerDown(PointerEventData& eventData) override;
    /// Enter on the field while it has the navigation focus starts editing, as a press does.
    void OnSubmit() override;
    /// Brings textComponent and placeholder up to date.
    void LateUpdate() override;
    /// A field that goes away while focused commits.
    void OnDisable() override;

private:
    friend class EventSystem;
    /// A pointer went down on `target` (null: nothing): the focused field commits unless
    /// `target` is the field or inside it. Before the press is delivered.
    static void PointerPressed(const GameObject* target);
    /// Feeds the frame's typed text, Enter and Esc to the focused field. Once per frame, after
    /// Input::BeginFrame and the pointer events.
    static void ProcessFocusedInput();

    /// Appends typed UTF-8 to `text` under the rules above; true when `text` changed.
    bool Type(const std::string& typed);
    /// Leaves focus; `commit` raises onEndEdit.
    void EndEdit(bool commit);
    void Refresh();

    std::string m_textAtFocus;
    // What textComponent was last built from, so a steady frame builds nothing.
    std::string m_shownText;
    std::string m_shownComposition;
    Ref<Text> m_shownTarget;
    int64_t m_blinkStartNs = 0;  // real time the caret last (re)started its visible half
    bool m_shownCaret = false;
    bool m_shownFocused = false;
    bool m_dirty = true;
    bool m_focused = false;
};

}  // namespace vorx
