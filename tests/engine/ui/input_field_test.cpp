// The text field: focus from presses, typing (UTF-8, the limit, Backspace), Enter, Esc, what
// ends an edit, and what its Text shows (composition, caret blink, markup, placeholder).

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx::uitest {
namespace {

/// A canvas with a name field (and its Text and placeholder children), a second field and a
/// button; every onEndEdit goes into `ended` as "<field>:<text>".
class Fields : public UiTest {
protected:
    static constexpr Vec2 kOnField{150, 130};
    static constexpr Vec2 kOnSecond{150, 230};
    static constexpr Vec2 kOnButton{150, 430};
    static constexpr Vec2 kOnNothing{600, 1000};

    Fields() {
        Input::SetTextInputActive(false);
        Build();
    }
    ~Fields() override {
        Reload();  // a focused field commits into `ended` while it still exists
        Input::SetTextInputActive(false);
    }

    void Build() {
        // A listener's target in an earlier root: a reload that committed mid-teardown would
        // find it freed already.
        profile = scene().CreateGameObject("Profile");
        canvas = MakeCanvas("Canvas");
        field = MakeField("Name", 100, 100);
        second = MakeField("Second", 100, 200);
        button = MakeWidget("Button", canvas, 100, 400, 300, 60)->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
        Frame();
    }
    InputField* MakeField(const std::string& name, float x, float y) {
        GameObject* go = MakeWidget(name, canvas, x, y, 300, 60);
        auto* f = go->AddComponent<InputField>();
        f->textComponent = MakeWidget("Text", go, 0, 0, 300, 60, false)->AddComponent<Text>();
        f->placeholder = MakeWidget("Placeholder", go, 0, 0, 300, 60, false)->AddComponent<Text>();
        f->onEndEdit.push_back([this, name](const std::string& t) {
            ended.push_back(name + ":" + t + (profile ? "" : " (too late)"));
        });
        return f;
    }

    void Tap(Vec2 p) {
        Down(p);
        Up(p);
    }
    /// Queues `utf8` as typed text (and `\b` as Backspace presses) and runs one frame.
    void Type(const std::string& utf8) {
        Input::InjectText(utf8);
        Frame();
    }
    /// Presses `key` and runs the frame that sees it go down (its release waits for the next).
    void Press(KeyCode key) {
        Input::InjectKey(key, true);
        Input::InjectKey(key, false);
        Frame();
    }
    const std::string& shown() const { return field->textComponent->text; }

    Ref<GameObject> profile;
    GameObject* canvas = nullptr;
    InputField* field = nullptr;
    InputField* second = nullptr;
    Button* button = nullptr;
    int clicks = 0;
    std::vector<std::string> ended;
};

TEST_F(Fields, APressFocusesAndAPressOutsideCommits) {
    Down(kOnField);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(InputField::focused(), field);
    EXPECT_TRUE(Input::textInputActive());
    Up(kOnField);
    Type("Zoë");

    struct Case {
        const char* name;
        Vec2 press;
        std::vector<std::string> ended;  // after the press
        InputField* focusedAfter;
        int clicks;
    };
    const Case cases[] = {
        // A press on the field or inside it keeps the edit going.
        {"on the field", kOnField, {}, field, 0},
        {"on nothing", kOnNothing, {"Name:Zoë"}, nullptr, 0},
        // The widget pressed hears its press as usual.
        {"on a button", kOnButton, {"Name:Zoë"}, nullptr, 1},
        // Focus moves: the first field commits, the second one edits.
        {"on another field", kOnSecond, {"Name:Zoë"}, second, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->ActivateInputField();
        ended.clear();
        clicks = 0;
        Tap(c.press);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(InputField::focused(), c.focusedAfter);
        EXPECT_EQ(field->isFocused(), c.focusedAfter == field);
        EXPECT_EQ(Input::textInputActive(), c.focusedAfter != nullptr);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(field->text, "Zoë");
    }
    // One focused field at a time, whichever way focus is taken.
    field->ActivateInputField();
    EXPECT_TRUE(field->isFocused());
    EXPECT_FALSE(second->isFocused());
}

TEST_F(Fields, TypingAppendsCodePointsWithinTheLimit) {
    struct Case {
        const char* name;
        std::string start;
        int limit;
        std::vector<std::string> frames;  // typed text of successive frames
        std::string expected;
    };
    const Case cases[] = {
        {"latin with a diaeresis", "", 0, {"Z", "oë"}, "Zoë"},
        {"cjk", "", 0, {"東京"}, "東京"},
        {"appended to the text at focus", "Big ", 0, {"Tiger"}, "Big Tiger"},
        {"limit counts code points, not bytes", "", 3, {"東京タワー"}, "東京タ"},
        {"limit across frames", "", 4, {"Zo", "ë東京"}, "Zoë東"},
        {"four-byte characters", "", 2, {"😀a😀"}, "😀a"},
        {"limit counts text set by code", "東京", 3, {"abc"}, "東京a"},
        {"backspace over a two-byte character", "", 0, {"Zoë\b"}, "Zo"},
        {"backspace over a three-byte character", "", 0, {"東京", "\b"}, "東"},
        {"backspace over a four-byte character", "a😀", 0, {"\b"}, "a"},
        {"backspace on empty text", "a", 0, {"\b\b\b", "b"}, "b"},
        {"backspace makes room under the limit", "", 2, {"ab", "c\bc", "\bd"}, "ad"},
        {"control characters dropped", "", 0, {"a\tb\nc\r\x7f\x1b", "\xc2\x85\xe2\x80\xa8"}, "abc"},
        {"stray bytes dropped",
         "",
         0,
         {"a\xff"
          "b\x80"
          "c"},
         "abc"},
        {"overlong form dropped",
         "",
         0,
         {"\xc0\xaf"
          "x\xe0\x80\xaf"},
         "x"},
        {"surrogate dropped",
         "",
         0,
         {"\xed\xa0\x80"
          "y"},
         "y"},
        {"beyond U+10FFFF dropped",
         "",
         0,
         {"\xf4\x90\x80\x80"
          "z"},
         "z"},
        // A character cut between two frames is ill-formed in each.
        {"cut-off sequence dropped", "", 0, {"\xe6\x9d", "\x97q"}, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->text = c.start;
        field->characterLimit = c.limit;
        field->ActivateInputField();
        for (const std::string& typed : c.frames)
            Type(typed);
        EXPECT_EQ(field->text, c.expected);
        field->DeactivateInputField();
    }
}

TEST_F(Fields, EnterCommitsOnceAndEscRestoresTheTextAtFocus) {
    field->text = "old";
    Tap(kOnField);
    Type("er");
    // Typed in the same frame as Enter: part of what is committed.
    Input::InjectText("!");
    Press(KeyCode::Return);
    EXPECT_EQ(ended, (std::vector<std::string>{"Name:older!"}));
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(Input::textInputActive());
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return)) << "the game must not see the Enter";
    Frame();
    Press(KeyCode::Return);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
    EXPECT_EQ(ended.size(), 1u);

    Tap(kOnField);
    Type("\b\b\b\bnew");
    EXPECT_EQ(field->text, "olnew");
    Press(KeyCode::Escape);
    EXPECT_EQ(field->text, "older!");
    EXPECT_EQ(ended.size(), 1u) << "a cancel raises no onEndEdit";
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(Input::textInputActive());
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape)) << "the game must not pause on it";
    // Without a focused field, Esc is the game's.
    Frame();  // the release of the Esc before
    Press(KeyCode::Escape);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_EQ(field->text, "older!");
}

TEST_F(Fields, AFieldThatGoesAwayWhileFocusedCommits) {
    struct Case {
        const char* name;
        std::function<void()> hide;
    };
    const Case cases[] = {
        {"object deactivated", [this] { field->gameObject()->SetActive(false); }},
        {"parent deactivated", [this] { canvas->SetActive(false); }},
        {"component disabled", [this] { field->SetEnabled(false); }},
        {"object destroyed", [this] { Destroy(field->gameObject()); }},
        {"scene reloaded", [this] { Reload(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload();
        Build();
        ended.clear();
        Tap(kOnField);
        Type("Zoë");
        c.hide();
        Frame();
        EXPECT_EQ(ended, (std::vector<std::string>{"Name:Zoë"}));
        EXPECT_EQ(InputField::focused(), nullptr);
        EXPECT_FALSE(Input::textInputActive());
        Type("more");  // goes nowhere
        EXPECT_EQ(ended.size(), 1u);
    }
}

TEST_F(Fields, TheTextShowsTheEntryCompositionAndCaretLiterally) {
    Text* hint = field->placeholder;
    EXPECT_TRUE(hint->enabled());
    Tap(kOnField);
    EXPECT_EQ(shown(), "|");
    EXPECT_FALSE(hint->enabled()) << "no placeholder while focused";

    // The input method's composition follows the text until it is committed as typed text.
    Type("Zoë ");
    Input::InjectComposition("とうきょう");
    Frame();
    EXPECT_EQ(shown(), "Zoë とうきょう|");
    EXPECT_EQ(field->text, "Zoë ");
    Input::InjectComposition("");
    Type("東京");
    EXPECT_EQ(shown(), "Zoë 東京|");
    EXPECT_EQ(field->text, "Zoë 東京");

    // Markup is shown as typed, whether typed or set by code.
    Type("<b>");
    EXPECT_EQ(shown(), "Zoë 東京<b>|");
    field->DeactivateInputField();
    field->text = "<color=#f00>Bob</color>";
    Frame();
    EXPECT_EQ(shown(), "<color=#f00>Bob</color>");
    EXPECT_FALSE(field->textComponent->richText);
    EXPECT_FALSE(hint->enabled());
    field->text.clear();
    Frame();
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(hint->enabled());

    // A steady frame leaves the Text alone: nothing is rebuilt while nothing changed.
    field->textComponent->text = "untouched";
    Frame();
    EXPECT_EQ(shown(), "untouched");
}

TEST_F(Fields, TheCaretBlinksOnRealTimeAlsoWhileGameTimeIsStopped) {
    Time::SetTimeScale(0);
    Down(kOnField);  // the focusing frame shows the caret
    std::string blink;
    for (int i = 1; i < 60; ++i) {  // 1.2 s in frames of 0.02 s
        blink += shown() == "|" ? '1' : '0';
        Frame();
    }
    blink += shown() == "|" ? '1' : '0';
    EXPECT_EQ(blink, std::string(25, '1') + std::string(25, '0') + std::string(10, '1'));

    // Typing restarts the visible half, so the caret is there while one types.
    for (int i = 0; i < 16; ++i)
        Frame();
    ASSERT_EQ(shown(), "");
    Type("a");
    EXPECT_EQ(shown(), "a|");
}

}  // namespace
}  // namespace vorx::uitest
