// Built with the C library's default time_t, which the clock must refuse where that default is the
// 32-bit one that wraps in 2038.
#include "runtime/system_clock.h"
