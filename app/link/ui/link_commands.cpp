/*
 * Carries out the link's Embedded menu commands through the dialogs and a LinkUiContext. View
 * shows the identity only while connected. Set ID asks for the identity, stores it padded in the
 * shared config, writes it through a CCommsDialog and sorts the outcome into success, refusal,
 * cancel or failure. Bootstrap runs only while disconnected and when the setting allows it. It
 * then checks the chosen program file, asks for the hardware type, looks that type up in
 * BOOTINFO.TXT and hands everything to CBootstrapDlg.
 */
#include "app/link/ui/link_commands.h"

#include "app/link/boot_files.h"
#include "app/link/comms.h"
#include "app/link/exchange_logic.h"
#include "app/link/ui/boot_dialogs.h"
#include "app/link/ui/comms_dialog.h"
#include "app/link/ui/identity_dialogs.h"
#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/field_tokenizer.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

#include <chrono>

namespace {

// How long DropConnection is given when a Set ID write is cancelled or fails.
constexpr std::chrono::milliseconds kSetIdDropWait(1000);

bool Connected(const LinkUiContext& context) { return (context.comms.GetFlags() & LINK_CONNECTED) != 0; }

// Cuts or pads with spaces to exactly 16 characters: "AB" gains 14 spaces, a 20-character text
// keeps its first 16.
std::string FilledTo16(const std::string& text)
{
    std::string out = text.substr(0, kIdentityTextLength);
    out.resize(kIdentityTextLength, ' ');
    return out;
}

} // namespace

void RunEmbeddedView(const LinkUiContext& context)
{
    kw::Log(DBG_COMMANDS, "Embedded .. View menu");
    // Does nothing, with no message, when no controller is connected.
    if (!Connected(context)) return;
    CEmbeddedInfoDlg dlg(context.parent, context.config);
    dlg.DoModal();
}

bool RunSetId(const LinkUiContext& context)
{
    kw::Log(DBG_COMMANDS, "Embedded .. Set ID menu");
    bool chosen = false;
    std::string serial;
    std::string contractId;
    // When disconnected the dialog is skipped and chosen stays false, so the cancel path below
    // still refreshes the canvas bar.
    if (Connected(context)) {
        CSetIdDlg dlg(context.parent, context.config);
        chosen = dlg.DoModal() == kw::IDOK;
        serial = dlg.m_serialNumber;
        contractId = dlg.m_contractId;
    }
    if (!chosen) {
        kw::Log(DBG_EXCHANGE, "Embedded .. Set ID menu.  Cancel selected");
        context.InvalidateInfo();
        return false;
    }

    kw::Log(DBG_EXCHANGE, "Embedded .. Set ID menu.  Set selected");
    // Both go into the config the context shares with the exchange, which the CCommsDialog below
    // is built with.
    context.config.m_identity[ID_CONTRACT_TO_WRITE] = FilledTo16(contractId);
    context.config.m_identity[ID_SERIAL_TO_WRITE] = FilledTo16(serial);

    CCommsDialog exchange(context);
    exchange.m_operation = COMMS_OP_SET_ID;
    if (exchange.DoModal() == kw::IDCANCEL) {
        // Checked first: a refusal also returns IDCANCEL but must not drop the link.
        if (exchange.m_refused) {
            // The dialog has said so; the link is sound and stays connected.
            kw::Log(DBG_EXCHANGE, "Embedded .. Set ID menu.  Refused by the controller");
            return false;
        }
        kw::Log(DBG_EXCHANGE, exchange.m_cancelled ? "Embedded .. Set ID menu.  Comms cancelled"
                                                   : "Embedded .. Set ID menu.  Comms failure");
        // Both a cancel and a failure drop the connection, waiting up to kSetIdDropWait.
        DropConnection(context.comms, kSetIdDropWait);
        if (!exchange.m_cancelled) {
            kw::AfxMessageBox(TextTable().GetText(kTextSetIdFailed));
        } else {
            // A failure was disconnected by the main frame's failure handling; a
            // cancel must not leave banner, menus and canvas bar showing a link.
            context.OnDisconnected();
        }
        return false;
    }
    // On success the canvas bar repaints the new identity.
    context.InvalidateInfo();
    return true;
}

void RunBootstrap(const LinkUiContext& context)
{
    kw::Log(DBG_COMMANDS, "Embedded .. Bootstrap menu");
    if (Connected(context)) {
        kw::Log(DBG_EXCHANGE, "Cannot access bootstrap -  connected");
        kw::AfxMessageBox(TextTable().GetText(kTextBootWhileConnected));
        return;
    }
    // Both refusals come before the file dialog, so nothing is asked of the operator.
    if (!context.settings.m_bootstrapEnabled) {
        kw::AfxMessageBox(TextTable().GetText(kTextBootNotEnabled));
        kw::Log(DBG_COMMANDS, "Bootstrap access denied");
        return;
    }

    kw::FileDialogRequest request;
    request.open = true;
    request.folder = context.ContractsFolder();
    request.title = TextTable().GetText(kTextBootFileTitle);
    request.filter = TextTable().GetText(kTextBootFileFilter);
    request.defaultExtension = "H86";
    request.flags = 0x100C;
    const auto programFile = kw::FileDialogs().Ask(request);
    // Stops quietly when the file dialog returns no path.
    if (!programFile) return;
    kw::Log(DBG_BOOTSTRAP, "Bootstrap HEX File Selected..." + programFile->string());
    // Checked before the operator is asked to reset the controller into its boot loader.
    if (const std::string refusal = ProgramFileRefusal(*programFile); !refusal.empty()) {
        kw::AfxMessageBox(refusal);
        return;
    }

    CBootTypeDlg typeDlg(context.parent, context.WorkFolder());
    if (typeDlg.DoModal() != kw::IDOK) return;

    // Read with a size bound; an unreadable or missing file stops here with a message.
    const auto text = ReadBoundedFile(context.WorkFolder() / kBootInfoFileName, kMaxBootFileSize);
    if (!text) {
        kw::Log(DBG_START_STOP, "Unable to open BOOTINFO.TXT after dialog");
        kw::AfxMessageBox(TextTable().GetText(kTextBootInfoMissing));
        return;
    }
    // Picks the line for the type the operator chose; its fields give the name logged and the
    // hardware id.
    const auto line = FindBootInfoLine(*text, typeDlg.m_typeName);
    if (!line) {
        kw::AfxMessageBox(TextTable().GetText(kTextBootTypeUnknown));
        return;
    }
    kw::Log(DBG_BOOTSTRAP, "Bootstrap hardware:- ");
    kw::Log(DBG_BOOTSTRAP, GetField(*line, BOOT_FIELD_NAME));
    const int hardwareId = BootHardwareId(GetField(*line, BOOT_FIELD_HARDWARE));

    // The dialog receives the context, the hardware id, the whole type line and the program file.
    CBootstrapDlg dlg(context, hardwareId, *line, *programFile);
    dlg.DoModal();
}
