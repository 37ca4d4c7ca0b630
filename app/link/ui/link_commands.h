// The Embedded menu's commands that belong to the link: View (32791), Set ID (32821)
// and Bootstrap (32790). The shell calls these from its command handlers with a
// filled LinkUiContext.
#pragma once

#include "app/link/ui/link_ui_context.h"

inline constexpr int kCommandEmbeddedBootstrap = 32790;
inline constexpr int kCommandEmbeddedView = 32791;
inline constexpr int kCommandEmbeddedSetId = 32821;

// Embedded/View: the Embedded Info dialog while a controller is connected.
void RunEmbeddedView(const LinkUiContext& context);

// Embedded/Set ID: asks for a new serial number and contract ID and writes them
// (exchange operation 6). A cancelled or failed write ends the connection: the link
// drops it and the disconnect clean-up runs; a write the controller refused with an
// unknown status leaves it connected. True when the identity was written.
bool RunSetId(const LinkUiContext& context);

// Embedded/Bootstrap: program file, hardware type, then the bootstrap dialog. Also
// what the connect command runs when the operator chooses the loader after a
// software mismatch (once the connection has been dropped).
void RunBootstrap(const LinkUiContext& context);
