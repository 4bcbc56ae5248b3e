#include "engine/physics/footprint.h"

#include <box2d/b2_common.h>
#include <box2d/b2_math.h>
#include <box2d/b2_settings.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorx::physics_internal {

static_assert(kWeldDistance == b2_linearSlop, "footprints weld at Box2D's own scale");
static_assert(b2_maxPolygonVertices == 8, "a footprint polygon has at most eight vertices");

namespace {

float Cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool Bounded(Vec2 v) {
    return Finite(v) && std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate;
}

// --- The rebuild, in double precision -----------------------------------------------------------

/// Rebuilt pieces keep to half the bound, so a box around them still fits inside it.
constexpr double kClamp = 0.5 * kMaxCoordinate;

struct P {
    double x = 0, y = 0;
};
P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
double Cross(P o, P a, P b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
double Length(P v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
Vec2 ToVec2(P p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

/// Finite points clamped into the bound, near-duplicates welded; returns how many are left.
int CleanPoints(const Vec2* in, int n, P* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (!Finite(in[i])) continue;
        P p{std::clamp<double>(in[i].x, -kClamp, kClamp),
            std::clamp<double>(in[i].y, -kClamp, kClamp)};
        bool dup = false;
        for (int k = 0; k < m && !dup; ++k)
            dup = Length(p - out[k]) < kWeldDistance;
        if (!dup) out[m++] = p;
    }
    return m;
}

/// Convex hull of `p` (m <= 8), counter-clockwise, exactly collinear points dropped.
int HullOfPoints(P* p, int m, P* h) {
    // Insertion sort by x, then y: at most eight points.
    for (int i = 1; i < m; ++i)
        for (int j = i;
             j > 0 && (p[j].x < p[j - 1].x || (p[j].x == p[j - 1].x && p[j].y < p[j - 1].y)); --j)
            std::swap(p[j], p[j - 1]);
    int k = 0;
    for (int i = 0; i < m; ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    for (int i = m - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    return std::max(0, k - 1);
}

/// Drops, one at a time and flattest first, hull vertices that lie within kWeldDistance of the
/// line through their neighbours: Box2D's hull step cannot tell such a vertex from its edge.
int DropFlatVertices(P* h, int k) {
    while (k >= 3) {
        int flattest = -1;
        double least = kWeldDistance;
        for (int i = 0; i < k; ++i) {
            P a = h[(i + k - 1) % k], b = h[i], c = h[(i + 1) % k];
            double base = Length(c - a);
            double height = base > 0 ? std::fabs(Cross(a, b, c)) / base : 0.0;
            if (height < least) {
                least = height;
                flattest = i;
            }
        }
        if (flattest < 0) break;
        std::copy(h + flattest + 1, h + k, h + flattest);
        --k;
    }
    return k;
}

double AreaOf(const P* h, int k) {
    double area = 0;
    for (int i = 0; i < k; ++i) {
        P a = h[i], b = h[(i + 1) % k];
        area += a.x * b.y - a.y * b.x;
    }
    return 0.5 * area;
}

/// The smallest circle around the points' bounding box centre that holds them all.
void CircleAround(const P* p, int m, Footprint& out) {
    P lo = p[0], hi = p[0];
    for (int i = 1; i < m; ++i) {
        lo = {std::min(lo.x, p[i].x), std::min(lo.y, p[i].y)};
        hi = {std::max(hi.x, p[i].x), std::max(hi.y, p[i].y)};
    }
    P c{0.5 * (lo.x + hi.x), 0.5 * (lo.y + hi.y)};
    double r = 0;
    for (int i = 0; i < m; ++i)
        r = std::max(r, Length(p[i] - c));
    CircleOf(ToVec2(c), static_cast<float>(std::min(r, kClamp)), out);
}

/// A box around the points, aligned with the line through the two farthest apart; false when
/// they are too close together to give that line.
bool OrientedBoxAround(const P* p, int m, Footprint& out) {
    P a{}, b{};
    double best = -1;
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j)
            if (double d = Length(p[i] - p[j]); d > best) {
                best = d;
                a = p[i];
                b = p[j];
            }
    if (best < 2 * kMinExtent) return false;
    P u{(b.x - a.x) / best, (b.y - a.y) / best};
    P n{-u.y, u.x};
    double t0 = 0, t1 = 0, s0 = 0, s1 = 0;
    for (int i = 0; i < m; ++i) {
        P d = p[i] - a;
        double t = d.x * u.x + d.y * u.y, s = d.x * n.x + d.y * n.y;
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
        s0 = std::min(s0, s);
        s1 = std::max(s1, s);
    }
    if (s1 - s0 < 2 * kMinExtent) {
        double mid = 0.5 * (s0 + s1);
        s0 = mid - kMinExtent;
        s1 = mid + kMinExtent;
    }
    auto at = [&](double t, double s) {
        return Vec2{static_cast<float>(a.x + u.x * t + n.x * s),
                    static_cast<float>(a.y + u.y * t + n.y * s)};
    };
    out.kind = Footprint::kPolygon;
    out.count = 4;
    out.vertices[0] = at(t0, s0);
    out.vertices[1] = at(t1, s0);
    out.vertices[2] = at(t1, s1);
    out.vertices[3] = at(t0, s1);
    return Box2DAccepts(out);
}

/// The robust polygon around `in`: see MakeBox2DSafe.
void RebuildPolygon(const Vec2* in, int n, Footprint& out) {
    P points[8];
    int m = CleanPoints(in, std::min(n, 8), points);
    if (m == 0) {
        CircleOf({}, kMinExtent, out);
        return;
    }
    P scratch[8];
    std::copy(points, points + m, scratch);
    P h[16];
    int k = DropFlatVertices(h, HullOfPoints(scratch, m, h));
    if (k >= 3 && AreaOf(h, k) >= kMinArea) {
        out.kind = Footprint::kPolygon;
        out.count = k;
        for (int i = 0; i < k; ++i)
            out.vertices[i] = ToVec2(h[i]);
        if (Box2DAccepts(out)) return;
    }
    if (OrientedBoxAround(points, m, out)) return;
    CircleAround(points, m, out);
}

}  // namespace

// --- Pieces as the shapes build them ------------------------------------------------------------

void StripOf(Vec2 a, Vec2 b, float half, Footprint& out) {
    Vec2 d = b - a;
    float len = d.magnitude();
    Vec2 u = len > 1e-6f ? d / len : Vec2{1, 0};
    Vec2 n{-u.y * half, u.x * half};
    out.kind = Footprint::kPolygon;
    out.count = 4;
    out.vertices[0] = a - n;
    out.vertices[1] = b - n;
    out.vertices[2] = b + n;
    out.vertices[3] = a + n;
}

void CircleOf(Vec2 centre, float radius, Footprint& out) {
    out.kind = Footprint::kCircle;
    out.centre = centre;
    out.radius = std::max(radius, kMinExtent);
}

void HullOf(Vec2* points, int n, Footprint& out) {
    // Weld near-duplicates first (an upright box projects each top corner onto a bottom one).
    int m = 0;
    for (int i = 0; i < n; ++i) {
        bool dup = false;
        for (int k = 0; k < m && !dup; ++k)
            dup = (points[i] - points[k]).sqrMagnitude() < kWeldDistance * kWeldDistance;
        if (!dup) points[m++] = points[i];
    }
    // Insertion sort by x, then y: at most eight points.
    for (int i = 1; i < m; ++i)
        for (int j = i;
             j > 0 && (points[j].x < points[j - 1].x ||
                       (points[j].x == points[j - 1].x && points[j].y < points[j - 1].y));
             --j)
            std::swap(points[j], points[j - 1]);
    // Monotone chain, counter-clockwise, collinear points dropped.
    Vec2 h[16];
    int k = 0;
    for (int i = 0; i < m; ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], points[i]) <= 0)
            --k;
        h[k++] = points[i];
    }
    for (int i = m - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(h[k - 2], h[k - 1], points[i]) <= 0)
            --k;
        h[k++] = points[i];
    }
    int count = std::max(0, k - 1);
    float area = 0;
    for (int i = 0; i < count; ++i) {
        Vec2 a = h[i], b = h[(i + 1) % count];
        area += a.x * b.y - a.y * b.x;
    }
    area *= 0.5f;
    if (count >= 3 && count <= 8 && area >= kMinArea) {
        out.kind = Footprint::kPolygon;
        out.count = count;
        for (int i = 0; i < count; ++i)
            out.vertices[i] = h[i];
        return;
    }
    // Degenerate: the two points farthest apart give the strip's spine.
    Vec2 a = m > 0 ? points[0] : Vec2{}, b = a;
    float best = -1;
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j)
            if (float d = (points[i] - points[j]).sqrMagnitude(); d > best) {
                best = d;
                a = points[i];
                b = points[j];
            }
    if ((b - a).sqrMagnitude() < 4 * kMinExtent * kMinExtent) {
        Vec2 c = (a + b) * 0.5f;
        a = c - Vec2{kMinExtent, 0};
        b = c + Vec2{kMinExtent, 0};
    }
    StripOf(a, b, kMinExtent, out);
}

// --- What Box2D takes ---------------------------------------------------------------------------

bool Box2DAcceptsPolygon(const Vec2* vertices, int count) {
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    for (int i = 0; i < count; ++i)
        if (!Bounded(vertices[i])) return false;

    // b2PolygonShape::Set, step by step in Box2D's own arithmetic. Welding:
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        b2Vec2 v(vertices[i].x, vertices[i].y);
        bool unique = true;
        for (int j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(v, ps[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        if (unique) ps[n++] = v;
    }
    if (n < 3) return false;

    // Gift wrapping from the right-most point; Box2D asserts when the wrap does not close within
    // eight vertices, which is what nearly collinear points do to it.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    for (int ih = i0;;) {
        if (m >= b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;

    b2Vec2 hv[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i)
        hv[i] = ps[hull[i]];
    // Edges of some length (Set), and an area both for the centroid (Set) and the mass
    // (ComputeMass); both sum triangles fanned out from the first vertex. A margin over Box2D's
    // epsilon keeps the two sums, rounded apart, on the same side of it.
    float area = 0;
    for (int i = 0; i < m; ++i) {
        b2Vec2 e = hv[(i + 1) % m] - hv[i];
        if (!(e.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
        b2Vec2 e1 = hv[i] - hv[0];
        b2Vec2 e2 = hv[(i + 1) % m] - hv[0];
        area += 0.5f * b2Cross(e1, e2);
    }
    return area > 4 * b2_epsilon && std::isfinite(area);
}

bool Box2DAccepts(const Footprint& fp) {
    if (fp.kind == Footprint::kPolygon) return Box2DAcceptsPolygon(fp.vertices, fp.count);
    return Bounded(fp.centre) && std::isfinite(fp.radius) && fp.radius > 0 &&
           fp.radius <= kMaxCoordinate;
}

bool CarriesMass(const Footprint& fp) {
    // Per unit of area: the second moment about the piece's centroid and the centroid's offset.
    double own = 0, offset = 0;
    if (fp.kind == Footprint::kCircle) {
        own = 0.5 * double(fp.radius) * fp.radius;
        offset = double(fp.centre.x) * fp.centre.x + double(fp.centre.y) * fp.centre.y;
    } else {
        // Triangles fanned out from the first vertex, as Box2D sums them.
        const Vec2 s = fp.vertices[0];
        double area = 0, cx = 0, cy = 0, second = 0;
        for (int i = 1; i + 1 < fp.count; ++i) {
            double ax = double(fp.vertices[i].x) - s.x, ay = double(fp.vertices[i].y) - s.y;
            double bx = double(fp.vertices[i + 1].x) - s.x, by = double(fp.vertices[i + 1].y) - s.y;
            double d = 0.5 * (ax * by - ay * bx);
            area += d;
            cx += d * (ax + bx) / 3;
            cy += d * (ay + by) / 3;
            second += d * (ax * ax + ax * bx + bx * bx + ay * ay + ay * by + by * by) / 6;
        }
        if (!(area > 0)) return false;
        cx /= area;
        cy /= area;
        own = second / area - (cx * cx + cy * cy);
        double ox = s.x + cx, oy = s.y + cy;
        offset = ox * ox + oy * oy;
    }
    // A thousand times float epsilon leaves room for every rounding on the way.
    constexpr double kShare = 1e3 * std::numeric_limits<float>::epsilon();
    return std::isfinite(own) && std::isfinite(offset) && own > kShare * (own + offset);
}

bool MakeBox2DSafe(Footprint& fp) {
    if (Box2DAccepts(fp)) return true;
    if (fp.kind == Footprint::kPolygon) {
        Vec2 points[8];
        int n = std::clamp(fp.count, 0, 8);
        std::copy(fp.vertices, fp.vertices + n, points);
        RebuildPolygon(points, n, fp);
    } else {
        Vec2 c = Finite(fp.centre) ? fp.centre : Vec2{};
        float r = std::isfinite(fp.radius) ? fp.radius : kMinExtent;
        CircleOf({static_cast<float>(std::clamp<double>(c.x, -kClamp, kClamp)),
                  static_cast<float>(std::clamp<double>(c.y, -kClamp, kClamp))},
                 static_cast<float>(std::min<double>(r, kClamp)), fp);
    }
    return false;
}

}  // namespace vorx::physics_internal
