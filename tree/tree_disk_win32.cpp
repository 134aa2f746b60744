// The tree's disk on Windows; see tree_disk.h.
#include "tree_disk.h"
