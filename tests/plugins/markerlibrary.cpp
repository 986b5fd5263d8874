// A library that shows it was loaded: its constructor creates the file named by
// ZORVEK_MARKER_FILE, as a hostile library would run its own code instead.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void markLoaded()
{
    if (const char* path = std::getenv("ZORVEK_MARKER_FILE"))
        if (std::FILE* file = std::fopen(path, "w"))
            std::fclose(file);
}
