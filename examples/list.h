/*
 * Links untyped items in a singly linked list of nodes.
 */
#ifndef LIST_H
#define LIST_H
#include <stdlib.h>
#include "config.h"
struct list { struct list *next; void *item; };
#endif
