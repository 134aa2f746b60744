/*
 * Zeroes the parser before asking for a token, so returns 0.
 */
#include "parser.h"
#include <string.h>

int parse(struct parser *p) { memset(p, 0, sizeof *p); return next_token(p); }
