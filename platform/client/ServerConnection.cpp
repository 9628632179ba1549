#include "platform/client/ServerConnection.h"

#include "platform/client/LobrinClient.h"
#include "platform/client/Transfer.h"
#include "platform/core/Hashes.h"
#include "platform/foundation/RegularFile.h"
#include "platform/pixels/Libav.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace LobrinClient {
namespace {

using namespace LobrinProtocol;
using Clock = std::chrono::steady_clock;

/// Bytes of one colour of a palette: B, G, R and A.
constexpr int kPaletteEntrySize = 4;

/// Room for a 1080p picture of 4:2:2 at 16 bits to begin with.
constexpr uint64_t kFirstRoom = 1920 * 1080 * 4;

/// More than an 8K picture of four float channels: a server that asks for more has been led
/// astray by its file.
constexpr uint64_t kMostRoom = uint64_t{2} << 30;

/// A hash of blocks spread evenly over the first `size` bytes of `file`, the first and the last
/// among them, where a container keeps its index: a file written over where it lies with another
/// movie shows other bytes there, whatever its size and its time of last write say. None when the
/// file cannot be read that far.
std::optional<vodurav::utility::Guid> SampleFile(int file, off_t size)
{
    constexpr int kBlocks = 16;
    constexpr off_t kBlockSize = 8192;
    const off_t length = std::min(size, kBlockSize);
    std::vector<uint8_t> block(static_cast<size_t>(length));
    vodurav::utility::Murmur3Mixer hash;
    for (int index = 0; index < kBlocks && length > 0; ++index) {
        const off_t offset = (size - length) * index / (kBlocks - 1);
        for (off_t done = 0; done < length;) {
            const ssize_t got =
                pread(file, block.data() + done, size_t(length - done), offset + done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return std::nullopt;
            }
            done += got;
        }
        hash.Mix(block.data(), block.size());
    }
    return hash.ToGuid();
}

/// Above the numbers that the server is given them by, so that no dup2 of one overwrites another.
int MoveAboveServerDescriptors(int descriptor)
{
    constexpr int kHighest =
        std::max({kSocketDescriptor, kSharedMemoryDescriptor, kMovieDescriptor});
    if (descriptor < 0 || descriptor > kHighest) {
        return descriptor;
    }
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, kHighest + 1);
    close(descriptor);
    return moved;
}

bool WriteAll(int socket, const void* data, size_t size)
{
    return TransferAll(static_cast<const uint8_t*>(data), size,
                       [&](const uint8_t* bytes, size_t left) {
                           // A dead server must not take the host with it by SIGPIPE.
                           return send(socket, bytes, left, MSG_NOSIGNAL);
                       });
}

bool ReadAll(int socket, void* data, size_t size, Clock::time_point deadline)
{
    return TransferAll(static_cast<uint8_t*>(data), size, [&](uint8_t* bytes, size_t left) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{socket, POLLIN, 0};
        const int ready = poll(&waiting, 1, int(std::max<int64_t>(wait.count(), 0)));
        return ready > 0 ? recv(socket, bytes, left, 0) : ssize_t(ready);
    });
}

/// The server's environment: the host's, with the server's malloc asked to take its memory from
/// one heap backed by huge pages. Below 32 MiB, the largest threshold that malloc takes, nothing
/// gets a mapping of its own, as each plane of a picture would. The decoder's pictures and tables,
/// some 190 MB in linear play of 1080p, then cost a tenth of the page faults, and the host waits a
/// quarter as long for a stopped server to be torn down. Settings of the host's own come after
/// ours and win. `tunables` holds the text that the entry points to.
std::vector<char*> ServerEnvironment(std::string& tunables)
{
    constexpr std::string_view kName = "GLIBC_TUNABLES=";
    tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1:"
               "glibc.malloc.mmap_threshold=33554432";
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with(kName)) {
            tunables += ':';
            tunables += text.substr(kName.size());
        } else {
            environment.push_back(*entry);
        }
    }
    environment.push_back(tunables.data());
    environment.push_back(nullptr);
    return environment;
}

std::atomic<uint64_t> gServerFaults = 0;

} // namespace

uint64_t CountServerFaults()
{
    return gServerFaults;
}

ServerConnection::ServerConnection(std::chrono::milliseconds timeLimit) : mTimeLimit(timeLimit) {}

ServerConnection::~ServerConnection()
{
    StopLocked();
    if (mMapping) {
        munmap(mMapping, mRoom);
    }
    if (mMemory >= 0) {
        close(mMemory);
    }
    if (mMovie >= 0) {
        close(mMovie);
    }
}

pid_t ServerConnection::GetProcessId() const
{
    std::lock_guard lock(mLock);
    return mProcess;
}

bool ServerConnection::EnsureRoom(uint64_t size)
{
    if (mMemory < 0) {
        mMemory = MoveAboveServerDescriptors(memfd_create("lobrin-pictures", MFD_CLOEXEC));
        if (mMemory < 0) {
            return false;
        }
    }
    if (size <= mRoom && mMapping) {
        return true;
    }
    if (size > kMostRoom) {
        return false;
    }
    if (mMapping) {
        munmap(mMapping, mRoom);
        mMapping = nullptr;
        mRoom = 0;
    }
    if (ftruncate(mMemory, off_t(size)) != 0) {
        return false;
    }
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, mMemory, 0);
    if (mapping == MAP_FAILED) {
        return false;
    }
    mMapping = static_cast<uint8_t*>(mapping);
    mRoom = size;
    return true;
}

bool ServerConnection::Start()
{
    if (mProcess != 0) {
        return true;
    }
    if (!IsServerAllowed() || !EnsureRoom(std::max(mRoom, kFirstRoom))) {
        return false;
    }
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return false;
    }
    sockets[0] = MoveAboveServerDescriptors(sockets[0]);
    sockets[1] = MoveAboveServerDescriptors(sockets[1]);
    if (sockets[0] < 0 || sockets[1] < 0) {
        close(sockets[0]);
        close(sockets[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies that dup2 makes are inherited; everything else of ours is closed on exec.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], kSocketDescriptor);
    posix_spawn_file_actions_adddup2(&actions, mMemory, kSharedMemoryDescriptor);
    if (mMovie >= 0) {
        posix_spawn_file_actions_adddup2(&actions, mMovie, kMovieDescriptor);
    }
    std::string server = GetServerPath();
    std::string command = "serve";
    char* argv[] = {server.data(), command.data(), nullptr};
    pid_t process = 0;
    std::string tunables;
    std::vector<char*> environment = ServerEnvironment(tunables);
    const int spawned =
        posix_spawn(&process, server.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(sockets[1]);
    if (spawned != 0) {
        close(sockets[0]);
        return false;
    }
    mProcess = process;
    mSocket = sockets[0];
    return true;
}

void ServerConnection::Stop()
{
    std::lock_guard lock(mLock);
    StopLocked();
    if (mMovie >= 0) {
        close(mMovie);
        mMovie = -1;
    }
}

void ServerConnection::StopLocked()
{
    // The next server reads its sound from the start.
    mServerSoundPosition = 0;
    if (mSocket >= 0) {
        close(mSocket);
        mSocket = -1;
    }
    if (mProcess != 0) {
        kill(mProcess, SIGKILL);
        while (waitpid(mProcess, nullptr, 0) < 0 && errno == EINTR) {}
        mProcess = 0;
    }
}

template <class Reply>
bool ServerConnection::ExchangeOnce(Request type, std::string_view payload, Reply& reply)
{
    const Header header{type, uint32_t(payload.size())};
    const auto deadline = Clock::now() + mTimeLimit;
    if (WriteAll(mSocket, &header, sizeof header) &&
        WriteAll(mSocket, payload.data(), payload.size()) &&
        ReadAll(mSocket, &reply, sizeof reply, deadline)) {
        return true;
    }
    GiveUpServer();
    return false;
}

void ServerConnection::GiveUpServer()
{
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(mProcess, &status, WNOHANG)) < 0 && errno == EINTR) {}
    // Alive but silent past the time limit, or dead of a signal or an error.
    const bool hung = ended == 0;
    const bool failed = ended == mProcess && (WIFSIGNALED(status) || WEXITSTATUS(status) != 0);
    if (hung || failed) {
        ++gServerFaults;
    }
    // One that ended has been reaped: its number may already be another's.
    if (ended != 0) {
        mProcess = 0;
    }
    StopLocked();
}

template <class Reply>
bool ServerConnection::Exchange(Request type, std::string_view payload, Reply& reply)
{
    if (mProcess == 0) {
        if (!mMoviePath.empty() && !IsMovieUnchanged()) {
            mMovieChanged = true;
            return false;
        }
        if (!Start()) {
            return false;
        }
        // A new server knows no movie yet.
        OpenReply opened;
        if (type != Request::Open && !mMoviePath.empty() &&
            (!ExchangeOnce(Request::Open, OpenPayload(), opened) || !TakeOpenReply(opened))) {
            return false;
        }
    }
    return ExchangeOnce(type, payload, reply);
}

bool ServerConnection::IsMovieUnchanged()
{
    struct stat status
    {};
    if (mMovie < 0 && !mMoviePath.empty()) {
        // Let go of while quiet: the path must name the very file again.
        const int movie = MoveAboveServerDescriptors(KVL::OpenRegularFile(mMoviePath.c_str()));
        if (movie >= 0 && (fstat(movie, &status) != 0 || status.st_dev != mMovieDevice ||
                           status.st_ino != mMovieInode)) {
            close(movie);
            return false;
        }
        mMovie = movie;
    }
    return mMovie >= 0 && fstat(mMovie, &status) == 0 && status.st_size == mMovieSize &&
           status.st_mtim.tv_sec == mMovieWriteTime.tv_sec &&
           status.st_mtim.tv_nsec == mMovieWriteTime.tv_nsec &&
           SampleFile(mMovie, mMovieSize) == mMovieSample;
}

std::string ServerConnection::OpenPayload() const
{
    OpenOptions options = mOpenOptions;
    options.mediaFiles = uint32_t(mMediaFiles.size());
    std::string payload(BytesOf(options));
    payload += mMoviePath;
    payload.append(reinterpret_cast<const char*>(mMediaFiles.data()),
                   mMediaFiles.size() * sizeof(MediaFile));
    return payload;
}

bool ServerConnection::TakeOpenReply(const OpenReply& reply)
{
    if (reply.status == Status::MovieChanged) {
        mMovieChanged = true;
    }
    if (reply.status != Status::Ok) {
        return false;
    }
    // Those of the last request and those that the server opened since, which it was told of.
    if (reply.mediaFiles > kMostMediaFiles || reply.mediaFiles < mMediaFiles.size() ||
        uint64_t{reply.mediaFiles} * sizeof(MediaFile) > mRoom) {
        return false;
    }
    const auto* files = reinterpret_cast<const MediaFile*>(mMapping);
    mMediaFiles.assign(files, files + reply.mediaFiles);
    return true;
}

Status ServerConnection::LostStatus() const
{
    return mMovieChanged ? Status::MovieChanged : Status::ServerLost;
}

Status ServerConnection::Open(const std::string& path, MovieFacts& facts,
                              const OpenOptions& options)
{
    std::lock_guard lock(mLock);
    const int movie = MoveAboveServerDescriptors(KVL::OpenRegularFile(path.c_str()));
    struct stat status
    {};
    std::optional<vodurav::utility::Guid> sample;
    if (movie < 0 || fstat(movie, &status) != 0 || !(sample = SampleFile(movie, status.st_size))) {
        if (movie >= 0) {
            close(movie);
        }
        return Status::BadFile;
    }
    // A running server holds the file that it was started with.
    StopLocked();
    if (mMovie >= 0) {
        close(mMovie);
    }
    mMovie = movie;
    mMovieSize = status.st_size;
    mMovieWriteTime = status.st_mtim;
    mMoviePath = path;
    mMovieDevice = status.st_dev;
    mMovieInode = status.st_ino;
    mMovieSample = *sample;
    mMovieChanged = false;
    mOpenOptions = options;
    mOpenOptions.movieHeld = 1;
    mMediaFiles.clear();
    return ReopenLocked(facts);
}

Status ServerConnection::Reopen(MovieFacts& facts)
{
    std::lock_guard lock(mLock);
    return mMoviePath.empty() ? Status::BadRequest : ReopenLocked(facts);
}

Status ServerConnection::ReopenLocked(MovieFacts& facts)
{
    OpenReply reply;
    if (!Exchange(Request::Open, OpenPayload(), reply)) {
        return LostStatus();
    }
    // A server that opens the movie again reads its sound from the start again.
    mServerSoundPosition = 0;
    facts = reply.facts;
    if (!TakeOpenReply(reply) && reply.status == Status::Ok) {
        return Status::BadRequest;
    }
    return reply.status;
}

Status ServerConnection::ReadFrame(int32_t frame, PictureLayout& layout,
                                   std::span<const uint8_t>& pixels,
                                   const LobrinProtocol::UpcomingFrames& upcoming)
{
    std::lock_guard lock(mLock);
    return ReadFrameLocked(frame, layout, pixels, upcoming);
}

Status ServerConnection::ReadFrameLocked(int32_t frame, PictureLayout& layout,
                                         std::span<const uint8_t>& pixels,
                                         const LobrinProtocol::UpcomingFrames& upcoming)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FrameRequest request{frame, mRoom, upcoming};
        const std::string_view payload = BytesOf(request);
        if (!Exchange(Request::Frame, payload, layout)) {
            return LostStatus();
        }
        if (layout.status != Status::NeedsRoom) {
            break;
        }
        // The server asks for room for two pictures, 64 bytes apart at most; one is enough where
        // two would be too many.
        const uint64_t wanted = std::min(layout.needed, kMostRoom);
        if (layout.needed / 2 > kMostRoom + 32 || wanted <= mRoom || !EnsureRoom(wanted)) {
            return Status::BadRequest;
        }
    }
    if (layout.status != Status::Ok) {
        return layout.status;
    }
    if (!IsLayoutWithin(layout, mRoom)) {
        return Status::BadRequest;
    }
    pixels = {mMapping + layout.offsets[0], size_t(layout.needed)};
    return Status::Ok;
}

} // namespace LobrinClient

namespace LobrinClient {

Status ServerConnection::ReadSound(uint32_t frames, std::vector<float>& samples, int32_t& channels)
{
    std::lock_guard lock(mLock);
    samples.clear();
    // A server that dies on the way costs no sound: a new one reads on to where it stopped. One
    // that dies again there fails the read.
    bool restarted = false;
    for (;;) {
        // After a restart the server first reads on to where the last one stopped.
        const bool catchingUp = mServerSoundPosition < mSoundPosition;
        const uint32_t wanted =
            catchingUp
                ? uint32_t(std::min<uint64_t>(mSoundPosition - mServerSoundPosition, 1 << 16))
                : frames;
        SoundRequest request{wanted, mRoom};
        const std::string_view payload = BytesOf(request);
        SoundBlock block;
        if (!Exchange(Request::Sound, payload, block)) {
            if (restarted || mMovieChanged) {
                return LostStatus();
            }
            restarted = true;
            continue;
        }
        if (block.status == Status::NeedsRoom) {
            if (!EnsureRoom(block.needed)) {
                return Status::BadRequest;
            }
            continue;
        }
        // Sound that ends, or fails, sooner than asked may be that of a file written over where
        // it lies: that is told as a changed file, never as the end of the sound.
        const bool isShort = block.status != Status::Ok || block.frames < wanted;
        if (isShort && !IsMovieUnchanged()) {
            mMovieChanged = true;
            return Status::MovieChanged;
        }
        if (block.status != Status::Ok) {
            return block.status;
        }
        mServerSoundPosition += block.frames;
        if (catchingUp) {
            if (block.frames == 0) {
                return Status::NoSuchFrame;
            }
            continue;
        }
        if (block.channels < 1 ||
            uint64_t{block.frames} * uint64_t(block.channels) * sizeof(float) > mRoom) {
            return Status::BadRequest;
        }
        channels = block.channels;
        const auto* floats = reinterpret_cast<const float*>(mMapping);
        samples.assign(floats, floats + size_t(block.frames) * size_t(block.channels));
        mSoundPosition += block.frames;
        return Status::Ok;
    }
}

Status ServerConnection::ReadFirstSample(std::vector<uint8_t>& sample)
{
    std::lock_guard lock(mLock);
    sample.clear();
    // A server that dies on the way is started again, which opens the movie again, and asked once
    // more; one that dies again fails the read. (Read at open, the sample tells what the movie is.)
    bool restarted = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint64_t room = mRoom;
        const std::string_view payload = BytesOf(room);
        SampleBlock block;
        if (!Exchange(Request::FirstSample, payload, block)) {
            if (restarted || mMovieChanged) {
                return LostStatus();
            }
            restarted = true;
            --attempt;
            continue;
        }
        if (block.status == Status::NeedsRoom) {
            if (!EnsureRoom(block.size)) {
                return Status::BadRequest;
            }
            continue;
        }
        if (block.status == Status::Ok) {
            if (block.size > mRoom) {
                return Status::BadRequest;
            }
            sample.assign(mMapping, mMapping + block.size);
        }
        return block.status;
    }
    return Status::BadRequest;
}

Status ServerConnection::ChooseSound(int32_t stream, MovieFacts& facts)
{
    std::lock_guard lock(mLock);
    if (mMoviePath.empty()) {
        return Status::BadRequest;
    }
    mOpenOptions.soundStream = stream;
    mSoundPosition = 0;
    return ReopenLocked(facts);
}

Status ServerConnection::RewindSound()
{
    std::lock_guard lock(mLock);
    mSoundPosition = 0;
    SoundBlock block;
    if (!Exchange(Request::RewindSound, {}, block)) {
        return LostStatus();
    }
    mServerSoundPosition = 0;
    return block.status;
}

namespace {

/// Null for a number that names no format: one that the enumeration cannot even hold is never
/// made into it.
const AVPixFmtDescriptor* DescribeFormat(int32_t pixelFormat)
{
    return pixelFormat >= 0 && pixelFormat < AV_PIX_FMT_NB
               ? av_pix_fmt_desc_get(AVPixelFormat(pixelFormat))
               : nullptr;
}

} // namespace

bool IsLayoutWithin(const PictureLayout& layout, uint64_t room)
{
    const bool isFormat = DescribeFormat(layout.pixelFormat) != nullptr;
    const auto format = isFormat ? AVPixelFormat(layout.pixelFormat) : AV_PIX_FMT_NONE;
    const int size =
        isFormat ? av_image_get_buffer_size(format, layout.width, layout.height, 1) : -1;
    int linesizes[4] = {};
    size_t planeSizes[4] = {};
    ptrdiff_t strides[4] = {};
    const uint64_t start = layout.offsets[0];
    if (size <= 0 || uint64_t(size) != layout.needed || start > room ||
        layout.needed > room - start ||
        av_image_fill_linesizes(linesizes, format, layout.width) < 0) {
        return false;
    }
    std::copy(std::begin(linesizes), std::end(linesizes), std::begin(strides));
    if (av_image_fill_plane_sizes(planeSizes, format, layout.height, strides) < 0) {
        return false;
    }
    uint64_t offset = start;
    for (int plane = 0; plane < 4; ++plane) {
        // A palette is a plane without rows.
        if (layout.linesizes[plane] != linesizes[plane] ||
            (planeSizes[plane] != 0 && layout.offsets[plane] != offset)) {
            return false;
        }
        offset += planeSizes[plane];
    }
    return true;
}

bool IsPaletted(int32_t pixelFormat)
{
    const AVPixFmtDescriptor* descriptor = DescribeFormat(pixelFormat);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0;
}

bool IsPlanar420(int32_t pixelFormat)
{
    return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P;
}

LobrinProtocol::Status
ServerConnection::ReadFrameInto(int32_t frame, const Pixwell::Picture& destination,
                                const LobrinProtocol::UpcomingFrames& upcoming)
{
    // Held until the picture is packed, so that no other request overwrites the shared memory.
    std::lock_guard lock(mLock);
    LobrinProtocol::PictureLayout layout;
    std::span<const uint8_t> pixels;
    const LobrinProtocol::Status status = ReadFrameLocked(frame, layout, pixels, upcoming);
    if (status != LobrinProtocol::Status::Ok) {
        return status;
    }
    // A view of the shared memory; the packer only reads it.
    const Libav::FramePtr picture = Libav::MakeFrame();
    picture->format = layout.pixelFormat;
    picture->width = layout.width;
    picture->height = layout.height;
    for (int plane = 0; plane < 4; ++plane) {
        // The palette of a paletted picture follows its one plane of rows.
        const bool isPalette = plane == 1 && IsPaletted(layout.pixelFormat);
        if (layout.linesizes[plane] != 0 || isPalette) {
            picture->data[plane] =
                const_cast<uint8_t*>(pixels.data()) + (layout.offsets[plane] - layout.offsets[0]);
            picture->linesize[plane] = isPalette ? kPaletteEntrySize : layout.linesizes[plane];
        }
    }
    // The matrix that the picture names; else by the stored picture's height, so that a turned
    // picture takes the matrix of the same picture unturned.
    picture->colorspace =
        AVColorSpace(Pixwell::ChooseYuvMatrix(layout.matrix, layout.storedHeight));
    picture->color_range = layout.range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // An interlaced picture's fields are converted each alone, as the native road converts them.
    picture->interlaced_frame = layout.interlaced != 0;
    return mPacker.Pack(*picture, destination) ? LobrinProtocol::Status::Ok
                                               : LobrinProtocol::Status::BadRequest;
}

} // namespace LobrinClient
