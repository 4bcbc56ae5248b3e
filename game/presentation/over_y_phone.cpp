#include "game/presentation/over_y_phone.h"

#include "engine/ui/animation.h"
#include "game/match/global.h"

namespace vorx {
namespace {

// Makes the "_over" clip the default; Play() finds nothing when the scene lacks it.
void UseTallVariant(Animation& anim) {
    anim.clip += "_over";
}

}  // namespace

void OverYPhone::Awake() {
    Animation* menu = menuAnim.get();
    if (!menu) return;
    if (Global::isOverYPhone) {
        UseTallVariant(*menu);
        for (const Ref<Animation>& a : anims)
            if (Animation* anim = a.get()) UseTallVariant(*anim);
    }
    menu->Play();
    menu->playAutomatically = true;
}

}  // namespace vorx
