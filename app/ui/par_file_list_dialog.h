// CParFileListDlg (resource 155): the parameter-set files of the contract folder
// offered once at start-up, plus the entry that stands for none. It ends only
// with a chosen entry: Cancel, Escape and the close box leave it open. Controls
// carry their numbers as object names ("ctl_<id>").
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

inline constexpr int kParFileListDialogId = 155;

class CParFileListDlg : public QDialog {
    Q_OBJECT
public:
    // `names` are the folder's parameter-set files without their extension.
    CParFileListDlg(QWidget* parent, std::string folder, const std::vector<std::string>& names);
    // IDOK once an entry is chosen.
    int DoModal();

    std::string m_folder;       // with its trailing separator
    std::string m_chosenName;   // a file name without extension, or the "no file" text
    int m_chosenIndex = -1;     // the chosen row; the last row is the "no file" entry

public slots:
    void accept() override;
    void reject() override;

private:
    QListWidget* m_list = nullptr;
};
