// The GLES backend's interface pass: screen-space canvases and world-space labels, batched into
// quads that one shader shapes (rounded boxes, rings, glyphs, video pictures).

#include "engine/render/gles_internal.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/media/video_frames.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace vorx::gles {

// Turns canvases and world labels into quads in screen pixels, queues them in m_ui and draws the
// queue in as few calls as it can. DrawUi sets the state, queues the labels from far to near, then
// the overlay canvases in order, and flushes last; with no depth test, the order of queueing is
// the order of painting. Each canvas is walked as a tree that hands down a rectangle, a scale with
// offset, and an opacity. Only a video picture breaks the batch, as it needs its own texture and
// program. BakeUiShapes stands apart: it fills a distance atlas on the CPU.
void GlesBackend::UiQuad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Vec2 uv0, Vec2 uv1, Color c,
                         float shape, float method, float fill, float radius, Vec2 sizePx) {
    // A full queue drops further quads until the next flush, so the vertices never pass
    // kMaxUiQuads * 4.
    if (m_ui.size() + 4 > static_cast<size_t>(kMaxUiQuads) * 4) return;
    // The corners run round the quad: uv0 belongs to p0 and uv1 to p2, the opposite corner.
    const Vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
    const Vec2 ps[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        m_ui.push_back({ps[i].x, ps[i].y, uvs[i].x, uvs[i].y, c.r, c.g, c.b, c.a, shape, method,
                        fill, radius, sizePx.x, sizePx.y});
}

void GlesBackend::FlushUi(RenderStats& stats) {
    if (m_ui.empty()) return;
    glBindVertexArray(m_uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m_ui.size() * sizeof(UiVertex)),
                    m_ui.data());
    // Four vertices make a quad of two triangles, so 10 quads are 40 vertices and 60 indices. The
    // null pointer is an offset into the index buffer that the vertex array holds.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_ui.size() / 4 * 6), GL_UNSIGNED_SHORT,
                   nullptr);
    ++stats.drawCalls;
    stats.uiQuads += static_cast<int>(m_ui.size() / 4);
    m_ui.clear();
}

void GlesBackend::UiImage(const Image& image, const Rect& r, const Affine& aff, float angleDeg,
                          float alpha) {
    Color c = image.color;
    c.a *= alpha;
    if (c.a <= 0.002f || r.width <= 0 || r.height <= 0) return;
    // Only a filled image can be empty; with FillMethod::None the amount is not looked at here.
    if (image.fillMethod != FillMethod::None && image.fillAmount() <= 0) return;
    // An image a video player targets shows its picture, or nothing while it has none.
    VideoFrameView video;
    const bool isVideo = VideoFrames::Find(image, video);
    if (isVideo && !video.rgba) return;
    const SpriteShape sprite = ResolveSprite(image.sprite);
    // The affine holds scale and offset but no rotation, so two opposite corners give the whole
    // box. A negative scale can swap them, hence the absolute size.
    Vec2 lo = aff.Apply(r.min()), hi = aff.Apply(r.max());
    const Vec2 size{std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y)};
    Vec2 p[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    if (std::fabs(angleDeg) > 0.01f) {
        // The corners turn about the pivot in pixels, after scaling; without a RectTransform they
        // turn about the centre. The angle stays with this image: UiNode hands its children an
        // affine without it.
        const auto* rt = image.gameObject()->GetComponent<RectTransform>();
        const Vec2 pivot =
            rt ? Vec2{lo.x + size.x * rt->pivot.x, lo.y + size.y * rt->pivot.y} : (lo + hi) * 0.5f;
        const float a = angleDeg * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
        for (Vec2& v : p) {
            const Vec2 d = v - pivot;
            v = {pivot.x + d.x * cs - d.y * sn, pivot.y + d.x * sn + d.y * cs};
        }
    }
    const float method = image.fillMethod == FillMethod::Horizontal  ? 1.0f
                         : image.fillMethod == FillMethod::Radial360 ? 2.0f
                                                                     : 0.0f;
    if (isVideo) {
        if (!m_uiStats) return;  // drawn inside DrawUi only
        // The quads so far sample the texture bound before; this one samples its own.
        FlushUi(*m_uiStats);
        // Pictures use unit 1, the unit BeginUi gives the video program, so the font texture stays
        // bound on unit 0. Unit 0 is made active again for later texture calls.
        glActiveTexture(GL_TEXTURE1);
        const bool bound = m_videoTextures.Bind(video, m_frame, m_uiStats->videoUploads);
        glActiveTexture(GL_TEXTURE0);
        if (bound) {
            // Drawn on its own with the program that samples pictures.
            UiQuad(p[0], p[1], p[2], p[3], {0, 0}, {1, 1}, c, static_cast<float>(UiShape::Video),
                   method, image.fillAmount(), 0, size);
            // The program counts when the queue is drawn, not when a quad is added, so it is
            // switched just around this flush and put back for the quads that follow.
            glUseProgram(m_videoProgram);
            FlushUi(*m_uiStats);
            glUseProgram(m_uiProgram);
        }
        return;
    }
    // The sprite's radius is a fraction of the shorter side: 0.25 on a 200 x 80 box gives 20
    // pixels.
    const float radius = sprite.radius * std::min(size.x, size.y);
    UiQuad(p[0], p[1], p[2], p[3], {0, 0}, {1, 1}, c, static_cast<float>(sprite.shape), method,
           image.fillAmount(), radius, size);
}

// Draws a node's image, then its text, then its children, so children cover their parent; the
// focus ring comes last, over the whole subtree. An early return for an inactive, zero-scaled or
// faded node skips everything below it too.
void GlesBackend::UiNode(const Transform* t, const Rect& parentRect, const Affine& parent,
                         float alpha) {
    const GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    const auto* rt = go->GetComponent<RectTransform>();
    const Rect r = rt ? rt->RectIn(parentRect) : parentRect;
    Affine aff = parent;
    const Vec3 ls = t->localScale();
    if (ls.x != 1 || ls.y != 1) {
        const Vec2 pv =
            rt ? Vec2{r.x + r.width * rt->pivot.x, r.y + r.height * rt->pivot.y} : r.center();
        // parent ∘ translate(pv) ∘ scale(ls) ∘ translate(-pv)
        aff.sx = parent.sx * ls.x;
        aff.sy = parent.sy * ls.y;
        aff.tx = parent.tx + parent.sx * (pv.x - pv.x * ls.x);
        aff.ty = parent.ty + parent.sy * (pv.y - pv.y * ls.y);
    }
    if (ls.x == 0 || ls.y == 0) return;
    // Group opacities multiply down the tree: 0.5 inside 0.5 gives 0.25.
    if (const auto* group = go->GetComponent<CanvasGroup>(); group && group->enabled())
        alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
    if (alpha <= 0.002f) return;
    if (const auto* image = go->GetComponent<Image>(); image && image->enabled())
        UiImage(*image, r, aff, t->localEulerAngles().z, alpha);
    if (const auto* text = go->GetComponent<Text>(); text && text->enabled())
        UiText(*text, r, aff, alpha, aff.sx);
    for (int i = 0; i < t->childCount(); ++i)
        UiNode(t->GetChild(i), r, aff, alpha);
    if (go == m_focus) UiFocusRing(*go, r, aff, alpha);
}

void GlesBackend::UiFocusRing(const GameObject& go, const Rect& r, const Affine& aff, float alpha) {
    // A gold ring a little outside the control, following its shape, in a soft wider glow.
    const Image* image = go.GetComponent<Image>();
    const SpriteShape sprite = ResolveSprite(image ? std::string_view(image->sprite) : "");
    const bool round = sprite.shape == UiShape::Circle || sprite.shape == UiShape::Ring;
    const float px = std::fabs(aff.sx);
    const float ownCorner =
        sprite.shape == UiShape::RoundedRect ? sprite.radius * std::min(r.width, r.height) : 0.0f;
    // `outset` and `width` in canvas units: the ring's outer edge lies `outset` beyond the control.
    auto ring = [&](float outset, float width, float a) {
        const Rect o{r.x - outset, r.y - outset, r.width + 2 * outset, r.height + 2 * outset};
        const Vec2 lo = aff.Apply(o.min()), hi = aff.Apply(o.max());
        const Vec2 size{std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y)};
        if (size.x <= 0 || size.y <= 0) return;
        // The corner grows with the outset so that the ring stays parallel to the control: a
        // corner of 8 units with an outset of 9 at 2 pixels per unit gives 34 pixels. Round
        // controls take half the shorter side instead.
        const float corner = round ? std::min(size.x, size.y) * 0.5f : (ownCorner + outset) * px;
        // An outline has no fill amount, so that slot carries the ring's width in pixels, at least
        // 1.5 to keep it visible on small screens.
        UiQuad(lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, {0, 0}, {1, 1},
               Color{1.0f, 0.84f, 0.31f, a * alpha}, static_cast<float>(UiShape::Outline), 0,
               std::max(1.5f, width * px), corner, size);
    };
    // The faint, wider glow goes first so that the bright ring is painted over it.
    ring(13, 11, 0.3f);
    ring(9, 5, 0.95f);
}

void GlesBackend::WorldLabelDraw(const Camera& camera, const WorldLabel& label, int h) {
    const Transform* anchor = label.canvas ? label.canvas : label.text->transform();
    const Vec3 sp = camera.WorldToScreenPoint(anchor->position());
    if (sp.z <= camera.nearClipPlane) return;
    // Pixels covered by one world unit at this depth. With a height of 1280, a 90 degree field of
    // view and a depth of 10, that is 1280 / (2 * 10 * 1) = 64.
    const float pxPerWorld =
        static_cast<float>(h) / (2.0f * sp.z * std::tan(camera.fieldOfView * kDeg2Rad * 0.5f));
    const Vec3 ls = anchor->lossyScale();
    const float k = pxPerWorld * kWorldCanvasUnit * std::fabs(ls.y);
    if (k < 0.02f) return;
    // The origin is the anchor's screen point, so label rectangles are centred on zero. Only scale
    // sizes are used, so a label faces the screen and is never mirrored.
    Affine aff{k * std::fabs(ls.x) / std::max(std::fabs(ls.y), 1e-4f), k, sp.x, sp.y};
    if (!label.canvas) {
        UiText(*label.text, Rect{0, 0, 0, 0}, aff, 1.0f, k);
        return;
    }
    const auto* rt = label.canvas->gameObject()->GetComponent<RectTransform>();
    const Vec2 size = rt ? rt->sizeDelta : Vec2{100, 100};
    const Rect rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    float alpha = 1;
    if (const auto* group = label.canvas->gameObject()->GetComponent<CanvasGroup>();
        group && group->enabled())
        alpha = group->alpha;
    if (const auto* image = label.canvas->gameObject()->GetComponent<Image>();
        image && image->enabled())
        UiImage(*image, rect, aff, 0, alpha);
    // Texts left at the canvas centre stack in child order, first on top (a label's name above
    // its level).
    float stackHeight = 0;
    int stacked = 0;
    for (int i = 0; i < label.canvas->childCount(); ++i) {
        const GameObject* child = label.canvas->GetChild(i)->gameObject();
        const auto* text = child->GetComponent<Text>();
        const auto* crt = child->GetComponent<RectTransform>();
        // The second loop repeats this test and must stay in step with it, or the stack would be
        // off centre. A lone centred text is not stacked and goes through UiNode.
        if (child->activeInHierarchy() && text && (!crt || crt->anchoredPosition == Vec2{})) {
            stackHeight += static_cast<float>(text->fontSize) * 1.1f;
            ++stacked;
        }
    }
    float y = stackHeight * 0.5f;
    for (int i = 0; i < label.canvas->childCount(); ++i) {
        const Transform* ct = label.canvas->GetChild(i);
        const GameObject* child = ct->gameObject();
        const auto* text = child->GetComponent<Text>();
        const auto* crt = child->GetComponent<RectTransform>();
        if (stacked > 1 && child->activeInHierarchy() && text &&
            (!crt || crt->anchoredPosition == Vec2{})) {
            const float lh = static_cast<float>(text->fontSize) * 1.1f;
            Affine shifted = aff;
            // Lines are placed from the top down about the centre. Font sizes 20 and 10 give
            // heights 22 and 11, so y starts at 16.5 and the line centres are 5.5 and -11.
            shifted.ty += (y - lh * 0.5f) * aff.sy;
            // This comes before the enabled test, so a disabled text keeps its gap in the stack.
            y -= lh;
            if (text->enabled())
                UiText(*text, Rect{rect.x, -lh * 0.5f, rect.width, lh}, shifted, alpha, k);
            continue;
        }
        UiNode(ct, rect, aff, alpha);
    }
}

void GlesBackend::BeginUi(int w, int h) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 leaves 0.5 + 0.5 * 0.5 =
    // 0.75 in the target.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Uniforms go to the program in use, so each program is made current before its own are set.
    // The interface program comes last and stays current for the first flush.
    glUseProgram(m_videoProgram);
    glUniform2f(m_videoScreen, static_cast<float>(w), static_cast<float>(h));
    glUniform1i(m_videoPicture, 1);
    glUseProgram(m_uiProgram);
    glUniform2f(m_uiScreen, static_cast<float>(w), static_cast<float>(h));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_fontTex);
    glUniform1i(m_uiFont, 0);
    m_ui.clear();
}

void GlesBackend::DrawUi(const Camera* camera, int w, int h, RenderStats& stats) {
    BeginUi(w, h);
    // Both this pointer and m_focus hold for this call only and are cleared at its end.
    m_uiStats = &stats;
    const EventSystem* events = EventSystem::current();
    m_focus = events ? events->currentSelectedGameObject() : nullptr;
    if (camera) {
        for (WorldLabel& l : m_labels) {
            const Transform* anchor = l.canvas ? l.canvas : l.text->transform();
            l.depth = camera->WorldToCameraPoint(anchor->position()).z;
        }
        std::sort(m_labels.begin(), m_labels.end(),
                  [](const WorldLabel& a, const WorldLabel& b) { return a.depth > b.depth; });
        for (const WorldLabel& l : m_labels)
            WorldLabelDraw(*camera, l, h);
    }
    // std::sort does not keep equal items in order, so the index settles ties between canvases of
    // the same order.
    std::sort(m_overlays.begin(), m_overlays.end(),
              [](const OverlayCanvas& a, const OverlayCanvas& b) {
                  return a.order != b.order ? a.order < b.order : a.index < b.index;
              });
    // Canvases are laid out for a 720 x 1280 portrait screen and scaled to fit.
    const float sf = std::min(static_cast<float>(w) / 720.0f, static_cast<float>(h) / 1280.0f);
    for (const OverlayCanvas& oc : m_overlays) {
        oc.canvas->scaleFactor = sf;
        // Dividing by the scale gives the screen in canvas units. On 1080 x 2400 the scale is
        // min(1.5, 1.875) = 1.5 and the root is 720 x 1600, so the spare height goes to the
        // layout.
        const Rect root{0, 0, static_cast<float>(w) / sf, static_cast<float>(h) / sf};
        const Transform* t = oc.canvas->transform();
        float alpha = 1;
        if (const auto* group = t->gameObject()->GetComponent<CanvasGroup>();
            group && group->enabled())
            alpha = group->alpha;
        const Affine aff{sf, sf, 0, 0};
        // The root's own image and text are drawn here, over the whole screen, because UiNode
        // starts at its children.
        if (const auto* image = t->gameObject()->GetComponent<Image>(); image && image->enabled())
            UiImage(*image, root, aff, 0, alpha);
        if (const auto* text = t->gameObject()->GetComponent<Text>(); text && text->enabled())
            UiText(*text, root, aff, alpha, sf);
        for (int i = 0; i < t->childCount(); ++i)
            UiNode(t->GetChild(i), root, aff, alpha);
    }
    FlushUi(stats);
    glDisable(GL_BLEND);
    m_uiStats = nullptr;
    m_focus = nullptr;
    // Runs after the last flush, when no queued quad can still need a picture.
    m_videoTextures.Sweep(m_frame);
}

namespace {

// Signed distances (negative inside), as the interface shader had them per pixel.
float Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

// `b` holds half extents that include the rounding. For p = (1.2, 0), b = (0.9, 0.3) and r = 0.03,
// q is (0.33, -0.27) and the result 0.33 - 0.03 = 0.3, the gap to the side.
float SdRoundBox(Vec2 p, Vec2 b, float r) {
    const Vec2 q{std::fabs(p.x) - b.x + r, std::fabs(p.y) - b.y + r};
    const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return std::sqrt(Dot(outside, outside)) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// Takes the nearest point on each edge, compares squared distances and needs one root at the end.
// The corners must be distinct, since each edge's squared length is a divisor.
float SdTriangle(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2) {
    const Vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    const Vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
    const Vec2 pq0 = v0 - e0 * std::clamp(Dot(v0, e0) / Dot(e0, e0), 0.0f, 1.0f);
    const Vec2 pq1 = v1 - e1 * std::clamp(Dot(v1, e1) / Dot(e1, e1), 0.0f, 1.0f);
    const Vec2 pq2 = v2 - e2 * std::clamp(Dot(v2, e2) / Dot(e2, e2), 0.0f, 1.0f);
    // The winding's sign lets corners be given in either order; all three edge tests are then
    // positive inside.
    const float s = (e0.x * e2.y - e0.y * e2.x) < 0 ? -1.0f : 1.0f;
    const float dd = std::min({Dot(pq0, pq0), Dot(pq1, pq1), Dot(pq2, pq2)});
    const float inside = std::min({s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x),
                                   s * (v2.x * e2.y - v2.y * e2.x)});
    return -std::sqrt(dd) * (inside < 0 ? -1.0f : inside > 0 ? 1.0f : 0.0f);
}

// Mirrors the point across the star's axes until one edge stands for all ten, then measures to
// that edge. `r` is the tip's distance from the centre, and `rf` shapes the inner corners.
float SdStar5(Vec2 p, float r, float rf) {
    const Vec2 k1{0.809016994375f, -0.587785252292f};
    const Vec2 k2{-k1.x, k1.y};
    p.x = std::fabs(p.x);
    p = p - k1 * (2.0f * std::max(Dot(k1, p), 0.0f));
    p = p - k2 * (2.0f * std::max(Dot(k2, p), 0.0f));
    p.x = std::fabs(p.x);
    p.y -= r;
    const Vec2 ba = Vec2{-k1.y, k1.x} * rf - Vec2{0, 1};
    const float h = std::clamp(Dot(p, ba) / Dot(ba, ba), 0.0f, r);
    const Vec2 d = p - ba * h;
    const float side = p.y * ba.x - p.x * ba.y;
    return std::sqrt(Dot(d, d)) * (side < 0 ? -1.0f : side > 0 ? 1.0f : 0.0f);
}

// The shapes over [-1, 1] squared (their quad, whatever its size).
float ShapeDistance(int cell, Vec2 p) {
    switch (cell) {
        case 0: {  // arrow: a triangle with a notch cut from its base
            const float outer = SdTriangle(p, {0, 1}, {1, -1}, {-1, -1});
            const float notch = SdTriangle(p, {0, -0.35f}, {1.2f, -1.3f}, {-1.2f, -1.3f});
            // The larger of one distance and another negated cuts the second shape out of the
            // first; the crown's minimum joins its parts.
            return std::max(outer, -notch);
        }
        case 1:
            return SdStar5(p, 1, 0.45f);
        default: {  // crown: a band and three points
            const float base = SdRoundBox(p - Vec2{0, -0.6f}, {0.9f, 0.3f}, 0.03f);
            const float t1 = SdTriangle(p, {-1, 0.8f}, {-0.9f, -0.4f}, {-0.2f, -0.4f});
            const float t2 = SdTriangle(p, {0, 1}, {-0.45f, -0.4f}, {0.45f, -0.4f});
            const float t3 = SdTriangle(p, {1, 0.8f}, {0.2f, -0.4f}, {0.9f, -0.4f});
            return std::min({base, t1, t2, t3});
        }
    }
}

}  // namespace

// Writes three cells side by side, so `rows` needs kShapeCell rows of at least 3 * kShapeCell
// bytes, `stride` apart.
void BakeUiShapes(unsigned char* rows, int stride) {
    for (int cell = 0; cell < 3; ++cell)
        for (int y = 0; y < kShapeCell; ++y)
            for (int x = 0; x < kShapeCell; ++x) {
                // Samples pixel centres, with row 0 at the bottom of the shape: a cell 4 wide
                // would sample -0.75, -0.25, 0.25 and 0.75.
                const Vec2 p{(static_cast<float>(x) + 0.5f) / kShapeCell * 2 - 1,
                             (static_cast<float>(y) + 0.5f) / kShapeCell * 2 - 1};
                // The outline maps to 0.5, stored as 128, and the ramp saturates 0.125 to either
                // side: full inside, zero outside.
                const float v = std::clamp(0.5f - ShapeDistance(cell, p) * 4.0f, 0.0f, 1.0f);
                rows[static_cast<size_t>(y) * stride + cell * kShapeCell + x] =
                    static_cast<unsigned char>(v * 255.0f + 0.5f);
            }
}

}  // namespace vorx::gles
