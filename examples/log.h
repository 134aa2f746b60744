/*
 * Gives one macro that prints a message line to standard error.
 */
#ifndef LOG_H
#define LOG_H
#include <stdio.h>
#include "platform.h"
#define LOG(msg) fprintf(stderr, "%s\n", msg)
#endif
