// Linked into every test program: before main, XDG_CACHE_HOME and XDG_CONFIG_HOME name folders
// of the program's own in the build folder (made here), so that the program and what it starts
// keep their caches and settings there and never in the user's home (the decoder's index
// cache, the file dialogs' state). A test may still set folders of its own.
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

// Set also when the folder could not be made: what would go there is then not kept, rather
// than kept in the user's home.
bool setFolder(const char *variable, const std::string &folder)
{
    makePath(folder);
    return ::setenv(variable, folder.c_str(), 1) == 0;
}

const bool userFoldersSet = setFolder("XDG_CACHE_HOME", std::string(ZIRN_TEST_USER_FOLDERS) + "/cache")
                            && setFolder("XDG_CONFIG_HOME", std::string(ZIRN_TEST_USER_FOLDERS) + "/config");

} // namespace
