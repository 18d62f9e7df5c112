// Transport between Talvex_3D's decoder client and the Vintorel decoder process:
// names, shared-memory blocks, the ready marker and the command/reply handshake.
// Plain C++ and POSIX, shared by the client library and the decoder program
// (vintorel/PROTOCOL.md describes the contract).
#pragma once

#include <sys/types.h>

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vintorel {

static_assert(std::endian::native == std::endian::little,
              "the sequence numbers are stored little-endian");

// Sizes of the COMMAND and RESULT blocks as the decoder creates them.
inline constexpr std::size_t kBlockSize = 1024;
// Bytes of text (with its NUL) in COMMAND and RESULT.
inline constexpr std::size_t kTextSize = 1000;
// 64-bit sequence number inside COMMAND (commands written) and RESULT (replies written).
inline constexpr std::size_t kSequenceOffset = 1000;
// Bytes of COMMAND and RESULT that the client maps: the text and the sequence number.
inline constexpr std::size_t kMapSize = kSequenceOffset + sizeof(std::uint64_t);
// Between the echoed command and the reply text in RESULT.
inline constexpr char kSeparator = '\n';
// First byte of a failure reply ("!" + command + separator + reason).
inline constexpr char kFailureMark = '!';
// Smallest size of the DATA block.
inline constexpr std::size_t kDataMinSize = 4096;
// Frames that one read may return.
inline constexpr int kMaxFramesPerRead = 20;
// Rectangles one "band" command may give.
inline constexpr int kMaxBands = 32;
// Longest effective share name.
inline constexpr std::size_t kMaxShareLength = 100;

enum class Block { Command, Result, Data };

// Reads the whole text as a plain decimal number, whatever the locale; false, with `value`
// unchanged, for anything else.
template <typename T>
bool parseNumber(std::string_view text, T& value)
{
    T parsed{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

// The file name in an "open" command: each backslash written twice and each line feed as a
// backslash and "n", so that no command holds the separator.
std::string escapeFileName(std::string_view name);
// The file name back from an "open" command; nothing when a backslash is followed by
// anything but a backslash or "n", or ends the text.
std::optional<std::string> unescapeFileName(std::string_view text);

// An effective share holds only A-Z a-z 0-9 _ - and is 1..kMaxShareLength characters long.
bool isValidShare(std::string_view share);
// A new share for one running client: shareName + "_" + 16 random hexadecimal digits + "_" + pid.
std::string effectiveShare(std::string_view shareName, pid_t pid);
// The process id at the end of an effective share; 0 when it ends in none.
pid_t shareClient(std::string_view share);
// shm_open name of a block, e.g. "/VINTOREL_COMMAND_NAME_<share>".
std::string blockName(Block block, std::string_view share);
// File name of the ready marker inside the runtime folder: "VINTOREL_<share>.lock".
std::string markerFileName(std::string_view share);

// The user's cache folder: $XDG_CACHE_HOME, else $HOME/.cache, else .cache in the home folder
// from the user database; empty when none of them is an absolute path. Nothing is made.
std::string userCacheFolder();

// The per-user runtime folder, the first of these that is a folder of the user or can be
// made one: $XDG_RUNTIME_DIR/vintorel (when that names a folder of the user),
// $TMPDIR/vintorel-<uid> (/tmp without TMPDIR; a TMPDIR that is empty, relative or the root
// is skipped), then $XDG_CACHE_HOME/vintorel or ~/.cache/vintorel. It is made with mode 0700,
// and a folder of the user with another mode is set back to 0700; a symbolic link, anything
// but a folder, a folder of another user, or one that cannot be made is refused, left as it
// is, and the next one tried. Empty, with *error set, when all are refused. Only with `create`
// is anything made; else a missing candidate whose parent the user may write in is the folder.
std::string runtimeDir(std::string* error = nullptr, bool create = false);
// With `create`, the path to publish the marker at (in runtimeDir, made when missing); empty
// when every folder is refused. Without, the marker looked up: the path in the first folder of
// the same list, of the user's own, where something stands under the marker's name; empty when
// there is none.
std::string markerPath(std::string_view share, std::string* error = nullptr, bool create = false);

// A mapped view of a shared-memory block; unmapped when destroyed.
class MappedBlock {
public:
    MappedBlock() = default;
    ~MappedBlock();
    MappedBlock(MappedBlock&& other) noexcept;
    MappedBlock& operator=(MappedBlock&& other) noexcept;
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;

    // Opens the block by name and maps its first `bytes` bytes read-write. Fails (an
    // invalid view) when the block is missing, not owned by the user, or smaller than
    // `bytes`: a mapping past the end would fault on access.
    static MappedBlock open(const std::string& name, std::size_t bytes, std::string* error = nullptr);
    // Maps the first `bytes` bytes of an open block, with the same checks.
    static MappedBlock map(int fd, std::size_t bytes, std::string* error = nullptr);

    bool valid() const { return addr_ != nullptr; }
    unsigned char* data() const { return static_cast<unsigned char*>(addr_); }
    std::size_t size() const { return size_; }
    void reset();

private:
    void* addr_ = nullptr;
    std::size_t size_ = 0;
};

// Decoder side. Creates a block with O_CREAT|O_EXCL and mode 0600 and sets its size; a
// block left under the name is removed and created once more. Returns the descriptor,
// or -1 with *error set.
int createBlock(const std::string& name, std::size_t size, std::string* error = nullptr);
// Sets the size of a created block and reserves its memory, so that writing to a mapping of
// it never faults; false, with the block as it was, when the shared memory cannot hold it or
// it would take more than a quarter of the memory.
bool resizeBlock(int fd, std::size_t size, std::string* error = nullptr);
// Removes the names of the three blocks of a share (missing ones are ignored).
void unlinkBlocks(std::string_view share);
// Creates the marker already locked (under a temporary name, locked, then renamed).
// Returns the descriptor holding the lock; the lock lasts until it is closed or the
// process ends. -1 with *error set on failure.
int publishMarker(std::string_view share, std::string* error = nullptr);
// Removes the marker file of a share, and the runtime folder when no other is left in it.
void removeMarker(std::string_view share);

// True when the marker of the share exists and its lock is held by a process.
bool markerHeld(std::string_view share);

enum class StaleState { Clear, Busy, Failed };
// Decoder side, before creating anything: when a marker is left by a dead decoder,
// removes it and the three blocks (Clear); Busy when a live process holds the marker.
StaleState clearStale(std::string_view share, std::string* error = nullptr);

// Decoder side: the shared objects of a running decoder.
struct DecoderShare {
    MappedBlock command, result, data;
    int dataFd = -1;    // kept open: "bufupdate" resizes DATA
    int markerFd = -1;  // holds the ready lock while it is open
};
enum class StartState { Started, Busy, Failed };
// Steps of createShare after which `step` is called: the blocks are made (the marker not yet),
// the marker is published.
enum class StartStep { BlocksMade, MarkerPublished };
// Makes the shared objects of a share in their order: names left by a dead decoder cleared,
// COMMAND, RESULT and DATA (kDataMinSize bytes) created and mapped, the marker published
// last. Busy when a live decoder has the share; on Failed no name of the share is left.
// COMMAND is made with the sequence number 0: a decoder takes that as the last command seen,
// so that a command written at any moment after the block exists is taken.
StartState createShare(std::string_view share, DecoderShare& out, std::string* error = nullptr,
                       const std::function<void(StartStep)>& step = {});
// Gives DATA `size` bytes and maps them all. On failure DATA keeps its size and is mapped
// as it is again; false.
bool resizeData(DecoderShare& s, std::size_t size, std::string* error = nullptr);
// Removes the names of the share, then unmaps its blocks and ends the lock.
void removeShare(std::string_view share, DecoderShare& s);

// Sequence number of a COMMAND or RESULT view (at least kMapSize bytes).
std::uint64_t loadSequence(const unsigned char* block);
void bumpSequence(unsigned char* block);

// Client side: makes the sequence number of COMMAND odd, writes the command text and its NUL
// at offset 0, then makes the number even again. False (nothing written) when the text does
// not fit kTextSize with its NUL or holds a line feed or a NUL.
bool writeCommand(unsigned char* command, std::string_view text);

// Decoder side: returns the command text when the sequence number is even, differs from
// *lastSequence and stood unchanged while the text was copied; updates *lastSequence.
// Before it looks at the number the second time it withdraws the reply standing in RESULT,
// unless that reply is the echo of this very text: a command repeated after its echo
// is consumed without being returned (the echo and the frames it stands for still hold).
std::optional<std::string> takeCommand(const unsigned char* command, unsigned char* result,
                                       std::uint64_t* lastSequence);

// Decoder side: writes command + separator + reply + NUL into RESULT, with its sequence
// number odd while it writes, so that a half-written reply never matches. With failed
// set the text starts with kFailureMark. The reply is cut to fit.
void writeReply(unsigned char* result, std::string_view command, std::string_view reply,
                bool failed = false);

enum class ReplyState { None, Matched, Failed };
// Client side: looks at RESULT (kMapSize bytes) for the reply to `command`: Matched
// (with *reply set to the text after the separator) when it starts with the command
// followed by the separator, Failed for a failure reply to that command, None otherwise.
ReplyState matchReply(const unsigned char* result, std::string_view command,
                      std::string* reply = nullptr);

}  // namespace vintorel
