#pragma once
// The city of the arena: ground, outer walls and every building, built from the arena data.

namespace vorx {

struct ArenaData;
class GameObject;
class Scene;

/// Builds the city under a root named "City" and returns the root. Buildings are static
/// colliders with a mesh renderer and their building component, in file order.
GameObject* BuildCity(Scene& scene, const ArenaData& arena);

}  // namespace vorx
