#include "game/control/player_user.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/text.h"
#include "game/match/global.h"

namespace vorx {

void PlayerUser::SetUsername() {
    username = Global::username();
    Transform* t = transform();
    if (t->childCount() > 0 && t->GetChild(0)->childCount() > 0)
        if (Text* label = t->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Text>()) label->text = username;
}

}  // namespace vorx
