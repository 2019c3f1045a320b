// Keeps the program library non-empty while its subsystem folders fill up.
namespace osl { int coreAnchor() { return 0; } }
