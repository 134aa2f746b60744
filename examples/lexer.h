/* The lexer and the parser need each other's types. */
#ifndef LEXER_H
#define LEXER_H
#include "parser.h"
#include "util.h"
int next_token(struct parser *p);
#endif
