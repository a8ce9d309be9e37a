#pragma once

// The program's whole run: crash log, standard streams, arguments, application, main window, event loop.
// Returns the exit code: 0 after a normal quit, 1 when the main window (with the app inside) cannot be
// created.
int RunPelorin(int argc, char **argv);
