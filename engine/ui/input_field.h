#pragma once
// A one-line text entry. Plain data plus its end-of-editing event; the platform layer types into
// the focused field and ends editing on Enter or when focus leaves.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Text;

class InputField final : public Component {
public:
    std::string text;
    /// Shows the text (and, while editing, the caret).
    Ref<Text> textComponent;
    /// Shown while the text is empty and the field is not being edited.
    Ref<Text> placeholder;
    /// Longest text accepted (characters); 0 means no limit.
    int characterLimit = 0;
    /// Called with the text when editing ends.
    std::vector<std::function<void(const std::string&)>> onEndEdit;

    bool isFocused() const { return m_focused; }
    /// Starts editing (the platform sends typed text to the focused field).
    void ActivateInputField() { m_focused = true; }
    /// Ends editing and raises onEndEdit.
    void DeactivateInputField() {
        if (!m_focused) return;
        m_focused = false;
        for (auto& f : onEndEdit)
            if (f) f(text);
    }

private:
    bool m_focused = false;
};

}  // namespace vorx
