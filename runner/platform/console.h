#pragma once

// Binding the standard streams at start-up. A program started from a terminal already writes to it; one
// started by a launcher may have been given closed descriptors 0-2, and then the first files the program
// opens would take those numbers and receive its log output. AttachOrCreateConsole points any closed standard
// descriptor at /dev/null so that cannot happen.
namespace console {
void AttachOrCreateConsole();
} // namespace console
