#include "velmora/huge_page_start.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePageTunable = "glibc.malloc.hugetlb=1";

// "always" needs no request and "never" grants none.
bool hugePagesOnRequestOnly()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[madvise]") != std::string::npos;
}

} // namespace

void restartWithHugePageMalloc(char** argv)
{
    const char* current = std::getenv(kTunables);
    const std::string tunables = current != nullptr ? current : "";
    if (tunables.find("glibc.malloc.hugetlb") != std::string::npos || !hugePagesOnRequestOnly())
        return;
    const std::string wanted = tunables.empty() ? kHugePageTunable : tunables + ":" + kHugePageTunable;
    if (setenv(kTunables, wanted.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Still here: run on without huge pages, and leave the environment as it was.
    if (current != nullptr)
        setenv(kTunables, current, 1);
    else
        unsetenv(kTunables);
}
