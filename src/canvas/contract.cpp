// A broken contract: said on standard error, then the program aborts.
#include "canvas/contract.h"

#include <cstdio>
#include <cstdlib>

void contractBroken(const char* condition, const char* file, int line) {
    fprintf(stderr, "quillark: contract broken at %s:%d: %s\n", file, line, condition);
    abort();
}
