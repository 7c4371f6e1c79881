// What the verbs share: their options, parsed by GLib's option parser, and the loading of a
// plug-in library's entry point.
#include <dlfcn.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "verbs.h"

namespace {

struct OptionSpec {
    const char *name;  // without the leading "--"
    const char *valueName;  // null for a flag
    const char *help;
};

const OptionSpec kOptionSpecs[] = {
    {"source", "NAME", "user-imposed, device-imposed, user-local or device-local"},
    {"show-secrets", nullptr, "show passwords instead of masking them"},
    {"user", nullptr, "impose for the user (user-imposed) instead of the device"},
    {"disabled", nullptr, "write the installation record disabled"},
    {"user-only", nullptr, "call ApplyUserOnlyPolicy instead of ApplyPolicy"},
    {"library", "PATH", "the library to load instead of the one built beside tessel-host"},
    {"param-byte13", "B", "byte 13 of the event data (0 to 255)"},
    {"output", "FILE", "write to FILE (created with mode 0600) instead of standard output"},
};

const OptionSpec *FindSpec(std::string_view name) {
    for (const OptionSpec &option : kOptionSpecs)
        if (name == option.name) return &option;
    return nullptr;
}

gboolean BadValue(GError **error, const char *format, const char *detail) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, format, detail);
    return FALSE;
}

// One callback for every option: GLib hands over the name as typed ("--source") and the
// value, which it frees afterwards, so values are copied into the Options.
gboolean TakeOption(const gchar *typed, const gchar *value, gpointer data, GError **error) {
    auto *options = static_cast<Options *>(data);
    const std::string_view name = std::string_view(typed).substr(2);
    if (value != nullptr && *value == '\0') return BadValue(error, "%s needs a value, not an empty one", typed);
    if (name == "source") {
        options->source = ParseSource(value);
        if (options->source == nullptr)
            return BadValue(error, "--source needs one of user-imposed, device-imposed, user-local, "
                                   "device-local, not '%s'", value);
    } else if (name == "show-secrets") {
        options->showSecrets = true;
    } else if (name == "user") {
        options->user = true;
    } else if (name == "disabled") {
        options->disabled = true;
    } else if (name == "user-only") {
        options->userOnly = true;
    } else if (name == "library") {
        options->library = options->Keep(value);
    } else if (name == "param-byte13") {
        options->byte13 = options->Keep(value);
    } else if (name == "output") {
        options->output = options->Keep(value);
    }
    return TRUE;
}

// The entries for the options a verb accepts: `accepted` names them as "--name" or, when they
// take a value, "--name=", each followed by a blank.
std::vector<GOptionEntry> Entries(std::string_view accepted) {
    std::vector<GOptionEntry> entries;
    for (size_t at = 0; at < accepted.size();) {
        const size_t end = std::min(accepted.find(' ', at), accepted.size());
        std::string_view token = accepted.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        if (token.ends_with('=')) token.remove_suffix(1);
        const OptionSpec *option = FindSpec(token.substr(2));
        if (option == nullptr) abort();  // a verb naming an option nobody defined is our bug
        const int flags = option->valueName ? G_OPTION_FLAG_FILENAME : G_OPTION_FLAG_NO_ARG;
        entries.push_back({option->name, 0, flags, G_OPTION_ARG_CALLBACK,
                           reinterpret_cast<gpointer>(TakeOption), option->help, option->valueName});
    }
    entries.push_back({});
    return entries;
}

// The verb's usage without its options, which GLib lists itself: "CLASS SUBCLASS".
std::string Parameters(const char *arguments) {
    std::string out;
    for (const char *p = arguments; *p != '\0';) {
        if (strncmp(p, "[--", 3) == 0) {
            const char *close = strchr(p, ']');
            p = close != nullptr ? close + 1 : p + strlen(p);
            while (*p == ' ') ++p;
            continue;
        }
        out += *p++;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// GLib takes "--flag=value" for a flag and drops the value unseen; that is refused here.
const char *FlagGivenAValue(int argc, char **argv, std::string_view accepted) {
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        const std::string_view arg = argv[i];
        const size_t equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string_view::npos) continue;
        const std::string flag = " " + std::string(arg.substr(0, equals)) + " ";
        if ((" " + std::string(accepted)).find(flag) != std::string::npos) return argv[i];
    }
    return nullptr;
}

struct ContextDeleter {
    void operator()(GOptionContext *context) const { g_option_context_free(context); }
};

}  // namespace

const char *Options::Keep(const char *value) { return held_.emplace_back(value).c_str(); }

bool ParseOptions(const Verb &verb, int argc, char **argv, std::string_view accepted, Options *options,
                  int *status) {
    if (const char *flag = FlagGivenAValue(argc, argv, accepted)) {
        *status = UsageError(verb, "'%s': this option takes no value", flag);
        return false;
    }
    const std::string parameters = Parameters(verb.arguments);
    std::unique_ptr<GOptionContext, ContextDeleter> context(g_option_context_new(parameters.c_str()));
    g_option_context_set_summary(context.get(), verb.summary);
    GOptionGroup *group = g_option_group_new(verb.name, verb.summary, "", options, nullptr);
    const std::vector<GOptionEntry> entries = Entries(accepted);
    g_option_group_add_entries(group, entries.data());
    g_option_context_set_main_group(context.get(), group);
    // Unknown options stay behind so that they are named as before, and a negative number
    // stays an argument that the verb then refuses by name.
    g_option_context_set_ignore_unknown_options(context.get(), TRUE);
    const std::string program = std::string("tessel-host ") + verb.name;
    g_set_prgname(program.c_str());

    std::vector<char *> rest(argv, argv + argc);
    rest.push_back(nullptr);
    int restCount = argc;
    char **restArgv = rest.data();
    GError *error = nullptr;
    if (!g_option_context_parse(context.get(), &restCount, &restArgv, &error)) {
        *status = UsageError(verb, "%s", error->message);
        g_error_free(error);
        return false;
    }
    bool optionsEnded = false;
    for (int i = 1; i < restCount; ++i) {
        const std::string_view arg = restArgv[i];
        const bool number = arg.size() > 1 && arg[0] == '-' && g_ascii_isdigit(arg[1]);
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && !number) {
            *status = UsageError(verb, "unknown option '%s'", restArgv[i]);
            return false;
        } else {
            options->positional.push_back(restArgv[i]);
        }
    }
    return true;
}

const char *LibraryPath(const char *option, const char *variable, const char *fallback) {
    if (option != nullptr) return option;
    const char *env = getenv(variable);
    return env != nullptr && *env != '\0' ? env : fallback;
}

void *LoadEntry(const Verb &verb, const char *path, const char *symbol, void **handle) {
    *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (*handle == nullptr) {
        fprintf(stderr, "tessel-host %s: cannot load %s: %s\n", verb.name, path, dlerror());
        return nullptr;
    }
    void *entry = dlsym(*handle, symbol);
    if (entry == nullptr) {
        fprintf(stderr, "tessel-host %s: %s has no %s\n", verb.name, path, symbol);
        dlclose(*handle);
    }
    return entry;
}
