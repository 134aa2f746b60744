/*
 * Gives the unsigned 32-bit type that vector.h uses for sizes.
 */
#ifndef PLATFORM_H
#define PLATFORM_H
#include "config.h"
#include <stdint.h>
typedef uint32_t word_t;
#endif
