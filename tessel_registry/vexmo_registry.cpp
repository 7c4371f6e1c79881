// The install and uninstall hook.
