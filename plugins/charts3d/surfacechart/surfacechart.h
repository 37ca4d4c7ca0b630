// surfacechart: a block of parameter values, columns by rows, as a 3-D chart in
// an axis box: a mesh, columns, markers or a surface filled in colour bands, with
// optional layers of the lowest and highest values seen. A strip below holds the
// view button, arrow buttons that move the selected cell, the selected cell's
// value, the lowest and highest values and a reset button. In the edit layout the
// selected cell's value is dragged with the mouse.
#pragma once

#include "app/model/parameter.h"
#include "platform/core/archive.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/host_window.h"
#include "platform/gui/print_info.h"
#include "plugins/charts3d/common/scene3d.h"
#include "plugins/framework/axis_block.h"
#include "plugins/framework/drawing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The colour of each height band, bands of equal size over 0 to 100 percent.
class CColourBandList {
public:
    struct Band {
        kw::COLORREF colour = 0;
        double lower = 0;
        double upper = 0;
    };

    CColourBandList() = default;
    virtual ~CColourBandList() = default;

    // n bands in these colours: band i covers 100 i / n to 100 (i + 1) / n.
    void Set(const std::vector<kw::COLORREF>& colours);
    int Count() const { return static_cast<int>(m_bands.size()); }

    // With no band at all every lookup answers as for one band of `m_fallback` over 0 to 100.
    kw::COLORREF Colour(int band) const;
    double Lower(int band) const;
    double Upper(int band) const;
    // The first band with lower <= z < upper; -1 below band 0, Count() above all.
    int BandOf(double z) const;

    // The band surface over one quadrilateral, corners in drawing order: `fill` gets
    // each polygon, in the order they are drawn, with the band whose colour fills it.
    // A corner's band is the band of its own height, so the points handed over keep
    // heights beyond 0 to 100; they are clamped only where the polygon is drawn.
    using QuadFill = std::function<void(const CPoint3D* points, int count, int band)>;
    void WalkQuad(const CPoint3D corners[4], const QuadFill& fill) const;

    std::vector<Band> m_bands;
    kw::COLORREF m_fallback = 0;
};

// One bound parameter of the chart with its points in the box.
struct CChartCell {
    kw::plugin::CBoundParameter bound;
    CPoint3D value, lowest, highest;
    int above = 0;
    int below = 0;
};

class CArrowButton : public kw::plugin::CTriangleShape {
public:
    CArrowButton() = default;
    ~CArrowButton() override = default;
    void Draw(kw::CDC* dc, kw::COLORREF fill, kw::COLORREF outline) const;

    std::string m_label;
    kw::CRect m_labelRect;
};

class CSurfaceChart {
public:
    // Where everything lies for one target, and the camera the layout applied. A
    // print lays out for the printer and then puts the screen's layout back whole.
    struct Layout {
        CScene3D scene;
        kw::CRect plot, view, reset, minMax;
        kw::CRect pad;     // the arrow pad, where the value label is written
        kw::CRect marker;  // the selected-cell marker's square grown by 1 pixel
        CArrowButton arrows[4];
        int stripHeight = 65;
        int buttonWidth = 65;
        int valueTick = 5;     // pixels
        int markerRadius = 5;  // pixels
        int tickLength = 5;    // units of the box
        int ticksLeft = 0;     // value ticks and labels left of the value axis
        int front[3] = {};     // column side, row side, value axis: drawn again over the data
        int floorInFront = 0;
        int columnCentred = 0;
        int arrowsShown = 0;
        int editLayout = 0;
        // Camera distance and projection scale: the first layout's defaults, then the
        // View dialog's; a canvas file's are replaced by the defaults at the first layout.
        int cameraSet = 0;
        double distance = 0;
        double scale = 0;
    };

    static constexpr int kDetails = 3;  // edits a value, wants ticks
    // The grid is at most this many cells on a side.
    static constexpr int kMaxSide = CScene3D::kMaxCells;

    enum : int { STYLE_MESH = 0, STYLE_COLUMNS = 1, STYLE_MARKERS = 2, STYLE_BANDS = 3 };
    enum : int { ARROW_LEFT = 0, ARROW_RIGHT, ARROW_UP, ARROW_DOWN };
    enum : int {
        COLOUR_BACKGROUND = 0, COLOUR_COLUMN_GRID, COLOUR_VALUE_GRID, COLOUR_ROW_GRID, COLOUR_BOX, COLOUR_LABELS,
        COLOUR_LOWEST, COLOUR_HIGHEST, COLOUR_DATA, COLOUR_LAYERS,
    };
    enum : int {
        FONT_NAMES = 0, FONT_VALUE, FONT_MINMAX, FONT_RESET, FONT_ARROWS, FONT_COLUMN_TITLE, FONT_VALUE_TITLE,
        FONT_ROW_TITLE,
    };
    enum Pass : int { PASS_BACK = 0, PASS_FRONT = 1 };

    CSurfaceChart() = default;
    virtual ~CSurfaceChart() = default;

    bool ParseDefinition(const std::string& definition);
    void Paint(kw::CDC* dc);
    void AssignParameter(CParameter* record, int element);
    void ParameterUpdate(kw::CDC* dc, CParameter* record);
    bool IsParameterUsed(CParameter* record);
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);
    int RequestNumberParameters() const { return Columns() * Rows(); }
    void TimerTick();
    void LeftMouseDown(kw::UINT keyFlags, kw::CPoint point);
    void LeftMouseUp(kw::UINT keyFlags, kw::CPoint point);
    void MouseMove(kw::UINT keyFlags, kw::CPoint point);
    void Serialize(kw::CArchive& archive);

    // The full drawing (every paint, after a button or a drag, and printing) or the
    // update of one cell whose value came.
    void Draw(kw::CDC* dc, bool full, int cell, bool printing, const kw::CRect* area);

    // Counts clamped to 1 to kMaxSide.
    int Columns() const;
    int Rows() const;
    const std::vector<CChartCell>& Cells() const { return m_cells; }
    const CColourBandList& Bands() const { return m_bands; }
    int Selected() const { return m_selected; }
    const CScene3D& Scene() const { return m_layout.scene; }
    const kw::CRect& PlotRect() const { return m_layout.plot; }
    const kw::CRect& ViewRect() const { return m_layout.view; }
    const kw::CRect& ResetRect() const { return m_layout.reset; }
    const kw::CRect& MarkerRect() const { return m_layout.marker; }
    const CArrowButton& Arrow(int i) const { return m_layout.arrows[i]; }
    bool EditLayout() const { return m_layout.editLayout != 0; }
    bool Dragging() const { return m_dragging != 0; }
    int BlinkPhase() const { return m_blinkPhase; }

private:
    void DrawAll(kw::CDC* dc, bool printing, const kw::CRect* area);
    void DrawCell(kw::CDC* dc, int cell);
    bool AllBound() const;
    void InitialiseEditLayout();
    void LayOut(kw::CDC* dc, int left, int top, int right, int bottom, bool noStrip);
    void DrawAxisBox(kw::CDC* dc, bool labels, Pass pass);
    void DrawChart(kw::CDC* dc);
    void DrawMesh(kw::CDC* dc, int layer);
    void DrawWhiskers(kw::CDC* dc, int side);
    void DrawColumns(kw::CDC* dc);
    void DrawMarkers(kw::CDC* dc);
    void DrawBandSurface(kw::CDC* dc);
    void SelectBandPen(kw::CDC* dc, int band);
    void DrawSelection(kw::CDC* dc, int cell);
    void DrawButtons(kw::CDC* dc, bool pressed);
    void DrawViewButton(kw::CDC* dc, bool pressed);
    void DrawValueLabel(kw::CDC* dc, int cell);
    void DrawMinMax(kw::CDC* dc);
    void ComputeHeights(int cell);
    void RecomputeExtremes();
    bool HasValue(int cell) const;
    double Height(double value) const;
    kw::COLORREF Colour(int index) const;
    void DrawBackground(kw::CDC* dc);
    void KeepBackground(kw::CDC* dc);
    void PutBackground(kw::CDC* dc, const kw::CRect& part);
    // The screen box around a cell's column (at its present heights), for redrawing
    // only where a column changed.
    kw::CRect ColumnBox(int cell);
    bool RedrawColumnsAround(kw::CDC* dc, int cell, const kw::CRect& before);

    Layout m_layout;
    int m_pressed = 0;
    kw::CPen* m_savedPen = nullptr;
    std::unique_ptr<kw::CPen> m_bandPen;
    int m_extremesSet = 0;
    double m_overallHighest = 0;
    double m_overallLowest = 0;
    int m_selected = 0;
    int m_printing = 0;
    double m_threshold = 0.1;
    std::vector<CChartCell> m_cells;
    std::vector<int> m_firstDrawPending;
    int m_dragging = 0;
    int m_editInitialised = 0;
    int m_blinkPhase = 0;
    int m_markerDrawn = 0;
    kw::CWnd* m_host = nullptr;
    kw::plugin::AxisBlock m_axis;
    int m_pointerBits = 0;
    int m_reserved[2] = {};
    std::vector<kw::COLORREF> m_colours;
    CColourBandList m_bands;
    std::string m_columnTitle, m_columnUnits;
    int m_columns = 0;
    std::vector<std::string> m_columnNames;
    std::string m_rowTitle, m_rowUnits;
    int m_rows = 0;
    std::vector<std::string> m_rowNames;
    int m_style = 0;
    int m_minMaxMode = 0;
    int m_arrowButtons = 0;
    int m_valueLabel = 0;
    int m_gridBits = 0;
    int m_elevation = 0;
    int m_rotation = 0;
    std::string m_fonts[8];
    std::string m_resetLabel;
    // The plot's pixels under the selected cell's marker and pointers, saved before
    // they were drawn: only where they draw, which is all that putting the plot back
    // would change.
    struct MarkerPicture {
        struct Piece {
            kw::CRect rect;
            std::unique_ptr<kw::CBitmap> bitmap;
        };
        std::vector<Piece> pieces;
        bool saved = false;
        explicit operator bool() const { return saved; }
        void Save(kw::CDC* dc, const std::vector<kw::CRect>& rects, const kw::CRect& within);
        void Restore(kw::CDC* dc) const;
        void reset() {
            pieces.clear();
            saved = false;
        }
    };
    std::vector<kw::CRect> SelectionRects(int cell) const;

    MarkerPicture m_markerPicture;
    std::unique_ptr<kw::CBitmap> m_cellMarkerPicture, m_background;
    kw::CRect m_damage;  // while not empty, DrawColumns skips columns outside it
    // The column boxes, kept from one update to the next because an update looks at
    // every cell's box. An entry is used only while the projection, the grid's size
    // and the cell's heights are what it was made from: it cannot outlive its picture.
    struct ColumnBoxes {
        struct Entry {
            double key[5] = {};  // the cell's x, y, value, lowest and highest height
            kw::CRect box;
            bool made = false;
        };
        CPointScene scene;
        int columns = 0;
        int rows = 0;
        std::vector<Entry> entries;
    };
    ColumnBoxes m_columnBoxes;
};
