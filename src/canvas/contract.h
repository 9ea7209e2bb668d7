// The contracts that the comments state (a position within its view's length, a window within its
// file, a slice within its pass), checked where QUILLARK_CONTRACTS is defined: the test, sanitizer
// and fuzz builds. The release build leaves the checks out.
#pragma once

// Says which contract broke, and where, on standard error, and aborts.
[[noreturn]] void contractBroken(const char* condition, const char* file, int line);

#ifdef QUILLARK_CONTRACTS
#define QK_EXPECT(condition) ((condition) ? (void)0 : contractBroken(#condition, __FILE__, __LINE__))
#else
#define QK_EXPECT(condition) ((void)0)
#endif
