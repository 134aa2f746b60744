/*
 * Refers to a matrix's vectors by pointer, storing no row count.
 */
#ifndef MATRIX_H
#define MATRIX_H
#include "vector.h"
struct matrix { struct vector *rows; };
#endif
