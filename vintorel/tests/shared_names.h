// Looks at the shared objects of a share from outside, for the Vintorel tests.
#pragma once

#include "vintorel_transport.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

inline bool blockExists(vintorel::Block block, const std::string& share)
{
    const int fd = ::shm_open(vintorel::blockName(block, share).c_str(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

inline bool anyNameLeft(const std::string& share)
{
    using vintorel::Block;
    return blockExists(Block::Command, share) || blockExists(Block::Result, share)
           || blockExists(Block::Data, share) || QFile::exists(QString::fromStdString(vintorel::markerPath(share)));
}

// True as soon as a decoder holds the share's marker; false when none does within the time.
inline bool waitForMarker(const std::string& share, std::chrono::milliseconds within)
{
    const auto end = std::chrono::steady_clock::now() + within;
    while (!vintorel::markerHeld(share)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
