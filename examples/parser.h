/*
 * Defines the parser's state; the guard ends the cycle with lexer.h.
 */
#ifndef PARSER_H
#define PARSER_H
#include "lexer.h"
#include "matrix.h"
struct parser { int depth; };
#endif
