// Connects the canvas to the commands of the rest of the program: File/Open and
// File/Save in Display mode, the canvas page of a print run, the grid frame's
// Graphic command (both branches) and the drop targets that start it.
#pragma once

class CKWkestrelApp;
class CMainFrame;

void InstallCanvasHooks(CKWkestrelApp& app, CMainFrame& frame);
