// What the README's recipe gives on two fixture trees, tests/fixtures/view_tree
// and tests/fixtures/include_dirs: the report, and the view's records of
// view_tree. The view's tests and incdeps-tree's compare their output with
// these bytes; incdeps-tree's on every platform.
#pragma once

#include <string>

#include "test_support.h"

// Every file under its own path; the names of headers outside the tree are
// names without a section.
inline const std::string kViewTreeReport =
    "File src/main.c includes: \n     src/util.h;\n     stdio.h;\n     config/build.h;\n     "
    "include/proj/api.h;\n"
    "     third/zlite/zlite.h;\n     version.h;\n     include/proj/types.h;\n     third/zlite/zconf.h;\n"
    "     stdint.h;\n\n"
    "File tools/gen.cpp includes: \n     tools/util.h;\n     include/proj/api.h;\n     "
    "include/proj/types.h;\n"
    "     stdint.h;\n     vector;\n     tools/sub/flags.h;\n\n"
    "File src/util.c includes: \n     src/util.h;\n     src/legacy.h;\n     include/proj/types.h;\n"
    "     stdint.h;\n\n"
    "File src/util.h includes: \n     include/proj/types.h;\n     stdint.h;\n\n"
    "File libc/misc/time.c includes: \n     libc/include/sys/types.h;\n     libc/include/sys/cdefs.h;\n\n"
    "File libc/include/sys/types.h includes: \n     libc/include/sys/cdefs.h;\n\n"
    "File libc/include/sys/cdefs.h includes: \n\n"
    "File libc/port/io.c includes: \n     libc/port/sys/types.h;\n\n"
    "File libc/port/sys/types.h includes: \n\n"
    "File progA/main.c includes: \n     progA/symtab.h;\n     stdio.h;\n\n"
    "File progA/symtab.h includes: \n\n"
    "File progB/main.cpp includes: \n     progB/symtab.h;\n     map;\n     vector;\n\n"
    "File progB/symtab.h includes: \n     map;\n     vector;\n\n"
    "File tools/util.h includes: \n     vector;\n\n"
    "File src/legacy.h includes: \n\n"
    "File config/build.h includes: \n\n"
    "File include/proj/api.h includes: \n     include/proj/types.h;\n     stdint.h;\n\n"
    "File third/zlite/zlite.h includes: \n     third/zlite/zconf.h;\n\n"
    "File include/proj/types.h includes: \n     stdint.h;\n\n"
    "File sub/a.c includes: \n     sub/flags.h;\n\n"
    "File sub/flags.h includes: \n\n"
    "File third/zlite/zconf.h includes: \n\n"
    "File tools/sub/flags.h includes: \n\n";

// What the view resolved: includer, name as written, file got (empty for
// none), by includer and then in directive order.
inline const std::string kViewTreeIncludes = nulEnded({
    "incdeps-view includes 1",
    "include/proj/api.h",
    "proj/types.h",
    "include/proj/types.h",
    "include/proj/types.h",
    "stdint.h",
    "",
    "libc/include/sys/types.h",
    "sys/cdefs.h",
    "libc/include/sys/cdefs.h",
    "libc/misc/time.c",
    "sys/types.h",
    "libc/include/sys/types.h",
    "libc/misc/time.c",
    "sys/cdefs.h",
    "libc/include/sys/cdefs.h",
    "libc/port/io.c",
    "sys/types.h",
    "libc/port/sys/types.h",
    "progA/main.c",
    "symtab.h",
    "progA/symtab.h",
    "progA/main.c",
    "stdio.h",
    "",
    "progB/main.cpp",
    "symtab.h",
    "progB/symtab.h",
    "progB/symtab.h",
    "map",
    "",
    "progB/symtab.h",
    "vector",
    "",
    "src/main.c",
    "proj/api.h",
    "include/proj/api.h",
    "src/main.c",
    "util.h",
    "src/util.h",
    "src/main.c",
    "zlite.h",
    "third/zlite/zlite.h",
    "src/main.c",
    "../config/build.h",
    "config/build.h",
    "src/main.c",
    "version.h",
    "",
    "src/main.c",
    "stdio.h",
    "",
    "src/util.c",
    "util.h",
    "src/util.h",
    "src/util.c",
    "legacy.h",
    "src/legacy.h",
    "src/util.h",
    "proj/types.h",
    "include/proj/types.h",
    "sub/a.c",
    "sub/flags.h",
    "sub/flags.h",
    "third/zlite/zlite.h",
    "zconf.h",
    "third/zlite/zconf.h",
    "tools/gen.cpp",
    "util.h",
    "tools/util.h",
    "tools/gen.cpp",
    "proj/api.h",
    "include/proj/api.h",
    "tools/gen.cpp",
    "sub/flags.h",
    "tools/sub/flags.h",
    "tools/util.h",
    "vector",
    "",
});

// The view's record of the files themselves: after the header string come pairs, a path and then a
// number written as text, so "src/util.c" is followed by its own "39". The pairs are in ascending
// path order, not the order of the report, which starts with src/main.c. The paths are exactly
// those that have a section in kViewTreeReport, including files that include nothing, such as
// src/legacy.h; names that resolved to no file, such as stdio.h or version.h, have no pair. A file
// added to the tree therefore needs both strings here, at its sorted place, as well as its section
// in the report.
inline const std::string kViewTreeFiles = nulEnded({"incdeps-view files 1",
                                                    "config/build.h",
                                                    "16",
                                                    "include/proj/api.h",
                                                    "24",
                                                    "include/proj/types.h",
                                                    "20",
                                                    "libc/include/sys/cdefs.h",
                                                    "22",
                                                    "libc/include/sys/types.h",
                                                    "23",
                                                    "libc/misc/time.c",
                                                    "46",
                                                    "libc/port/io.c",
                                                    "23",
                                                    "libc/port/sys/types.h",
                                                    "21",
                                                    "progA/main.c",
                                                    "39",
                                                    "progA/symtab.h",
                                                    "15",
                                                    "progB/main.cpp",
                                                    "20",
                                                    "progB/symtab.h",
                                                    "33",
                                                    "src/legacy.h",
                                                    "17",
                                                    "src/main.c",
                                                    "158",
                                                    "src/util.c",
                                                    "39",
                                                    "src/util.h",
                                                    "24",
                                                    "sub/a.c",
                                                    "23",
                                                    "sub/flags.h",
                                                    "16",
                                                    "third/zlite/zconf.h",
                                                    "21",
                                                    "third/zlite/zlite.h",
                                                    "19",
                                                    "tools/gen.cpp",
                                                    "63",
                                                    "tools/sub/flags.h",
                                                    "21",
                                                    "tools/util.h",
                                                    "18"});

// binutils' layout: objdump.c in binutils/ includes "bucomm.h" and
// "sysdep.h" beside it, "bfd.h" from bfd/ and "elf/common.h" from include/;
// bfd/ has a sysdep.h of its own. Found from the includes, the directories
// are include/ and bfd/, and the report is the one that giving objdump's
// `-I. -I../include -I../bfd` gives.
inline const std::string kIncludeDirsReport =
    "File binutils/objdump.c includes: \n     bfd/bfd.h;\n     binutils/bucomm.h;\n     binutils/sysdep.h;\n"
    "     stdarg.h;\n     include/symcat.h;\n     include/ansidecl.h;\n     include/elf/common.h;\n     "
    "stdio.h;\n"
    "     config.h;\n     stddef.h;\n     include/elf/external.h;\n\n"
    "File bfd/sysdep.h includes: \n     include/libiberty.h;\n     include/ansidecl.h;\n     stddef.h;\n\n"
    "File bfd/bfd.h includes: \n     include/symcat.h;\n     include/ansidecl.h;\n     stddef.h;\n\n"
    "File include/libiberty.h includes: \n     include/ansidecl.h;\n     stddef.h;\n\n"
    "File binutils/bucomm.h includes: \n     stdarg.h;\n     include/ansidecl.h;\n     stddef.h;\n\n"
    "File binutils/sysdep.h includes: \n     include/ansidecl.h;\n     config.h;\n     stddef.h;\n\n"
    "File include/symcat.h includes: \n\n"
    "File include/ansidecl.h includes: \n     stddef.h;\n\n"
    "File include/elf/common.h includes: \n     include/elf/external.h;\n\n"
    "File include/elf/external.h includes: \n\n";
