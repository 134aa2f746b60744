/*
 * Answers with the parser's depth and leaves the parser unchanged.
 */
#include "lexer.h"
#include "log.h"

int next_token(struct parser *p) { return p->depth; }
