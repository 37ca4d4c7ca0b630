/*
 * Projects the 0-to-100 chart box onto the screen and draws into it. CPointScene::SetCamera fills
 * the view rows and the distance that Project reads on every call, so it must run before any
 * drawing. CScene3D::SetCamera also records which faces of the box turn toward the eye and a
 * near-to-far order of grid cells. The clipping helpers keep lines inside the height range by
 * cutting them at z = 0 or 100. FirstProjectionScale and SerializeCamera serve the graphics that
 * own a scene, the first when they first lay out and the second when they save.
 */
#include "plugins/charts3d/common/scene3d.h"

#include "plugins/framework/axis_block.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kw;
using namespace kw::plugin;

// Eye x depends only on world x and y, while eye y and depth depend on all three, and the distance
// is added to depth. For rotation 0 and elevation 0 this gives eye x = world y, eye y = -world x
// and depth = distance - z, so the camera looks straight down the vertical axis.
void CPointScene::SetCamera(double distance, double rotation, double elevation) {
    const double theta = rotation * kDegreesToRadians;
    const double phi = elevation * kDegreesToRadians;
    const double st = std::sin(theta), ct = std::cos(theta);
    const double sp = std::sin(phi), cp = std::cos(phi);
    m_view[0] = -st;
    m_view[1] = -cp * ct;
    m_view[2] = -sp * ct;
    m_view[3] = ct;
    m_view[4] = -cp * st;
    m_view[5] = -sp * st;
    m_view[6] = sp;
    m_view[7] = -cp;
    m_distance = distance;
    m_ownerDistance = distance;
}

bool CPointScene::SameProjection(const CPointScene& other) const {
    // Bit for bit: equal bits project alike, whatever the values (a zero's sign, NaN).
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < 8; ++i)
        if (!same(m_view[i], other.m_view[i])) return false;
    // The doubles are compared bit for bit and the centres, which are integers, by value. Together
    // these are every field Project reads, so a true result means every point lands on the same
    // pixel in both scenes.
    return same(m_distance, other.m_distance) && same(m_scale, other.m_scale) && same(m_offset.x, other.m_offset.x) &&
           same(m_offset.y, other.m_offset.y) && same(m_offset.z, other.m_offset.z) && m_centreX == other.m_centreX &&
           m_centreY == other.m_centreY;
}

void CPointScene::MoveTo3D(CDC* dc, const CPoint3D& p) const { dc->MoveTo(Project(p)); }

void CPointScene::LineTo3D(CDC* dc, const CPoint3D& p) const { dc->LineTo(Project(p)); }

void CPointScene::TextOut3D(CDC* dc, const CPoint3D& p, std::string_view text) const {
    const POINT s = Project(p);
    dc->TextOut(s.x, s.y, text);
}

std::unique_ptr<CFont> CPointScene::CreateAxisFont(CDC* dc, const CPoint3D& p, const CPoint3D& direction,
                                                   std::string_view font) {
    const POINT a = Project(p);
    // A second point 10 units along the direction gives the axis's slope on the screen. Ends less
    // than 2 pixels apart in y count as horizontal, and ends less than 2 pixels apart in x count
    // as vertical.
    const POINT b = Project(p + direction * 10.0);
    if (std::abs(a.y - b.y) < 2) {
        m_textAngle = 0;
        // Flip is set when the direction runs right to left on the screen, so TextAlongAxis later
        // shifts the text to end at the point instead of starting there.
        m_textFlip = a.x >= b.x ? 1 : 0;
    } else if (std::abs(a.x - b.x) < 2) {
        m_textAngle = 90;
        // For a vertical axis, flip is set when the direction points down the screen or both rows
        // are equal.
        m_textFlip = a.y <= b.y ? 1 : 0;
    } else {
        // Screen y grows downward, so the rise is b.y - a.y over a.x - b.x. For a = (100, 100) and
        // b = (90, 90) the quotient is -1 and atan gives -0.785. Adding a full turn gives 5.498,
        // so the text angle is 315 degrees with flip 1.
        double angle = std::atan(static_cast<double>(b.y - a.y) / static_cast<double>(a.x - b.x));
        if (angle < 0) angle += 6.2832;
        m_textAngle = angle * 57.2958;
        m_textFlip = a.x >= b.x ? 1 : 0;
    }
    // The font is turned by the angle times ten, truncated to an int.
    return CreateDefinitionFont(dc, font, static_cast<int>(m_textAngle * 10));
}

void CPointScene::TextAlongAxis(CDC* dc, const CPoint3D& p, std::string_view text) const {
    const double alpha = m_textAngle * kDegreesToRadians;
    const CSize extent = dc->GetTextExtent(text);
    const POINT s = Project(p);
    int x = s.x, y = s.y;
    // With flip set, the start moves back along the angle by the text's width, so the text ends at
    // the projected point.
    if (m_textFlip) {
        x -= static_cast<int>(std::cos(alpha) * extent.cx);
        y += static_cast<int>(std::sin(alpha) * extent.cx);
    }
    // The text then moves across the line by half its height, so the line runs through the middle
    // of the text rather than along its top.
    x -= static_cast<int>(std::sin(alpha) * extent.cy / 2);
    y -= static_cast<int>(std::cos(alpha) * extent.cy / 2);
    dc->TextOut(x, y, text);
}

void CScene3D::SetCamera(double distance, double rotation, double elevation, int columns, int rows) {
    CPointScene::SetCamera(distance, rotation, elevation);
    const double theta = rotation * kDegreesToRadians;
    const double phi = elevation * kDegreesToRadians;
    m_eye = CPoint3D(std::cos(theta), std::sin(theta), std::cos(phi));

    // Normals from three corners of a box of side 10, each face's corners in drawing order.
    const CPoint3D A(10, 0, 0), B(10, 10, 0), C(0, 10, 0), D(0, 0, 0);
    const CPoint3D E(10, 0, 10), F(10, 10, 10), G(0, 10, 10), H(0, 0, 10);
    const CPoint3D faces[6][3] = {{A, B, F}, {B, C, G}, {C, D, H}, {D, A, E}, {E, F, G}, {D, C, B}};
    for (int f = 0; f < 6; ++f) {
        // The cross product of two successive edges gives each face's normal. A face is flagged
        // visible when that normal points toward m_eye, and DrawColumn draws only the flagged
        // faces.
        const CPoint3D n = (faces[f][1] - faces[f][0]).Cross(faces[f][2] - faces[f][1]);
        m_faceVisible[f] = n.Dot(m_eye) > 0.0 ? 1 : 0;
    }

    // Both sides are clamped, so at most 256 x 256 cells are sorted and c * d cannot overflow an
    // int.
    const int c = std::clamp(columns, 1, kMaxCells);
    const int d = std::clamp(rows, 1, kMaxCells);
    std::vector<DepthSortEntry> entries(static_cast<size_t>(c) * static_cast<size_t>(d));
    // Cells spread evenly over 0 to 100 in grid order, column fastest. With three columns x takes
    // 0, 50 and 100, and cell 4 of a 3 x 2 grid stands at (50, 100).
    for (int i = 0; i < c * d; ++i) {
        // A single column or row stands at the near edge of its axis.
        const double x = c > 1 ? (i % c) * 100.0 / (c - 1) : 0.0;
        const double y = d > 1 ? (i / c) * 100.0 / (d - 1) : 0.0;
        entries[static_cast<size_t>(i)] = DepthSortEntry{CPoint3D(x, y, 0), i};
    }
    // Depths are stored by cell index before the sort. This works because each entry's index
    // equals its position until the sort moves it, and the comparator reads the depths through
    // that index.
    std::vector<double> depth(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) depth[i] = ViewTransform(entries[i].point).z;
    // Nearest first; cells of equal depth keep their grid order.
    std::stable_sort(entries.begin(), entries.end(), [&depth](const DepthSortEntry& a, const DepthSortEntry& b) {
        return depth[static_cast<size_t>(a.index)] < depth[static_cast<size_t>(b.index)];
    });
    m_depthOrder.resize(entries.size());
    // After this, m_depthOrder[k] holds the grid index of the k-th cell from the front, where a
    // smaller eye depth means nearer.
    for (size_t k = 0; k < entries.size(); ++k) m_depthOrder[k] = entries[k].index;
}

double CScene3D::FindHeightAtY(const CPoint3D& p, int targetY) const {
    CPoint3D q = p;
    q.z = 0;
    // The search starts at the floor's screen row and climbs in unit steps. It keeps the last row
    // so it can tell when the target falls between two steps.
    int y0 = Project(q).y;
    while (true) {
        q.z += 1;
        const int y1 = Project(q).y;
        // A row within 2 pixels of the target ends the search at once, before the between-steps
        // test is tried.
        if (std::abs(static_cast<long long>(y1) - targetY) < 3) return q.z;
        // A target passed between two steps gives the midpoint of those steps. For example, rows
        // 210 and 204 around a target of 207 give 1.5 at step 2.
        if ((y1 < targetY && targetY < y0) || (y0 < targetY && targetY < y1)) return q.z - 0.5;
        y0 = y1;
        // After step 101 the search gives up and returns the point's own height.
        if (q.z > 100) return p.z;
    }
}

void CScene3D::FillPolygon(CDC* dc, const POINT* points, int count, bool xorOutline) const {
    // A null device context, a null point list or fewer than two points draws nothing.
    if (!dc || !points || count < 2) return;
    kw::plugin::FillPolygon(dc, points, count, xorOutline);
}

void CScene3D::FillPolygon3D(CDC* dc, const CPoint3D* points, int count, bool xorOutline) const {
    // A null dc is not checked here; FillPolygon catches it after the projection.
    if (!points || count < 2) return;
    std::vector<POINT> screen(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) screen[static_cast<size_t>(i)] = Project(points[i]);
    FillPolygon(dc, screen.data(), count, xorOutline);
}

void CScene3D::FillQuad3D(CDC* dc, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c,
                          const CPoint3D& d) const {
    const POINT screen[4] = {Project(a), Project(b), Project(c), Project(d)};
    // Quads always pass true for xorOutline.
    FillPolygon(dc, screen, 4, true);
}

void CScene3D::DrawColumn(CDC* dc, const CPoint3D& base, double width, double depth) const {
    // The column is centred on the base point's x and y, with width along x and depth along y. It
    // rises from the floor to the base point's height.
    const double x0 = base.x - width / 2, x1 = base.x + width / 2;
    const double y0 = base.y - depth / 2, y1 = base.y + depth / 2;
    const double z = base.z;
    // The eight corners, each projected once: floor (x0 y0, x1 y0, x1 y1, x0 y1), then top.
    const POINT corner[8] = {Project({x0, y0, 0}), Project({x1, y0, 0}), Project({x1, y1, 0}), Project({x0, y1, 0}),
                             Project({x0, y0, z}), Project({x1, y0, z}), Project({x1, y1, z}), Project({x0, y1, z})};
    // Each face's corners in drawing order, faces in the order of the face flags.
    static constexpr int kFaces[6][4] = {
        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {0, 1, 5, 4}, {5, 6, 7, 4}, {0, 3, 2, 1},
    };
    // Only the faces flagged by the last grid SetCamera are drawn, so that call must come first.
    // The face order in kFaces matches the face array there.
    for (int f = 0; f < 6; ++f) {
        if (!m_faceVisible[f]) continue;
        const int* k = kFaces[f];
        const POINT screen[4] = {corner[k[0]], corner[k[1]], corner[k[2]], corner[k[3]]};
        FillPolygon(dc, screen, 4, true);
    }
}

int CScene3D::HeightOutcode(const CPoint3D& p) {
    // Bits 1 and 2 never occur together, so a bitwise AND of two codes is nonzero only when both
    // ends lie beyond the same bound.
    if (p.z > 100) return 2;
    if (!(p.z >= 0)) return 1;
    return 0;
}

bool CScene3D::ClipLineToRange(CPoint3D& p0, CPoint3D& p1) {
    int c0 = HeightOutcode(p0), c1 = HeightOutcode(p1);
    // Each pass moves one end onto a bound, so at most two passes per end.
    for (int pass = 0; pass < 4; ++pass) {
        if (c0 == 0 && c1 == 0) return true;
        // When both ends lie beyond the same bound, the segment misses the range entirely.
        if (c0 & c1) return false;
        const CPoint3D d = p1 - p0;
        // Ends on opposite sides of a bound differ in z, so d.z is not 0 here
        // unless a height is not a number; such a segment has nothing to draw.
        if (!(d.z != 0) || !std::isfinite(d.z)) return false;
        // The first end that lies outside is the one moved. For p0.z = -50 and p1.z = 50, d.z is
        // 100, so p0 moves half way along to z = 0 and its code becomes 0.
        CPoint3D& p = c0 ? p0 : p1;
        int& code = c0 ? c0 : c1;
        // An end with code 2 moves onto the top, and an end with code 1 moves onto the floor.
        const double bound = (code & 2) ? 100.0 : 0.0;
        p.x = p.x + d.x * (bound - p.z) / d.z;
        p.y = p.y + d.y * (bound - p.z) / d.z;
        p.z = bound;
        code = HeightOutcode(p);
    }
    return c0 == 0 && c1 == 0;
}

namespace {

// Uses the same ranges as HeightOutcode, so a height that is not a number goes to the floor.
double ClampHeight(double z) { return !(z >= 0) ? 0.0 : (z > 100 ? 100.0 : z); }

} // namespace

void CScene3D::LineInRange3D(CDC* dc, const CPoint3D& p0, const CPoint3D& p1) const {
    // Clipping works on the copies q0 and q1, while a and b keep the original ends for the
    // flattened pieces.
    CPoint3D q0 = p0, q1 = p1;
    CPoint3D a = p0, b = p1;
    if (ClipLineToRange(q0, q1)) {
        MoveTo3D(dc, q0);
        LineTo3D(dc, q1);
        // An end beyond the range gets a flat piece from its clamped position to the clip point.
        // With p0.z = -20 and p1.z = 80, the line runs from height 0 to 80, and a floor-level
        // piece joins p0's x and y to the clip point.
        if (HeightOutcode(p0)) {
            a.z = ClampHeight(a.z);
            MoveTo3D(dc, a);
            LineTo3D(dc, q0);
        }
        if (HeightOutcode(p1)) {
            b.z = ClampHeight(b.z);
            MoveTo3D(dc, b);
            LineTo3D(dc, q1);
        }
        return;
    }
    // When nothing survives clipping, the whole segment is drawn flat at the clamped heights. This
    // happens when both ends lie beyond one bound or a height is not a number.
    a.z = ClampHeight(a.z);
    b.z = ClampHeight(b.z);
    MoveTo3D(dc, a);
    LineTo3D(dc, b);
}

double FirstProjectionScale(const CPointScene& scene, const CRect& rect) {
    // The product is formed in int before conversion, so it truncates. A rectangle 300 high starts
    // at 800, and one 100 high starts at 266.
    const double tall = static_cast<double>((rect.bottom - rect.top) * 400 / 150);
    // The box with room for the tick names and the axis titles, which stand at 110;
    // and a margin for the texts that run on from those points.
    const double marginX = rect.Width() / 8.0, marginY = rect.Height() / 12.0;
    // These are the room in pixels from the centre to each edge, less the margins. A negative room
    // makes the scale negative, and the final max brings it back to 1.
    const double left = scene.m_centreX - rect.left - marginX, right = rect.right - scene.m_centreX - marginX;
    const double up = scene.m_centreY - rect.top - marginY, down = rect.bottom - scene.m_centreY - marginY;
    double scale = tall;
    for (double x : {-10.0, 110.0})
        for (double y : {-10.0, 110.0})
            for (double z : {0.0, 110.0}) {
                // The eight corners span -10 to 110 on the floor axes, where the tick labels
                // stand, and 0 to 110 in height, where the Z name stands. The offset is added just
                // as Project adds it.
                double u = 0, v = 0;
                scene.Perspective(CPoint3D(x, y, z) + scene.m_offset, u, v);
                // Screen x grows with u, screen y shrinks with v.
                if (u > 0) scale = std::min(scale, right / u);
                if (u < 0) scale = std::min(scale, left / -u);
                if (v > 0) scale = std::min(scale, up / v);
                if (v < 0) scale = std::min(scale, down / -v);
            }
    // A rectangle too small for any margin still gets a box.
    return std::max(1.0, std::floor(scale));
}

void SerializeCamera(kw::CArchive& archive, double& scale, double& distance, int& rotation, int& elevation) {
    if (archive.IsStoring()) {
        // Rotation and elevation are written narrowed to 32-bit integers.
        archive << scale << distance << static_cast<std::int32_t>(rotation) << static_cast<std::int32_t>(elevation);
        return;
    }
    // Loading reads into locals first, and the caller's four values are written only after
    // Failed() reports no error.
    double newScale = 0, newDistance = 0;
    std::int32_t newRotation = 0, newElevation = 0;
    archive >> newScale >> newDistance >> newRotation >> newElevation;
    if (archive.Failed()) return;
    scale = newScale;
    distance = newDistance;
    rotation = newRotation;
    elevation = newElevation;
}
