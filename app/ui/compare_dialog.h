// CCompareDlg (dialog 156): shows the Edit parameters that differ from the
// controller and lets the operator choose the side that wins. It ends only
// through its two buttons: OK (IDOK) takes the controller's values, button 1038
// sends the program's values to the controller.
#pragma once

#include "app/model/edit_info.h"

#include <QDialog>

class CCompareGrid;
class CParameterList;
class QPushButton;

class CCompareDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 156;
    static constexpr int kSendFileValues = 1038;

    CCompareDlg(QWidget* parent, CParameterList& editList, const CEditInfoMap& editInfo = g_editInfoMap);

    // IDOK or kSendFileValues.
    int DoModal();

    CCompareGrid& Grid() { return *m_grid; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* SendFileValuesButton() const { return m_send; }

    void OnInitDialog();
    void OnSendFileValues();

public slots:
    void reject() override;

private:
    CParameterList& m_editList;
    const CEditInfoMap& m_editInfo;
    CCompareGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_send = nullptr;
};
