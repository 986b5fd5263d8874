// A shared library that is not a plug-in: it lacks GetRepPlugIn.
extern "C" __attribute__((visibility("default"))) int NotAPlugIn()
{
    return 42;
}
