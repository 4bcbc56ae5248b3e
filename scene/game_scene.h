#pragma once
// The one game scene, assembled in code: the menu shell, the match controller, the local tank,
// the match HUD and the three end screens. Objects are created in the child positions the game
// code looks them up by.

#include <string>

#include "engine/core/object.h"

namespace vorx {

struct ArenaData;
class GameObject;
class LevelManager;
class Maintainer;
class PlayerBase;
class Scene;
class Transform;

/// Builds the scene and keeps handles to its main objects (for the headless runner and tests).
class GameScene {
public:
    /// Builds everything into `scene` (called by the engine's scene builder on every load).
    void Build(Scene& scene);

    /// The arena layout, read from the game data's arena.json once per process (empty, with
    /// one logged error, when it cannot be read).
    static const ArenaData& Arena();
    /// Why the arena could not be read (empty when it was); reading it logs nothing.
    static const std::string& ArenaError();

    LevelManager* levelManager() const { return m_levelManager.get(); }
    Maintainer* maintainer() const { return m_maintainer.get(); }
    PlayerBase* localTank() const { return m_localTank.get(); }
    GameObject* menu() const { return m_menu.get(); }

private:
    Ref<LevelManager> m_levelManager;
    Ref<Maintainer> m_maintainer;
    Ref<PlayerBase> m_localTank;
    Ref<GameObject> m_menu;
};

}  // namespace vorx
