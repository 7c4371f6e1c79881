// Paths handed to the shell inside fixed command templates.
#ifndef TESSEL_COMMON_SHELLWORD_H
#define TESSEL_COMMON_SHELLWORD_H

#include <string>

// The path as one shell word. A path of plain characters (every fixed system path) is returned
// as it stands, so commands stay byte for byte as written; anything else (a test sysroot with a
// blank or a quote, say) is single-quoted.
std::string ShellPath(const std::string &path);

#endif
