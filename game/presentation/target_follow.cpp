/*
 * Each frame, places this object at its target's position plus offset.
 */
#include "game/presentation/target_follow.h"

#include "engine/core/transform.h"

namespace vorx {

void TargetFollow::Update() {
    if (target) transform()->SetPosition(target->position() + offset);
}

}  // namespace vorx
