#include "platform/client/server/LocalInput.h"

#include "platform/client/Demuxers.h"
#include "platform/core/Hashes.h"
#include "platform/foundation/RegularFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace LobrinServer {
namespace {

using OpenFunction = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

std::string gHeldPath;
int gHeldDescriptor = -1;
std::vector<LobrinProtocol::MediaFile> gMediaFiles;
bool gMediaChanged = false;

/// The libraries' own way of opening a file, which every context starts with.
OpenFunction gDefaultOpen = nullptr;

/// The movie and every file that its aliases name must be regular files: opening a pipe or a
/// device could wait for ever. The file is opened and examined first; the libraries then open
/// that very file again through its descriptor, whatever its path names by now.
int OpenRegularFilesOnly(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                         AVDictionary** options)
{
    constexpr std::string_view kProtocol = "file:";
    const char* path =
        std::strncmp(url, kProtocol.data(), kProtocol.size()) == 0 ? url + kProtocol.size() : url;
    const int file = OpenMovieFile(path);
    if (file < 0) {
        return AVERROR(EACCES);
    }
    const std::string opened = "file:/proc/self/fd/" + std::to_string(file);
    const int result = gDefaultOpen(context, io, opened.c_str(), flags, options);
    close(file);
    return result;
}

/// The file as it is now, under the hash of the path that it was opened by.
LobrinProtocol::MediaFile DescribeMediaFile(std::string_view path, const struct stat& status)
{
    LobrinProtocol::MediaFile file;
    vodurav::utility::Murmur3Mixer hash;
    hash.Mix(path.data(), path.size());
    const vodurav::utility::Guid::Bytes bytes = hash.ToGuid().GuidToBytes();
    std::memcpy(file.pathHash, bytes.data(), sizeof file.pathHash);
    file.device = status.st_dev;
    file.inode = status.st_ino;
    file.size = status.st_size;
    file.changeSeconds = status.st_ctim.tv_sec;
    file.changeNanoseconds = status.st_ctim.tv_nsec;
    return file;
}

/// `file`, when it is the media file known at its path or the first one opened there; else it is
/// closed, and -1.
int CheckMediaFile(const char* path, int file)
{
    struct stat status
    {};
    if (fstat(file, &status) != 0) {
        close(file);
        return -1;
    }
    const LobrinProtocol::MediaFile found = DescribeMediaFile(path, status);
    const auto known = std::ranges::find_if(gMediaFiles, [&](const LobrinProtocol::MediaFile& at) {
        return std::memcmp(at.pathHash, found.pathHash, sizeof found.pathHash) == 0;
    });
    if (known == gMediaFiles.end() && gMediaFiles.size() < LobrinProtocol::kMostMediaFiles) {
        gMediaFiles.push_back(found);
        return file;
    }
    if (known != gMediaFiles.end() && *known == found) {
        return file;
    }
    gMediaChanged |= known != gMediaFiles.end();
    close(file);
    return -1;
}

} // namespace

void KnowMediaFiles(std::span<const LobrinProtocol::MediaFile> files)
{
    gMediaFiles.assign(files.begin(), files.end());
    gMediaChanged = false;
}

std::span<const LobrinProtocol::MediaFile> GetMediaFiles()
{
    return gMediaFiles;
}

bool IsMediaChanged()
{
    return gMediaChanged;
}

void HoldMovie(const std::string& path, int descriptor)
{
    gHeldPath = descriptor >= 0 ? path : std::string();
    gHeldDescriptor = descriptor;
}

int OpenMovieFile(const char* path)
{
    // A trim's files, and a movie that no client holds, are opened as they stand.
    if (gHeldDescriptor < 0) {
        return KVL::OpenRegularFile(path);
    }
    if (gHeldPath != path) {
        const int file = KVL::OpenRegularFile(path);
        return file >= 0 ? CheckMediaFile(path, file) : -1;
    }
    // A description of its own, so that readers of the movie do not move each other's offset.
    const std::string held = "/proc/self/fd/" + std::to_string(gHeldDescriptor);
    return KVL::OpenRegularFile(held.c_str());
}

void InputCloser::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

InputPtr OpenLocalInput(const std::string& path, bool followReferences, bool withoutEdits)
{
    AVDictionary* options = nullptr;
    if (withoutEdits) {
        av_dict_set(&options, "ignore_editlist", "1", 0);
    }
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", LobrinProtocol::kDemuxerList, 0);
    // A movie's media may lie in other files beside it, named by aliases; they are followed
    // there and below, never by an absolute path, and only through the file protocol.
    av_dict_set(&options, "enable_drefs", followReferences ? "1" : "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        av_dict_free(&options);
        return nullptr;
    }
    gDefaultOpen = context->io_open;
    context->io_open = OpenRegularFilesOnly;
    // "file:" keeps a name with a colon from being read as another protocol.
    const int opened = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return nullptr;
    }
    InputPtr input(context);
    return avformat_find_stream_info(context, nullptr) >= 0 ? std::move(input) : nullptr;
}

} // namespace LobrinServer
