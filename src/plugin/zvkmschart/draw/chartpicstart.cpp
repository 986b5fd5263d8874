// The chart's picture program (see chartpicture.cpp, which it opens). Loading Qt's widget
// and chart libraries is most of its start-up; fontconfig reads its configuration, as Qt
// would at the chart's first text, on a thread meanwhile: the same fonts, sooner. This
// file links no Qt, so that nothing is loaded before the thread starts.
#include <cstdio>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
// The folder of this program, with its "/"; empty when it cannot be read.
std::string programFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= sizeof path)
        return {};
    const std::string program(path, size_t(length));
    return program.substr(0, program.rfind('/') + 1);
}
}

int main(int argc, char** argv)
{
    std::jthread fonts([] { FcInit(); });
    const std::string module = programFolder() + "zvkchartpicture.so";
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* draw = handle ? reinterpret_cast<int (*)(int, char**)>(dlsym(handle, "ZvkChartPictureMain")) : nullptr;
    if (!draw) {
        std::fprintf(stderr, "cannot open %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    fonts.join();
    return draw(argc, argv);
}
