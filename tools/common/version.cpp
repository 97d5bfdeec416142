/*
 * Looks for an exact --version anywhere after the program name; the first match prints one line
 * and ends the search.
 */
#include "tools/common/version.h"

#include <cstdio>
#include <cstring>

#include "morvelants_version.h"

bool answerVersion(int argc, char** argv, const char* tool)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", tool, MORVELANTS_VERSION);
            return true;
        }
    return false;
}
