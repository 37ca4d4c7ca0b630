// The start-up list of parameter files, as the operator meets it during the
// contract load: what the list shows highlighted is what OK chooses.
#include "tests/ui/ui_fixture.h"

#include "app/model/parameter_set.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <optional>

using namespace ui_test;

namespace {

// The rows drawn in the highlight's hue, as a selection or as the frame of the
// entry the keyboard is on: the list as the operator sees it.
std::vector<int> HighlightedRows(QListWidget* list) {
    const QImage image = list->viewport()->grab().toImage();
    std::vector<int> rows;
    for (int row = 0; row < list->count(); ++row) {
        const QRect r = list->visualItemRect(list->item(row)) & image.rect();
        int tinted = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() - c.red() > 16) ++tinted;
            }
        if (tinted > r.width()) rows.push_back(row);
    }
    return rows;
}

enum class Press { OkButton, EnterKey };

// What the operator does in the list before OK; nothing stands for a key or click
// on the list itself.
struct Case {
    const char* what;
    bool files;              // Alpha.par and Tuned.par in the contract folder, else none
    std::function<void(QListWidget*)> act;
    Press ok;
    std::vector<int> highlighted;
};

class ParFileListTest : public FrameFixture {
protected:
    // A valid parameter-set file of the loaded contract.
    void WriteParameterFile(const fs::path& file) {
        const auto bytes = BuildParameterSet(app.m_config.m_contractVersion, app.m_config.m_contractIssue,
                                             app.m_config.m_parameters[LIST_EDIT]);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
}

TEST_F(ParFileListTest, OkChoosesTheHighlightedEntryOrAsksForOne) {
    const fs::path folder = tree.root / "contracts";
    const std::string none = TextTable().GetText(kTextNoParameterFile);
    const Case cases[] = {
        {"an empty folder, Enter at once", false, [](QListWidget*) {}, Press::EnterKey, {}},
        {"OK clicked at once", true, [](QListWidget*) {}, Press::OkButton, {}},
        {"Enter at once", true, [](QListWidget*) {}, Press::EnterKey, {}},
        {"the Down key, then Enter", true, [](QListWidget* l) { QTest::keyClick(l, Qt::Key_Down); }, Press::EnterKey, {0}},
        {"an empty folder, the Down key, then OK", false, [](QListWidget* l) { QTest::keyClick(l, Qt::Key_Down); },
         Press::OkButton, {0}},
        {"a click on Tuned, then OK", true, [](QListWidget* l) { ClickRow(l, 1); }, Press::OkButton, {1}},
        {"a click on the no-file entry, then Enter", true, [](QListWidget* l) { ClickRow(l, 2); }, Press::EnterKey, {2}},
        {"Tuned clicked and unselected with Ctrl, then Enter", true,
         [](QListWidget* l) {
             ClickRow(l, 1);
             ClickRow(l, 1, Qt::ControlModifier);
         },
         Press::EnterKey, {}},
    };
    int index = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string picture = std::string(KW_UI_PICTURES) + "/par_file_list_" + std::to_string(++index) + ".png";
        for (const char* name : {"Alpha.par", "Tuned.par"}) {
            if (k.files) WriteParameterFile(folder / name);
            else fs::remove(folder / name);
        }
        services.messageBox.shown.clear();
        app.m_config.m_parameterFilePath.clear();
        std::vector<std::string> entries;
        std::vector<int> highlighted;
        bool openAfterOk = false, asked = false;
        ScopedResponder answer([&](int id, QDialog* dlg) -> std::optional<int> {
            if (id != kParFileListDialogId) {
                ADD_FAILURE() << "unexpected dialog " << id;
                return kw::IDCANCEL;
            }
            asked = true;
            QTimer::singleShot(0, dlg, [&, dlg] {
                // The offscreen platform has no window manager: activate the dialog
                // as the desktop activates a new modal window, giving the list the focus.
                QApplication::setActiveWindow(dlg);
                auto* list = dlg->findChild<QListWidget*>("ctl_1007");
                for (int i = 0; i < list->count(); ++i) entries.push_back(list->item(i)->text().toStdString());
                k.act(list);
                highlighted = HighlightedRows(list);
                dlg->grab().save(QString::fromStdString(picture));
                if (k.ok == Press::OkButton)
                    QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                openAfterOk = dlg->isVisible();
                if (openAfterOk) dlg->done(QDialog::Rejected);  // the test's own end of it
            });
            return std::nullopt;
        });
        ASSERT_TRUE(app.m_config.LoadFile(tree.contract()));
        ASSERT_TRUE(asked);

        EXPECT_EQ(highlighted, k.highlighted);
        if (highlighted.empty()) {
            // Nothing looks chosen, and OK says so.
            EXPECT_TRUE(openAfterOk);
            ASSERT_EQ(services.messageBox.shown.size(), 1u);
            EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(kTextChooseEntry));
            EXPECT_EQ(app.m_config.m_parameterFilePath, "");
        } else {
            // The highlighted entry is the one taken.
            ASSERT_EQ(highlighted.size(), 1u);
            EXPECT_FALSE(openAfterOk);
            EXPECT_TRUE(services.messageBox.shown.empty());
            const std::string& entry = entries.at(static_cast<std::size_t>(highlighted[0]));
            const std::string expected = entry == none ? none : (folder / (entry + ".par")).string();
            EXPECT_EQ(app.m_config.m_parameterFilePath, expected);
        }
    }
}

} // namespace
