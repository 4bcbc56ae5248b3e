#pragma once
// Private to engine/physics: ground footprints in a form Box2D takes.
//
// Box2D asserts on polygons its own hull step cannot handle (nearly collinear points, more than
// eight hull vertices after rounding, no area) and misbehaves on non-finite or enormous values.
// Every footprint piece passes through MakeBox2DSafe right before it becomes a Box2D shape: a
// piece Box2D would take as it is stays exactly as it is, so ordinary shapes keep their fixtures
// bit for bit; anything else is rebuilt robustly (weld, hull, drop collinear vertices) or replaced
// by an oriented box or a circle.

#include <cstdint>

#include "engine/core/math.h"

namespace vorx::physics_internal {

/// Box2D's linear slop (world units): points closer than this are welded into one.
inline constexpr float kWeldDistance = 0.005f;
/// Smallest half-extent and radius of a piece (world units).
inline constexpr float kMinExtent = 0.005f;
/// Smallest area of a polygon piece (square world units).
inline constexpr float kMinArea = 1e-4f;
/// Coordinates and radii stay within this distance of the body's origin (world units); the
/// arena is a few hundred units across, so only broken transforms reach it.
inline constexpr float kMaxCoordinate = 1.0e4f;

/// One convex piece of a footprint, in the body's Box2D coordinates.
struct Footprint {
    enum Kind : uint8_t { kCircle, kPolygon };
    Kind kind = kCircle;
    Vec2 centre;
    float radius = 0;
    Vec2 vertices[8];
    int count = 0;
};

/// Convex polygon around `points` (at most 8; non-finite ones are skipped by the caller), with
/// near-duplicates welded and collinear points dropped; a thin strip or a small square when they
/// are (nearly) on a line or a point. The result may still be one Box2D rejects: MakeBox2DSafe.
void HullOf(Vec2* points, int n, Footprint& out);
/// A rectangle of half-width `half` around the segment a-b, counter-clockwise.
void StripOf(Vec2 a, Vec2 b, float half, Footprint& out);
/// A circle of at least kMinExtent radius.
void CircleOf(Vec2 centre, float radius, Footprint& out);

/// True when b2PolygonShape::Set and the mass computation take these vertices without asserting
/// (Box2D 2.4's welding, gift-wrapping hull and area checks, replayed in the same arithmetic),
/// every value is finite and within kMaxCoordinate, and the area is not vanishing.
bool Box2DAcceptsPolygon(const Vec2* vertices, int count);
/// True when `fp` can go to Box2D as it is.
bool Box2DAccepts(const Footprint& fp);

/// Leaves `fp` as it is when Box2DAccepts; otherwise rebuilds it: the polygon's finite points are
/// clamped, welded at kWeldDistance, hulled in double precision and cleared of vertices within
/// kWeldDistance of their neighbours' line; what is left is a polygon when it has area, else an
/// oriented box around the points' spine, else a circle. Returns false when `fp` was changed.
/// Afterwards Box2DAccepts(fp) holds.
bool MakeBox2DSafe(Footprint& fp);

/// True when Box2D can give a body's mass and inertia a share of this piece: its inertia about
/// its own centre is not lost in rounding next to its inertia about the body's origin. Box2D
/// moves the inertia to the centre of mass by a float subtraction and asserts that some is left;
/// a small piece far from its body's origin would leave none. A piece that fails adds no mass.
bool CarriesMass(const Footprint& fp);

}  // namespace vorx::physics_internal
