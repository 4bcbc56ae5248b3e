#pragma once
// The three end screens (Classic ranking, Survival place, Hardcore share of the city), each
// with its rewarded-video offer, its failure message and the control to the next match.

#include <vector>

#include "engine/core/object.h"

namespace vorx {

class GameObject;
class Image;
class Scene;
class Text;
class Transform;

/// What the match controller is given of the end screens.
struct EndScreens {
    // Classic
    Ref<GameObject> classic;
    Ref<Text> classicTitle;
    Ref<Transform> levelList;
    Ref<GameObject> continueOffer;
    Ref<Text> classicFail;
    // Survival
    Ref<GameObject> survival;
    Ref<Text> survivalTitle;
    Ref<Text> survivalPlace;
    Ref<Text> survivalCoins;
    Ref<Transform> survivalRow;
    Ref<GameObject> survivalOffer;
    Ref<Text> survivalFail;
    // Hardcore
    Ref<GameObject> hardcore;
    Ref<Text> hardcoreTitle;
    Ref<Text> hardcoreCoins;
    Ref<Image> hardcoreBar;
    Ref<GameObject> hardcoreOffer;
    Ref<Text> hardcoreFail;
};

/// Builds the end screens, hidden, under `canvas`.
EndScreens BuildEndScreens(Scene& s, Transform* canvas);

}  // namespace vorx
