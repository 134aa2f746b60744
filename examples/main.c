/*
 * Logs one line to standard error and exits with status 0.
 */
#include <stdio.h>
#include "parser.h"
#include "log.h"
#if 0
#include "debug.h"
#endif

int main(void) { LOG("start"); return 0; }
