#pragma once

/// The whole program after the launcher: the launch steps and command-line modes of
/// `app::CommandLineModes`, then, for a normal run, the tray application of the display library
/// beside this library. Answers the exit status. The `velloq` launcher looks it up after
/// loading this library; it answers a lone --version or --help itself.
extern "C" __attribute__((visibility("default"))) int velloq_main(int argc, char** argv);

/// A lone --dump-settings: the settings dump of `velloq_main` without the launch steps, which
/// would create the log folder and file. The launcher finds it in the dump's module
/// (libvelloq-dump.so), which is built from this library's code; the arguments are not read.
extern "C" __attribute__((visibility("default"))) int velloq_dump_settings(int argc, char** argv);
