/*
 * Pairs a 32-bit size with a pointer to doubles.
 */
#ifndef VECTOR_H
#define VECTOR_H
#include "platform.h"
#include <stdlib.h>
struct vector { word_t size; double *data; };
#endif
