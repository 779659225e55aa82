#pragma once
// tarvalo-cli hands the commands of full_commands.h to tarvalo-cli-full beside
// it: the same arguments, standard streams and exit code.
namespace tarvalo::cli {

// The command line as the process got it, handed over unchanged.
void keep_command_line(char **argv);

}  // namespace tarvalo::cli
