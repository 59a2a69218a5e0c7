// Force-included into a ThreadSanitizer build. The sanitizer's runtime on this toolchain does
// not intercept pthread_mutex_clocklock, which the standard library's timed mutexes use for
// try_lock_for: their locks would go unseen and every unlock be reported. Without the macro
// the library takes pthread_mutex_timedlock, which the runtime does see.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
