// The canvas name dialog: the name of a new canvas, or a canvas's new name.
#pragma once

#include "platform/core/messages.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QLabel;
class QPushButton;

// Dialog resource numbers (their help documents carry the same numbers).
inline constexpr int kNewCanvasDialogId = 173;
inline constexpr int kSelectGraphicDialogId = 159;
inline constexpr int kGraphicEditDialogId = 175;

class CNewCanvasDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kNewCanvasDialogId;
    static constexpr int kMaxNameLength = 32;

    // `newForm`: 1 a new canvas, 0 a new name for the open one.
    CNewCanvasDlg(int newForm, QWidget* parent = nullptr);

    // Runs the dialog; the name as typed on OK, nothing on Cancel.
    std::optional<std::string> Ask();

    int m_newForm;
    std::string m_name;

private:
    QLineEdit* m_edit;
    QLabel* m_prompt;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Select Graphic: a preview of every graphic type a record offers.
class QListWidget;
class CParameter;
class CGraphicWnd;
struct CanvasContext;

class CSelectGraphicDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kSelectGraphicDialogId;
    static constexpr int kItemSize = 100;

    CSelectGraphicDlg(CanvasContext& context, CParameter* record, QWidget* parent = nullptr);
    // IDOK or IDCANCEL. A record with exactly one type ends at once with OK (not shown).
    int DoModal();

    CParameter* m_record;
    int m_chosen = -1;  // on OK: the list's selection, -1 when none

    QListWidget* List() const { return m_list; }

private:
    CanvasContext& m_context;
    QListWidget* m_list = nullptr;
};

// The graphic edit dialog: a graphic of a parameter as the editor of one element.
class CGraphicEditDlg : public QDialog, public kw::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = kGraphicEditDialogId;

    explicit CGraphicEditDlg(CanvasContext& context, QWidget* parent = nullptr);
    ~CGraphicEditDlg() override;

    // The caller sets the element, the graphic type index and the first record.
    int DoModal();

    int m_elementIndex = 0;
    int m_graphicTypeIndex = 0;
    std::vector<CParameter*> m_editedRecords;

    CGraphicWnd* GraphicWindow() const { return m_graphic; }
    kw::HWND Hwnd() const { return m_hwnd; }
    kw::LRESULT HandleMessage(kw::Message& message) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitDialog();
    // The top the dialog takes when centred over its owner (or the screen).
    int CentredTop() const;
    void EndGraphic();
    void PlaceControls();

    CanvasContext& m_context;
    CGraphicWnd* m_graphic = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    kw::HWND m_hwnd = 0;
    bool m_replyWindow = false;
    bool m_failed = false;
};
