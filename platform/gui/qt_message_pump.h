// Carries posted window messages through Qt's event queue to the GUI thread.
#pragma once

namespace kw {

// Installs the poster that hands each posted message to Qt's event queue; the
// message is delivered (kw::DeliverMessage) on the thread of the QCoreApplication.
// Call on the GUI thread once the application object exists. Installing twice is harmless.
void InstallQtMessagePump();

// Restores the poster found at install time and drops, freeing them, the messages
// still queued. GUI thread only; call it before the application object is destroyed.
void UninstallQtMessagePump();

} // namespace kw
