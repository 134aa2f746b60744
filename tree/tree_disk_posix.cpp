// The tree's disk on POSIX systems; see tree_disk.h.
#include "tree_disk.h"
