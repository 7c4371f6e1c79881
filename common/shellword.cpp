/*
 * Makes a path one shell word, single-quoting it unless it is nonempty and plain.
 */
#include "shellword.h"

std::string ShellPath(const std::string &path) {
    const bool plain = !path.empty() &&
                       path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789/._-+") == std::string::npos;
    if (plain) return path;
    std::string quoted = "'";
    // Each quote becomes '\'' (close, escaped quote, reopen): a'b becomes 'a'\''b'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
