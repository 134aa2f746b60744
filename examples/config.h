/* Build-time settings shared by every module. */
#ifndef CONFIG_H
#define CONFIG_H
#include <stddef.h>
#define MAX_TOKENS 256
#endif
