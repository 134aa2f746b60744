/*
 * Declares a length function that takes its list as const.
 */
#ifndef UTIL_H
#define UTIL_H
#include "list.h"
size_t list_length(const struct list *l);
#endif
