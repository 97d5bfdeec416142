#pragma once
// --version of the command-line tools.

// True once it has answered: with --version among the arguments, "TOOL
// VERSION" goes to standard output and the tool ends with 0.
bool answerVersion(int argc, char** argv, const char* tool);
