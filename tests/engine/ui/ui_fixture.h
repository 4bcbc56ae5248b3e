#pragma once
// Shared helpers for the user-interface tests: an engine on a manual clock with an event
// system, builders for canvases and widgets placed in screen pixels, and finger helpers that
// queue input and run one frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"

namespace vorx::uitest {

class UiTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 0.02;

    UiTest() : engine(std::make_unique<ManualClock>()), events(engine) {
        Input::Reset();
        Screen::SetSize(720, 1280);
        engine.LoadScene(0);  // marks the (empty) scene loaded, so Reload() clears it
    }
    ~UiTest() override {
        Input::Reset();
        Time::SetTimeScale(1);
    }

    Scene& scene() { return engine.scene(); }
    /// Destroys everything in the scene, as a scene reload does.
    void Reload() { engine.LoadScene(0); }

    /// A screen-space canvas covering the screen.
    GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0, float scale = 1) {
        GameObject* go = scene().CreateGameObject(name);
        auto* canvas = go->AddComponent<Canvas>();
        canvas->sortingOrder = sortingOrder;
        canvas->scaleFactor = scale;
        go->AddComponent<RectTransform>();
        return go;
    }
    /// A rectangle at (x, y) from its parent's lower-left corner, of size w x h (canvas units),
    /// with its pivot at its own lower-left corner; with `raycast` it carries a hit Image.
    GameObject* MakeWidget(const std::string& name, GameObject* parent, float x, float y, float w,
                           float h, bool raycast = true) {
        GameObject* go = scene().CreateGameObject(name, parent->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = Vec2{0, 0};
        rt->anchoredPosition = {x, y};
        rt->sizeDelta = {w, h};
        if (raycast) go->AddComponent<Image>();
        return go;
    }

    /// One frame of the engine (input queued before it is applied in it).
    void Frame() { engine.Step(kFrame); }
    void Down(Vec2 p, int finger = 0) {
        Input::InjectTouch(finger, TouchPhase::Began, p);
        Frame();
    }
    void Move(Vec2 p, int finger = 0) {
        Input::InjectTouch(finger, TouchPhase::Moved, p);
        Frame();
    }
    void Up(Vec2 p, int finger = 0) {
        Input::InjectTouch(finger, TouchPhase::Ended, p);
        Frame();
    }

    Engine engine;
    EventSystem events;  // after the engine: goes first
};

}  // namespace vorx::uitest
