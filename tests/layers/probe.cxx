// Built against one layer's include roots only: its own headers must be found, and the program
// header named by OSL_UPWARD, when given, must not.
#include OSL_OWN

#ifdef OSL_UPWARD
#include OSL_UPWARD
#endif

int oslLayerProbe() { return 0; }
