// The GLES backend's meshes: the built-in low-poly meshes made in code, and the instance
// batches that draw each of them with one call.

#include "engine/render/gles_internal.h"

#include <cstring>

namespace vorx::gles {

// Makes the built-in meshes out of a few boxes, pyramids and other simple solids, and draws many
// copies of each with one instanced call. BuildMesh returns a mesh's vertices and indices on the
// CPU, and FillInstance turns a placement into the matrix, colour and parameters of one copy.
// MakeBatch ties a mesh's GL buffers to a new instance buffer, so those mesh buffers must exist
// first. Each frame's items then go through Upload before DrawBatch, which reads its instance
// count from the same list; changing the list between the two would draw stale or missing data.
Color Hex(unsigned rgb) {
    return Color::FromHex(rgb);
}

// Meshes are modelled around the origin in a box of about -0.5 to 0.5, y up, because FillInstance
// scales them by the size of the object's bounds. Parts beyond 0.5 overhang those bounds in
// proportion: a roof edge at 0.54 on an object 10 units deep lies 5.4 from its centre.
MeshBuilder BuildMesh(MeshId id) {
    // Indices are 16-bit, so one mesh can address at most 65536 vertices. A Box without its bottom
    // face takes 5 quads, 20 vertices and 30 indices; the car's 8 boxes make 160 vertices and 240
    // indices.
    MeshBuilder m;
    const Color white = Color::white();
    switch (id) {
        case kMeshCube:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, white, kPartTinted);
            break;
        case kMeshBlock:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.42f, 0.5f}, white, kPartWall);
            m.Box({-0.5f, 0.42f, -0.5f}, {0.5f, 0.46f, 0.5f}, Hex(0xE9E4DA), kPartFixed);
            m.Box({-0.42f, 0.42f, -0.42f}, {0.42f, 0.45f, 0.42f}, Hex(0x77808C), kPartFixed);
            m.Box({0.05f, 0.45f, 0.0f}, {0.3f, 0.5f, 0.3f}, Hex(0xBFC5CC), kPartFixed);
            break;
        case kMeshHouse:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.15f, 0.5f}, white, kPartWall);
            // Only the y of the first corner sets the eaves' height. The roof reaches 0.02 past
            // the walls in x and 0.04 in z, with its ridge along x.
            m.Gable({-0.52f, 0.15f, -0.54f}, {0.52f, 0.15f, 0.54f}, 0.5f, Hex(0xC8553D),
                    kPartFixed);
            break;
        case kMeshTower:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.36f, 0.5f}, white, kPartWall);
            m.Box({-0.4f, 0.36f, -0.4f}, {0.4f, 0.47f, 0.4f}, white, kPartWall);
            m.Box({-0.42f, 0.36f, -0.42f}, {0.42f, 0.37f, 0.42f}, Hex(0xE0E4EA), kPartFixed);
            m.Box({-0.34f, 0.47f, -0.34f}, {0.34f, 0.48f, 0.34f}, Hex(0x6B7480), kPartFixed);
            m.Box({-0.03f, 0.48f, -0.03f}, {0.03f, 0.5f, 0.03f}, Hex(0xFF4444), kPartGlow);
            break;
        case kMeshBench:
            m.Box({-0.5f, -0.1f, -0.5f}, {0.5f, 0.05f, 0.15f}, Hex(0xB5793F), kPartFixed);
            m.Box({-0.5f, 0.1f, 0.25f}, {0.5f, 0.5f, 0.45f}, Hex(0xB5793F), kPartFixed);
            m.Box({-0.45f, -0.5f, -0.4f}, {-0.35f, -0.1f, 0.4f}, Hex(0x3A3A40), kPartFixed);
            m.Box({0.35f, -0.5f, -0.4f}, {0.45f, -0.1f, 0.4f}, Hex(0x3A3A40), kPartFixed);
            break;
        case kMeshLamp:
            m.Box({-0.1f, -0.5f, -0.1f}, {0.1f, 0.38f, 0.1f}, Hex(0x3C4250), kPartFixed);
            m.Box({-0.3f, 0.38f, -0.3f}, {0.3f, 0.46f, 0.3f}, Hex(0x3C4250), kPartFixed);
            m.Box({-0.24f, 0.3f, -0.24f}, {0.24f, 0.38f, 0.24f}, Hex(0xFFE9A8), kPartGlow);
            break;
        case kMeshTree:
            m.Box({-0.12f, -0.5f, -0.12f}, {0.12f, -0.05f, 0.12f}, Hex(0x8A5A33), kPartFixed);
            // The two crowns overlap so that no gap shows: at y = 0.1, where the upper one starts
            // 0.38 wide to each side, the lower one has narrowed to 0.5 * 0.15 / 0.45, about 0.17.
            // The trunk's top at -0.05 also ends inside the lower crown.
            m.Pyramid({-0.5f, -0.2f, -0.5f}, {0.5f, -0.2f, 0.5f}, 0.25f, Hex(0x4FA85A), kPartFixed);
            m.Pyramid({-0.38f, 0.1f, -0.38f}, {0.38f, 0.1f, 0.38f}, 0.5f, Hex(0x67C06E),
                      kPartFixed);
            break;
        case kMeshBin:
            m.Box({-0.4f, -0.5f, -0.4f}, {0.4f, 0.3f, 0.4f}, Hex(0x3E8E5E), kPartFixed);
            m.Box({-0.46f, 0.3f, -0.46f}, {0.46f, 0.5f, 0.46f}, Hex(0x2C6B46), kPartFixed);
            break;
        case kMeshHydrant:
            m.Box({-0.3f, -0.5f, -0.3f}, {0.3f, 0.3f, 0.3f}, Hex(0xE63B2E), kPartFixed);
            m.Box({-0.2f, 0.3f, -0.2f}, {0.2f, 0.5f, 0.2f}, Hex(0xB82A20), kPartFixed);
            m.Box({-0.5f, -0.1f, -0.12f}, {0.5f, 0.1f, 0.12f}, Hex(0xB82A20), kPartFixed);
            break;
        case kMeshCar:
            m.Box({-0.5f, -0.3f, -0.5f}, {0.5f, 0.1f, 0.5f}, white, kPartTinted);
            m.Box({-0.42f, 0.1f, -0.28f}, {0.42f, 0.48f, 0.22f}, Hex(0x2D3A4E), kPartFixed);
            // The values are each wheel's low corner, so the pairs are not symmetric numbers, but
            // the wheels are: x runs from -0.52 to -0.36 and from 0.36 to 0.52. They stand 0.02
            // out of the body's sides, which keeps their outer faces from coinciding with it.
            for (float x : {-0.52f, 0.36f})
                for (float z : {-0.4f, 0.2f})
                    m.Box({x, -0.5f, z}, {x + 0.16f, -0.15f, z + 0.22f}, Hex(0x1E1E22), kPartFixed);
            m.Box({-0.4f, -0.15f, 0.5f}, {-0.2f, 0.0f, 0.52f}, Hex(0xFFF3C0), kPartGlow);
            m.Box({0.2f, -0.15f, 0.5f}, {0.4f, 0.0f, 0.52f}, Hex(0xFFF3C0), kPartGlow);
            break;
        case kMeshKiosk:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.25f, 0.5f}, white, kPartTinted);
            m.Box({-0.58f, 0.25f, -0.58f}, {0.58f, 0.36f, 0.58f}, Hex(0xF2F2F2), kPartFixed);
            m.Pyramid({-0.58f, 0.36f, -0.58f}, {0.58f, 0.36f, 0.58f}, 0.5f, Hex(0xE84A5F),
                      kPartFixed);
            break;
        case kMeshHull:
            m.Box({-0.4f, -0.25f, -0.5f}, {0.4f, 0.5f, 0.42f}, white, kPartTinted);
            m.Box({-0.4f, 0.0f, 0.42f}, {0.4f, 0.35f, 0.55f}, Color{0.85f, 0.85f, 0.85f},
                  kPartTinted);
            m.Box({-0.56f, -0.5f, -0.55f}, {-0.34f, 0.25f, 0.6f}, Hex(0x2B2D33), kPartFixed);
            m.Box({0.34f, -0.5f, -0.55f}, {0.56f, 0.25f, 0.6f}, Hex(0x2B2D33), kPartFixed);
            break;
        case kMeshTurret:
            // Colour components may exceed 1 because vertex colours are stored and passed to the
            // shader as floats, without clamping.
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, Color{1.12f, 1.12f, 1.12f},
                  kPartTinted);
            m.Box({-0.2f, 0.5f, -0.35f}, {0.15f, 0.65f, 0.0f}, Color{0.7f, 0.7f, 0.7f},
                  kPartTinted);
            break;
        case kMeshBarrel:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, Hex(0x3A3D44), kPartFixed);
            m.Box({-0.7f, -0.7f, 0.35f}, {0.7f, 0.7f, 0.5f}, Hex(0x24262B), kPartFixed);
            break;
        case kMeshMissile:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.2f}, white, kPartTinted);
            m.Pyramid({-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.2f}, 0.0f, white, kPartGlow);
            m.Box({-0.3f, -0.3f, -0.6f}, {0.3f, 0.3f, -0.5f}, Hex(0xFFF0A0), kPartGlow);
            break;
        case kMeshPickupAoE:
            m.Octahedron({0, 0, 0}, 0.5f, white, kPartTinted);
            m.Box({-0.12f, -0.12f, -0.12f}, {0.12f, 0.12f, 0.12f}, white, kPartGlow);
            break;
        case kMeshPickupSpeed:
            // Two chevrons pointing forward (+z).
            for (float z : {-0.35f, 0.05f}) {
                m.Box({-0.45f, -0.15f, z}, {-0.05f, 0.15f, z + 0.15f}, white, kPartTinted);
                m.Box({0.05f, -0.15f, z}, {0.45f, 0.15f, z + 0.15f}, white, kPartTinted);
                // The middle piece leads the two wings by 0.1 and overlaps them, which gives the
                // point. With z = -0.35 the wings span -0.35 to -0.2 and the middle -0.25 to 0;
                // the second chevron starts at 0.05.
                m.Box({-0.2f, -0.15f, z + 0.1f}, {0.2f, 0.15f, z + 0.35f}, white, kPartTinted);
            }
            break;
        case kMeshPickupLevel:
            m.Box({-0.15f, -0.5f, -0.15f}, {0.15f, 0.05f, 0.15f}, white, kPartTinted);
            m.Pyramid({-0.42f, 0.05f, -0.42f}, {0.42f, 0.05f, 0.42f}, 0.5f, white, kPartTinted);
            break;
        case kMeshCrown:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, -0.1f, 0.5f}, white, kPartTinted);
            // Spikes are centred 0.35 out with a half width of 0.15, so their outer edges meet the
            // band's at 0.5.
            for (float x : {-0.35f, 0.35f})
                for (float z : {-0.35f, 0.35f})
                    m.Pyramid({x - 0.15f, -0.1f, z - 0.15f}, {x + 0.15f, -0.1f, z + 0.15f}, 0.5f,
                              white, kPartTinted);
            m.Box({-0.12f, -0.4f, -0.52f}, {0.12f, -0.2f, -0.5f}, Hex(0xE8324A), kPartGlow);
            break;
        case kMeshPlane:
            // A single face without thickness, wound to face up, so with back faces culled it is
            // visible only from above.
            m.Quad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f},
                   {0, 1, 0}, white, kPartFlat);
            break;
        // Not a mesh; it yields an empty builder. Listing it instead of a default lets compilers
        // warn when a new MeshId has no case.
        case kMeshCount:
            break;
    }
    return m;
}

// Instance matrix: the transform's position, rotation and scale times the mesh's local bounds.
void FillInstance(Instance& inst, Vec3 pos, Quat rot, Vec3 scale, const Bounds& b, Color color,
                  Vec3 size, float kind) {
    // Scale and bounds size multiply per axis: scale (2, 1, 1) with bounds of size (1, 2, 4) gives
    // (2, 2, 4).
    const Vec3 s = Vec3::Scale(scale, b.size);
    // The bounds' centre is an offset in the object's own space, so it is scaled and rotated
    // before the position is added. With a centre of y = 1 and a height of 2, an unrotated mesh's
    // bottom at -0.5 lands exactly at pos.y.
    const Vec3 c = pos + rot * Vec3::Scale(scale, b.center);
    const Vec3 cx = rot * Vec3{s.x, 0, 0}, cy = rot * Vec3{0, s.y, 0}, cz = rot * Vec3{0, 0, s.z};
    // Column-major, as GL expects: three scaled axes, then the translation.
    const float m[16] = {cx.x, cx.y, cx.z, 0, cy.x, cy.y, cy.z, 0,
                         cz.x, cz.y, cz.z, 0, c.x,  c.y,  c.z,  1};
    std::memcpy(inst.m, m, sizeof m);
    inst.color[0] = color.r;
    inst.color[1] = color.g;
    inst.color[2] = color.b;
    inst.color[3] = color.a;
    inst.params[0] = size.x;
    inst.params[1] = size.y;
    inst.params[2] = size.z;
    // Negative kinds mark the flat ground pieces.
    inst.params[3] = kind;
}
void GlesBackend::MakeBatch(Batch& batch, MeshId mesh) {
    glGenVertexArrays(1, &batch.vao);
    glBindVertexArray(batch.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_meshVbo[mesh]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    // Byte offsets follow Vertex: three position floats take 12 bytes, three normal floats end at
    // 24. Changing the struct means changing these.
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    // The vertex array records this binding, so it must be made while batch.vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_meshIbo[mesh]);
    glGenBuffers(1, &batch.instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, batch.instanceVbo);
    // Instance is six groups of four floats, at locations 3 to 8: four matrix columns, colour,
    // params. Attribute a starts at byte a * 16, so params (a = 5) starts at 80. The divisor of 1
    // advances them once per instance, not per vertex.
    for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexAttribArray(3 + a);
        glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(static_cast<uintptr_t>(a * 16)));
        glVertexAttribDivisor(3 + a, 1);
    }
    glBindVertexArray(0);
}

void GlesBackend::Upload(Batch& batch) {
    if (batch.items.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, batch.instanceVbo);
    const auto bytes = static_cast<GLsizeiptr>(batch.items.size() * sizeof(Instance));
    if (batch.items.size() > batch.capacity) {
        // Capacity counts instances, not bytes, and never shrinks. The half extra plus 16 avoids
        // reallocating at each small rise: 100 items reserve 166. The buffer keeps its name, so
        // the attribute pointers set in MakeBatch remain valid.
        batch.capacity = batch.items.size() + batch.items.size() / 2 + 16;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.capacity * sizeof(Instance)),
                     nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, batch.items.data());
}

void GlesBackend::DrawBatch(Batch& batch, MeshId mesh, RenderStats& stats) {
    if (batch.items.empty()) return;
    glBindVertexArray(batch.vao);
    // The mesh must be the one given to MakeBatch, since the index count comes from it while the
    // indices come from the vertex array. The caller has to have the program in use already.
    glDrawElementsInstanced(GL_TRIANGLES, m_meshIndexCount[mesh], GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(batch.items.size()));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(batch.items.size());
}

}  // namespace vorx::gles
