// The 3-D scene both 3-D kinds draw into: a box of 0 to 100 units on each axis,
// seen from a camera that turns about the vertical axis and tilts, projected in
// perspective onto the window.
//
// Every angle is converted with the factor 0.017453292 and every projected
// coordinate truncated toward zero, so that a drawing is the same pixels on every
// machine. Points at or behind the camera are projected as if they lay on a near
// plane just in front of it, and every pixel is saturated, so no camera distance
// the View dialog offers can overflow a coordinate.
#pragma once

#include "platform/core/archive.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "plugins/framework/axis_block.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CPoint3D {
public:
    CPoint3D() = default;
    CPoint3D(double px, double py, double pz) : x(px), y(py), z(pz) {}
    CPoint3D(const CPoint3D&) = default;
    CPoint3D& operator=(const CPoint3D&) = default;
    virtual ~CPoint3D() = default;

    CPoint3D operator+(const CPoint3D& b) const { return {x + b.x, y + b.y, z + b.z}; }
    CPoint3D operator-(const CPoint3D& b) const { return {x - b.x, y - b.y, z - b.z}; }
    CPoint3D operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const CPoint3D& b) const { return x * b.x + y * b.y + z * b.z; }
    CPoint3D Cross(const CPoint3D& b) const {
        return {y * b.z - z * b.y, z * b.x - b.z * x, b.y * x - y * b.x};
    }
    // Two points are the same when their squared distance is 0.001 or less.
    bool Differs(const CPoint3D& b) const {
        const CPoint3D d = *this - b;
        return d.Dot(d) > 0.001;
    }

    double x = 0;
    double y = 0;
    double z = 0;
};

// The camera and projection fields both scenes share, with the operations that
// need nothing else: view transform, projection, 3-D lines, texts along axes.
class CPointScene {
public:
    static constexpr double kDegreesToRadians = 0.017453292;
    // Eye depths below this are projected as if they were this deep.
    static constexpr double kNearDepth = 1.0;

    CPointScene() = default;
    virtual ~CPointScene() = default;

    // Fills the view matrix and both camera distances.
    void SetCamera(double distance, double rotation, double elevation);

    // Inline: every drawn corner and every damage box goes through these.
    CPoint3D ViewTransform(const CPoint3D& p) const {
        return CPoint3D(m_view[0] * p.x + m_view[3] * p.y, m_view[1] * p.x + m_view[4] * p.y + m_view[6] * p.z,
                        m_view[2] * p.x + m_view[5] * p.y + m_view[7] * p.z + m_distance);
    }
    // (u, v) = (xe / ze, ye / ze), with ze no nearer than the near plane.
    void Perspective(const CPoint3D& p, double& u, double& v) const {
        const CPoint3D e = ViewTransform(p);
        // Behind or at the camera the quotient means nothing and grows without bound:
        // such points are placed on the near plane instead. "Not >=" also catches NaN.
        const double depth = !(e.z >= kNearDepth) ? kNearDepth : e.z;
        u = e.x / depth;
        v = e.y / depth;
    }
    kw::POINT Project(const CPoint3D& p) const {
        double u = 0, v = 0;
        Perspective(p + m_offset, u, v);
        using kw::plugin::AddPixels, kw::plugin::SaturatePixel;
        return kw::POINT{AddPixels(SaturatePixel(u * m_scale), m_centreX),
                         AddPixels(m_centreY, -static_cast<long long>(SaturatePixel(v * m_scale)))};
    }
    // True when Project gives every point the same screen position in both scenes.
    bool SameProjection(const CPointScene& other) const;

    void MoveTo3D(kw::CDC* dc, const CPoint3D& p) const;
    void LineTo3D(kw::CDC* dc, const CPoint3D& p) const;
    void TextOut3D(kw::CDC* dc, const CPoint3D& p, std::string_view text) const;
    // Sets the text angle and flip from the projected direction and returns a font
    // turned by that angle (null when it cannot be made).
    std::unique_ptr<kw::CFont> CreateAxisFont(kw::CDC* dc, const CPoint3D& p, const CPoint3D& direction,
                                              std::string_view font);
    void TextAlongAxis(kw::CDC* dc, const CPoint3D& p, std::string_view text) const;

    int m_textFlip = 0;
    double m_textAngle = 0;
    double m_view[8] = {};
    double m_distance = 0;
    double m_scale = 0;
    double m_ownerDistance = 0;
    int m_centreY = 0;
    int m_centreX = 0;
    CPoint3D m_offset;
};

// One entry of the depth sort: a grid position and the cell it stands for.
struct DepthSortEntry {
    CPoint3D point;
    int index = 0;
};

class CScene3D : public CPointScene {
public:
    // Faces of the box in the order of the face flags.
    enum Face : int { FACE_PLUS_X = 0, FACE_PLUS_Y, FACE_MINUS_X, FACE_MINUS_Y, FACE_TOP, FACE_FLOOR };
    // Grids larger than this on either side are drawn as this many.
    static constexpr int kMaxCells = 256;

    // The camera, the face flags and the depth order of a columns x rows grid
    // (each clamped to 1 to kMaxCells).
    void SetCamera(double distance, double rotation, double elevation, int columns, int rows);

    // The height whose projection at the point's x and y lies within 3 pixels of
    // the screen row, searched in steps of 1 from 1 to 101; the point's own height
    // when no step comes near.
    double FindHeightAtY(const CPoint3D& p, int targetY) const;

    // Fills the polygon with the current pen (the shared scan-line filler), then its outline.
    void FillPolygon(kw::CDC* dc, const kw::POINT* points, int count, bool xorOutline) const;
    void FillPolygon3D(kw::CDC* dc, const CPoint3D* points, int count, bool xorOutline) const;
    void FillQuad3D(kw::CDC* dc, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const CPoint3D& d) const;
    // The visible faces of a box standing on the floor under the base point.
    void DrawColumn(kw::CDC* dc, const CPoint3D& base, double width, double depth) const;

    // 2 above the top, 1 below the floor or not a number, else 0.
    static int HeightOutcode(const CPoint3D& p);
    // Clips the segment to 0 <= z <= 100; false when nothing of it remains.
    static bool ClipLineToRange(CPoint3D& p0, CPoint3D& p1);
    // Draws the segment with its parts beyond the height range flat on the bound they cross.
    void LineInRange3D(kw::CDC* dc, const CPoint3D& p0, const CPoint3D& p1) const;

    const std::vector<int>& DepthOrder() const { return m_depthOrder; }
    bool FaceVisible(int face) const { return face >= 0 && face < 6 && m_faceVisible[face] != 0; }

    std::vector<int> m_depthOrder;
    int m_faceVisible[6] = {};
    CPoint3D m_eye;
};

// The projection scale a 3-D graphic starts with: (bottom - top) x 400 / 150 of its
// scene rectangle, made smaller where that would put the box, with its labels, off
// the rectangle. The scene's camera and offset must be set; its centre is taken
// as the rectangle's middle.
double FirstProjectionScale(const CPointScene& scene, const kw::CRect& rect);

// A 3-D graphic's view in a canvas file: scale and distance as doubles, rotation and
// elevation as 32-bit integers (24 bytes). A short fragment changes nothing.
void SerializeCamera(kw::CArchive& archive, double& scale, double& distance, int& rotation, int& elevation);
