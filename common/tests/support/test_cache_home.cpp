// Linked into every test program: before main, XDG_CACHE_HOME names a folder of the program's
// own in the build folder (made here), so that the program and what it starts keep their
// caches there and never in the user's home. A test may still set a folder of its own.
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

bool makePath(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

const bool cacheHomeSet = [] {
    const std::string folder = ZIRN_TEST_CACHE_HOME;
    makePath(folder);
    // Set also when the folder could not be made: the caches are then skipped, not moved home.
    return ::setenv("XDG_CACHE_HOME", folder.c_str(), 1) == 0;
}();

} // namespace
