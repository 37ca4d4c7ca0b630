/*
 * Builds the access-level, password-entry, password-change and set-levels dialogs, each worded
 * from the text table and run modally through Run, which turns every result but OK into cancel.
 * Each dialog hands its result back through public fields that lambdas on its OK button fill.
 * RunAccessLevels and ChangePasswords read and write the access level, the bootstrap flag and the
 * level passwords in CSettings, asking for passwords through the two password boxes. Link state is
 * read from the comms flags under the queue mutex. ChooseBranchLevel runs the set-levels dialog
 * and limits its answer to the operator's own level.
 */
#include "app/ui/access_dialogs.h"

#include "app/ui/dialog_parts.h"

#include "app/link/comms.h"
#include "app/link/exchange_logic.h"
#include "app/link/ui/comms_dialog.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <optional>

namespace {
// One object-name id per level, indexed by level: Build names radio n "ctl_" plus entry n, so
// level 4 becomes ctl_1073.
constexpr int kRadioIds[kMaxAccessLevel + 1] = {1026, 1027, 1028, 1029, 1073, 1030};
// HasLinkFlag waits this long for the queue mutex; if the lock is not obtained, the flag counts as
// clear.
constexpr std::chrono::milliseconds kMutexWait{2000};
// Checked after upper-casing, so lower-case letters pass too; the space is allowed and every other
// character is refused.
constexpr const char* kPasswordCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";

using dialog_parts::Static;
using dialog_parts::Text;

// Wraps the shared helper and also wires OK to accept and Cancel to reject, which the dialogs here
// rely on.
void AddOkCancel(QDialog* dlg, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    dialog_parts::AddOkCancel(dlg, layout, ok, cancel);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
}

// Callers only compare with IDOK, because any other result from RunModal becomes IDCANCEL.
int Run(QDialog& dlg, int helpId) { return kw::RunModal(dlg, helpId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL; }

// Each byte goes through unsigned char, so bytes above 127 are never passed to toupper as negative
// values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only trailing whitespace is removed, so "AB C  " becomes "AB C" and leading spaces stay part of
// the password.
std::string RightTrimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Returns false when the flag is clear and also when the lock tests false, so a link busy for the
// full wait reads as not online or not connected.
bool HasLinkFlag(CComms& comms, std::uint32_t flag) {
    CLinkLock lock(comms.QueueMutex(), kMutexWait);
    return lock && (comms.GetFlags() & flag) != 0;
}

void Message(int text) { kw::AfxMessageBox(TextTable().GetText(text), kw::MB_OK); }

// Enter Password: true when the operator typed `stored` (compared in upper case).
// nullopt when cancelled.
std::optional<bool> AskPassword(QWidget* parent, int promptIndex, const std::string& stored) {
    CEnterPasswordDlg dlg(parent);
    dlg.m_promptIndex = promptIndex;
    if (dlg.DoModal() != kw::IDOK) return std::nullopt;
    // Both sides are upper-cased, so "abc" matches a stored "ABC"; the stored value itself is left
    // as it is.
    return Upper(dlg.m_password) == Upper(stored);
}
} // namespace

// ---------------------------------------------------------------- level radios

void CLevelRadios::Build(QWidget* parent, QBoxLayout* layout) {
    // Each button's group id is its level, so checkedId gives the level directly, or -1 when no
    // radio is checked.
    m_group = new QButtonGroup(parent);
    for (int level = 0; level <= kMaxAccessLevel; ++level) {
        m_radios[level] = new QRadioButton(parent);
        m_radios[level]->setObjectName(QStringLiteral("ctl_%1").arg(kRadioIds[level]));
        m_group->addButton(m_radios[level], level);
        layout->addWidget(m_radios[level]);
    }
}

// The radio texts are consecutive: radio n gets text firstText + n.
void CLevelRadios::SetTexts(int firstText) {
    for (int level = 0; level <= kMaxAccessLevel; ++level) m_radios[level]->setText(Text(firstText + level));
}

// Gives -1 when nothing is checked; the OK lambdas raise that to 0.
int CLevelRadios::Level() const { return m_group->checkedId(); }

// A level out of range is ignored and the radios keep their current state.
void CLevelRadios::SetLevel(int level) {
    if (level >= 0 && level <= kMaxAccessLevel) m_radios[level]->setChecked(true);
}

// ---------------------------------------------------------------- Access Levels

CAccessLevelsDlg::CAccessLevelsDlg(QWidget* parent) : QDialog(parent) {
    setProperty("kwHelpId", kAccessLevelsDialogId);
    auto* layout = new QVBoxLayout(this);
    m_bootstrap = new QCheckBox(this);
    m_bootstrap->setObjectName(QStringLiteral("ctl_1032"));
    layout->addWidget(m_bootstrap);
    m_levelLabel = Static(this, 1025);
    layout->addWidget(m_levelLabel);
    m_radios.Build(this, layout);
    AddOkCancel(this, layout, m_ok, m_cancel);
    // If no radio is checked, the level stored is 0.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_bootstrapEnabled = m_bootstrap->isChecked() ? 1 : 0;
        m_level = std::max(0, m_radios.Level());
    });
}

// Must run after m_level and m_bootstrapEnabled are set, because it copies them into the controls.
// When offline the label and radios are disabled, but the bootstrap box stays usable.
void CAccessLevelsDlg::OnInitDialog(bool online) {
    setWindowTitle(Text(kTextAccessCaption));
    m_levelLabel->setText(Text(kTextAccessLevelLabel));
    m_bootstrap->setText(Text(kTextAccessBootstrap));
    m_radios.SetTexts(kTextAccessRadios);
    m_ok->setText(Text(kTextOk));
    m_cancel->setText(Text(kTextCancel));
    m_bootstrap->setChecked(m_bootstrapEnabled != 0);
    m_radios.SetLevel(m_level);
    m_levelLabel->setEnabled(online);
    for (int level = 0; level <= kMaxAccessLevel; ++level) m_radios.Radio(level)->setEnabled(online);
}

// Unlike the password boxes, this does not call OnInitDialog; the caller has to call it first.
int CAccessLevelsDlg::DoModal() { return Run(*this, kAccessLevelsDialogId); }

// Returns false only on cancel. online is queried again at each step, because the link can drop
// while a dialog is open.
bool RunAccessLevels(QWidget* parent, CSettings& settings, const std::function<bool()>& online) {
    CAccessLevelsDlg dlg(parent);
    const int openedLevel = settings.m_currentLevel;
    dlg.m_level = openedLevel;
    dlg.m_bootstrapEnabled = settings.m_bootstrapEnabled;
    dlg.OnInitDialog(online());
    if (dlg.DoModal() != kw::IDOK) return false;

    // A password is asked only when turning bootstrap on from off; turning it off or keeping it on
    // asks nothing. Each failure path resets it to 0.
    int bootstrap = dlg.m_bootstrapEnabled;
    if (bootstrap && !settings.m_bootstrapEnabled && !settings.m_bootstrapPasswordError.empty()) {
        // No password was deciphered, so none can be entered: say why instead of asking.
        kw::Log(DBG_FILES, "Bootstrap access denied: " + settings.m_bootstrapPasswordError);
        kw::AfxMessageBox(
            TextTable().GetText(kTextBootstrapCannotEnable) + " " + settings.m_bootstrapPasswordError + ".",
            kw::MB_OK);
        bootstrap = 0;
    } else if (bootstrap && !settings.m_bootstrapEnabled) {
        CEnterPasswordDlg enter(parent);
        enter.m_promptIndex = CEnterPasswordDlg::kBootstrapPrompt;
        if (enter.DoModal() != kw::IDOK) {
            bootstrap = 0;
        } else {
            // The stored bootstrap password in settings is itself replaced by its upper-case form.
            settings.m_bootstrapPassword = Upper(settings.m_bootstrapPassword);
            if (Upper(enter.m_password) != settings.m_bootstrapPassword) {
                Message(kTextWrongPassword);
                bootstrap = 0;
            }
        }
    }

    // The level is read as it is now, not as it was when the dialog opened: a
    // disconnect while a dialog was open has reset it to 0.
    std::optional<int> chosen;
    // Opened at 3 with the link since dropped to 0, keeping 3 changes nothing, since 3 equals
    // openedLevel. Choosing 0 while still at 3 does act.
    if (dlg.m_level != openedLevel && dlg.m_level != settings.m_currentLevel) {
        // Dropping to level 0 needs no password and works offline.
        if (dlg.m_level == 0) {
            chosen = 0;
        } else if (online()) {
            // Level n uses password and prompt index n - 1, so level 2 checks g_levelPasswords[1].
            const int wanted = std::min(dlg.m_level, kMaxAccessLevel);
            const std::optional<bool> right = AskPassword(parent, wanted - 1, settings.g_levelPasswords[wanted - 1]);
            // A cancelled prompt changes nothing silently. A right password after the link has
            // dropped also leaves the level as it is, with no message.
            if (right && !*right) Message(kTextWrongPassword);
            else if (right && online()) chosen = wanted;
        } else {
            kw::Log(DBG_FILES, "Can't change password level - not connected");
            Message(kTextLevelOffline);
        }
    }
    if (chosen) settings.m_currentLevel = *chosen;
    // The bootstrap choice is always written, even when the level is unchanged.
    settings.m_bootstrapEnabled = bootstrap;
    kw::Log(DBG_FILES, kw::FormatC("Access level changed: %d,%d", settings.m_currentLevel, bootstrap));
    return true;
}

// ---------------------------------------------------------------- password boxes

QLineEdit* MakePasswordEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("ctl_1034"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxPasswordLength);
    // A masked box copies nothing; no menu and no drag either.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setDragEnabled(false);
    return edit;
}

// Shared by both password boxes: a prompt, a label and a masked edit, whose text OK copies into
// m_password.
CPasswordBoxDlg::CPasswordBoxDlg(QWidget* parent, int helpId, int promptId, int labelId) : QDialog(parent) {
    setProperty("kwHelpId", helpId);
    auto* layout = new QVBoxLayout(this);
    m_prompt = Static(this, promptId);
    m_label = Static(this, labelId);
    m_edit = MakePasswordEdit(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    AddOkCancel(this, layout, m_ok, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] { m_password = kw::FromQString(m_edit->text()); });
}

CEnterPasswordDlg::CEnterPasswordDlg(QWidget* parent)
    : CPasswordBoxDlg(parent, kEnterPasswordDialogId, 1033, 1035) {}

void CEnterPasswordDlg::OnInitDialog() {
    // Prompt texts are consecutive from kTextEnterPrompt; level prompts use index level - 1, and
    // kBootstrapPrompt is the last one.
    const int prompt = std::clamp(m_promptIndex, 0, kBootstrapPrompt);
    setWindowTitle(Text(kTextEnterCaption));
    m_prompt->setText(Text(kTextEnterPrompt + prompt));
    m_label->setText(Text(kTextPasswordLabel));
    m_edit->setText(kw::ToQString(m_password));
    m_edit->setFocus();
    m_ok->setText(Text(kTextOk));
    m_cancel->setText(Text(kTextCancel));
}

// OnInitDialog runs inside DoModal, so fields set before DoModal show up in the box.
int CEnterPasswordDlg::DoModal() {
    OnInitDialog();
    return Run(*this, kEnterPasswordDialogId);
}

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent)
    : CPasswordBoxDlg(parent, kChangePasswordDialogId, 1036, 1037) {}

void CChangePasswordDlg::OnInitDialog() {
    // One prompt per level that has a password, from index 0 to kMaxAccessLevel - 1.
    const int index = std::clamp(m_levelIndex, 0, kMaxAccessLevel - 1);
    setWindowTitle(Text(kTextChangeCaption));
    m_prompt->setText(Text(kTextChangePrompt + index));
    m_label->setText(Text(kTextPasswordLabel));
    m_edit->setText(kw::ToQString(m_password));
    // The current password is selected, so typing replaces it.
    m_edit->selectAll();
    m_edit->setFocus();
    m_ok->setText(Text(kTextOk));
    m_cancel->setText(Text(kTextCancel));
}

int CChangePasswordDlg::DoModal() {
    OnInitDialog();
    return Run(*this, kChangePasswordDialogId);
}

// ---------------------------------------------------------------- change passwords

void ChangePasswords(const LinkUiContext& context) {
    CSettings& settings = context.settings;
    kw::Log(DBG_COMMANDS, "Passwords .. Change menu");
    // Changing passwords needs a level above 0 and an online link.
    if (settings.m_currentLevel <= 0) {
        kw::Log(DBG_FILES, "Can't change password - no access level set");
        Message(kTextNoAccessLevel);
        return;
    }
    if (!HasLinkFlag(context.comms, LINK_ONLINE)) {
        kw::Log(DBG_COMMANDS, "Change passwords - inhibited as not connected");
        Message(kTextNotConnected);
        return;
    }

    // Kept so that every level's password can be restored if the new set is not saved.
    std::array<std::string, kMaxAccessLevel> old;
    std::copy(std::begin(settings.g_levelPasswords), std::end(settings.g_levelPasswords), old.begin());
    // The loop sets m_currentLevel to each level in turn; this value is put back at the end.
    const int before = std::min(settings.m_currentLevel, kMaxAccessLevel);
    bool changed = false;
    // The loop walks down from the operator's level to 1. A cancel stops it, but changes already
    // made are still sent.
    for (int level = before; level >= 1; --level) {
        settings.m_currentLevel = level;
        bool cancelled = false;
        for (;;) {
            CChangePasswordDlg dlg(context.parent);
            dlg.m_levelIndex = level - 1;
            // A retry shows the stored password again, not the rejected input.
            dlg.m_password = settings.g_levelPasswords[level - 1];
            if (dlg.DoModal() != kw::IDOK) {
                cancelled = true;
                break;
            }
            // An empty or invalid entry re-opens the same level's box.
            const std::string typed = RightTrimmed(dlg.m_password);
            if (typed.empty()) {
                Message(kTextEmptyPassword);
                continue;
            }
            // "pass 1" passes as "PASS 1"; "a-b" fails on the hyphen.
            if (Upper(typed).find_first_not_of(kPasswordCharacters) != std::string::npos) {
                Message(kTextBadCharacters);
                continue;
            }
            // Retyping the same password does not count, so if nothing differs no exchange is
            // started.
            if (typed != settings.g_levelPasswords[level - 1]) {
                settings.g_levelPasswords[level - 1] = typed;
                changed = true;
            }
            break;
        }
        if (cancelled) break;
    }

    if (changed) {
        bool saved = false;
        bool refused = false;
        // When not connected, saved stays false and refused stays false: the passwords revert and
        // the not-saved message is shown.
        if (HasLinkFlag(context.comms, LINK_CONNECTED)) {
            CCommsDialog dlg(context);
            dlg.m_operation = COMMS_OP_CHANGE_PASSWORDS;
            saved = dlg.DoModal() == kw::IDOK;
            refused = dlg.m_refused;
        }
        if (saved) {
            kw::Log(DBG_EXCHANGE, "Passwords saved");
        } else {
            // The controller keeps its passwords, so ours must match them.
            std::copy(old.begin(), old.end(), std::begin(settings.g_levelPasswords));
            kw::Log(DBG_EXCHANGE, "Passwords not saved as comms fail or user abort");
            // A refusal was reported by the exchange dialog already.
            if (!refused) Message(kTextPasswordsNotSaved);
        }
    }
    // Restored on every path that reached the loop, cancelled or not.
    settings.m_currentLevel = before;
}

// ---------------------------------------------------------------- Set Password Levels

CSetPasswordLevelsDlg::CSetPasswordLevelsDlg(QWidget* parent) : QDialog(parent) {
    setProperty("kwHelpId", kSetPasswordLevelsDialogId);
    auto* layout = new QVBoxLayout(this);
    m_label = Static(this, 1085);
    layout->addWidget(m_label);
    m_radios.Build(this, layout);
    AddOkCancel(this, layout, m_ok, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] { m_level = std::max(0, m_radios.Level()); });
}

void CSetPasswordLevelsDlg::OnInitDialog(int currentLevel) {
    setWindowTitle(Text(kTextSetLevelsCaption));
    m_label->setText(Text(kTextSetLevelsLabel));
    m_radios.SetTexts(kTextSetLevelsRadios);
    m_ok->setText(Text(kTextSetLevelsSet));
    m_cancel->setText(Text(kTextSetLevelsCancel));
    // Level 0 is always enabled, levels above currentLevel are disabled, and the dialog opens with
    // 0 checked.
    for (int level = 1; level <= kMaxAccessLevel; ++level) m_radios.Radio(level)->setEnabled(level <= currentLevel);
    m_radios.SetLevel(0);
}

int CSetPasswordLevelsDlg::DoModal(int currentLevel) {
    OnInitDialog(currentLevel);
    return Run(*this, kSetPasswordLevelsDialogId);
}

// Returns -1 on cancel; otherwise, with currentLevel 2, a stored 4 comes back as 2.
int ChooseBranchLevel(QWidget* parent, int currentLevel) {
    CSetPasswordLevelsDlg dlg(parent);
    if (dlg.DoModal(currentLevel) != kw::IDOK) return -1;
    // A level above the operator's own can never be chosen.
    return std::clamp(dlg.m_level, 0, std::max(0, currentLevel));
}
