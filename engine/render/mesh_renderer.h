#pragma once
// Draw data of a visible object: which built-in mesh, its materials and bounds. The renderer
// reads it; game code swaps materials (see-through buildings) and reads bounds (effect sizes).

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

/// Built-in low-poly meshes made in code.
enum class MeshKind : uint8_t {
    Cube,
    Block,
    Tower,
    Prop,
    TankHull,
    TankTurret,
    TankBarrel,
    Missile,
    Pickup,
    Crown,
    Ground,
};

/// How a surface is shaded. Plain values: copying a material copies the look.
struct Material {
    Color color = Color::white();
    /// Drawn blended, without writing depth (the see-through material).
    bool transparent = false;
    /// Lit by the scene light; unlit surfaces show their colour as is.
    bool lit = true;
    /// A variant index the renderer may use (window bands by level, pickup kind...).
    int variant = 0;
};

/// Axis-aligned box: centre and full size.
struct Bounds {
    Vec3 center;
    Vec3 size;
    /// Half the size.
    Vec3 extents() const { return size * 0.5f; }
};

class MeshRenderer final : public Component {
public:
    MeshKind mesh = MeshKind::Cube;
    std::vector<Material> materials{Material{}};
    /// Bounds of the mesh in the object's local space (before its scale and rotation).
    Bounds localBounds{{0, 0.5f, 0}, {1, 1, 1}};

    /// World-space box around the mesh (from the transform's position, rotation and scale).
    Bounds bounds() const;
    /// The first material (shorthand for single-material meshes).
    Material& material() { return materials.front(); }
};

}  // namespace vorx
