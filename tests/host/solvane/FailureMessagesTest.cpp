// What solvane says when the importer fails: one line that names the file, a cause that a person
// can act on, and the importer's result code. These are the cases of the messages' table in
// docs/formats.md; the full and read-only disks are small file systems of a mount namespace.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Atoms.h"
#include "tests/support_movies/CameraLook.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <tuple>
#include <unistd.h>

using namespace Testing;

namespace {

/// Quotes a path for the shell.
std::string Quoted(const std::filesystem::path& path)
{
    // Within single quotes the shell takes each character as it is. A single quote in the path
    // would end the quoting early, so the paths given here must hold none.
    return "'" + path.string() + "'";
}

/// Regular-expression text that matches the path as it is.
std::string Literal(const std::filesystem::path& path)
{
    std::string text;
    for (const char c : path.string()) {
        // A character with a meaning in regular expressions gets a backslash, so a.mov becomes
        // a\.mov. Left as it is, the dot would also accept a message that names axmov.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            text += '\\';
        text += c;
    }
    return text;
}

// Each test gets its own scratch folder with an intact five-frame movie in it. Run starts solvane
// through a shell; Quoted prepares paths for that command line, and Literal prepares the same
// paths for the pattern that the message has to match.
class FailureMessages : public testing::Test
{
protected:
    FailureMessages()
    {
        std::vector<std::string> frames;
        // A 2vuy frame takes two bytes a pixel, so each is 320 * 240 * 2 = 153600 bytes and five
        // make 750 KiB. The size matters below: it is far beyond the small disk and the file size
        // limit of some cases, so those writes have to fail.
        for (unsigned frame = 0; frame < 5; ++frame)
            frames.push_back(Noise(320 * 240 * 2, frame));
        TestMovie movie{.tracks = {VideoTrack("2vuy", 320, 240, frames)}};
        WriteMovie(mMovie, movie);
    }

    /// Runs `solvane ARGUMENTS` through the shell, after `setup`.
    static ToolResult Run(const std::string& setup, const std::string& arguments)
    {
        // The setup text ends in exec, so solvane, or the unshare that leads to it, replaces the
        // shell and keeps the limits and ignored signals set before. The arguments go in as they
        // are, so a caller quotes the paths in them.
        return RunTool(
            {"sh", "-c",
             fmt::format("{} {} {}", setup, Quoted(BinFolder() / "solvane"), arguments)});
    }

    // Members are initialised in the order of their declaration, and mMovie is built from mFolder,
    // so mFolder has to stay first.
    ScratchFolder mFolder;
    const std::filesystem::path mMovie = mFolder / "movie.mov";
};

// Builds all the inputs once, then runs one solvane process for each row of the table and matches
// the whole of its error output. The rows share the folder, so the checks after each one also show
// that no row has spoilt the files that the next ones need.
TEST_F(FailureMessages, EachNamesTheFileTheCauseAndTheResultCode)
{
    const auto& folder = mFolder.Path();
    // throughFile is derived from text, so text must be declared ahead of it. Nothing below
    // creates absent, or the folder that nowhere lies in, and their cases depend on that.
    const std::filesystem::path absent = folder / "absent.mov", nowhere = folder / "none" / "a.mov",
                                aFolder = folder / "folder.mov", empty = folder / "empty.mov",
                                dangling = folder / "dangling.mov", text = folder / "text.mov",
                                locked = folder / "locked.mov", cut = folder / "cut.mov",
                                existing = folder / "existing.mov", link = folder / "link.mov",
                                damaged = folder / "damaged.mov", full = folder / "full",
                                readOnly = folder / "read-only", loop = folder / "loop.mov",
                                throughFile = text / "a.mov", referring = folder / "referring.mov",
                                sound = folder / "sound.aif", avc = folder / "avc.mov",
                                avcSound = folder / "avc-aac.mov",
                                fragments = folder / "fragments.mov",
                                longGop = folder / "long-gop.mov", sepia = folder / "sepia.look",
                                output = folder / "frames.raw", unkeyed = folder / "unkeyed.mov",
                                burnedIn = folder / "burned-in.mov",
                                cutMp3 = folder / "cut-mp3.mov", cutAlac = folder / "cut-alac.mov",
                                msAdpcm = folder / "ms-adpcm.mov",
                                imaAdpcm = folder / "ima-adpcm.mov",
                                quadAac = folder / "quad-aac.mov";
    create_directory(aFolder);
    WriteFile(empty, "");
    create_symlink(folder / "gone.mov", dangling);
    WriteFile(text, "This is no movie, only words.\n");
    // A byte-for-byte copy of the good movie, so the missing permission is the one thing that can
    // make it fail.
    WriteFile(locked, ReadFile(mMovie));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A movie header that the file ends in.
    TestMovie header = LoadMovie(mMovie);
    // With the header ahead of the samples, the cut to 200 bytes falls inside the header. With the
    // header at the end, the cut would take it away whole, which is another kind of damage.
    header.headerFirst = true;
    WriteMovie(cut, header);
    resize_file(cut, 200);
    WriteFile(existing, "earlier work");
    // A second name for the same file on the disk: a trim written to it would write over the movie
    // being read. Comparing the two paths as text cannot show this.
    create_hard_link(mMovie, link);
    TestMovie broken = LoadMovie(MakeMovie(damaged, {}, "-c:v prores"));
    // The third sample gets noise of exactly its old length, so the sizes in the movie's tables
    // still fit. Samples 0 and 1 stay as they were, and the message has to name frame 2.
    broken.tracks[0].samples[2].bytes = Noise(broken.tracks[0].samples[2].bytes.size(), 3);
    WriteMovie(damaged, broken);
    // Mount points for the two small file systems. The mounts exist only in the namespace of a
    // case's process, so seen from the test both folders stay empty, which the check after each
    // case relies on.
    create_directory(full);
    create_directory(readOnly);
    // Two that only the movie client reads.
    MakeSoundMovie(sound, 1, 8000, 0.1, "");
    MakeMovie(avc, {}, "-c:v libx264");
    // The frames command asks for video alone, so its message for this file names 'avc1' and says
    // nothing of the AAC sound.
    MakeMovie(avcSound, {}, SoundInput(1, 48000, 0.2) + " -c:v libx264 -c:a aac");
    // Pictures that the native road reads beside sound that it does not.
    MakeMovie(fragments, {},
              SoundInput(1, 48000, 0.2) +
                  " -c:v prores -c:a aac -movflags +frag_keyframe+empty_moov");
    // Sound whose QuickTime codes are a WAVE format tag, 'ms' and two bytes that are no text.
    MakeMovie(msAdpcm, {}, SoundInput(1, 48000, 0.2) + " -c:v prores -c:a adpcm_ms");
    MakeMovie(imaAdpcm, {}, SoundInput(2, 44100, 0.2) + " -c:v prores -c:a adpcm_ima_wav");
    // Compressed sound whose four channels the movie client gives as a stream each.
    MakeMovie(quadAac, {}, SoundInput(4, 48000, 0.2) + " -c:v prores -c:a aac");
    // Stream 1 is the sound, after the video. WAVE format tag 2 is MS ADPCM and 17 is IMA ADPCM.
    // With any other code in the file, the cases that expect these names would test something
    // else, so the test stops here.
    ASSERT_EQ(ProbeStreams(msAdpcm, "codec_tag_string").at(1), "ms[0][2]");
    ASSERT_EQ(ProbeStreams(imaAdpcm, "codec_tag_string").at(1), "ms[0][17]");
    // Sound cut short inside a packet, on the native road and on the movie client.
    for (const auto& [path, codec, packet] :
         {std::tuple(cutMp3, "mp3", 70), std::tuple(cutAlac, "alac", 20)}) {
        // faststart puts the movie header ahead of the samples, so cutting off the end leaves the
        // header whole: the file opens, and the failure comes only while the sound is read.
        MakeSoundMovie(path, 2, 48000, 3, fmt::format("-c:a {} -movflags +faststart", codec));
        // Cuts nine bytes into the chosen packet. Three seconds at 48000 Hz are 144000 samples,
        // about 125 MP3 packets of 1152 or 35 ALAC packets of 4096, so packets 70 and 20 both
        // exist, with more sound after them.
        resize_file(path, LoadMovie(path).tracks.at(0).samples.at(size_t(packet)).offset + 9);
    }
    // Frame 6 lies six P frames after the only I frame, beyond the anchors that the native road
    // follows.
    MakeMovie(longGop, {.width = 32, .height = 16, .frames = 12},
              "-c:v mpeg2video -q:v 4 -g 9 -bf 0");
    // Animation whose first key frame is gone: no copy of frames 1 and 2 decodes as they do.
    TestMovie unkeyedMovie = LoadMovie(MakeMovie(unkeyed, {.frames = 10}, "-c:v qtrle -g 5"));
    // A key frame every 5 frames makes samples 0 and 5 the sync samples. Clearing the flag leaves
    // the bytes of sample 0 alone, but frames 1 and 2 now have no marked key frame before them
    // from which a copy could start.
    unkeyedMovie.tracks[0].samples[0].isSync = false;
    WriteMovie(unkeyed, unkeyedMovie);
    // A layer whose shader no template provides.
    WriteFile(sepia, "<?xml version=\"1.0\" ?>\n<look><shaders><shader><name>fxSepiaTone</name>"
                     "</shader></shaders></look>\n");
    // A camera look that the camera has put into the pictures already.
    TestMovie burned = LoadMovie(mMovie);
    // The pictures are those of mMovie, so the keyed values alone make the difference: mMovie is
    // told that it carries no look, while this file gets result 3 from both look and grade.
    burned.keyedValues = CameraLookValues(CameraLutBlock({.size = 5}), "Yes");
    WriteMovie(burnedIn, burned);
    create_symlink(folder / "round.mov", loop);
    // Closes the ring: each link now leads to the other, so following them runs into the system's
    // limit on links instead of ending at a missing file.
    create_symlink(loop, folder / "round.mov");
    // Its samples lie in a file that is gone.
    TestMovie reference = LoadMovie(mMovie);
    reference.tracks[0].reference = UrlReference("gone-media.mov");
    WriteMovie(referring, reference);

    // One byte more than a name may have, and a path into this very folder that is longer than
    // any system call takes.
    const std::filesystem::path longName = folder / std::string(256, 'n');
    std::string around;
    // Each round steps out of the scratch folder and back in, so the path grows but still leads to
    // the same existing folder. The names in it are short, which leaves the total length as the
    // only cause of failure.
    while (folder.string().size() + around.size() < 4200)
        around += "../" + folder.filename().string() + "/";
    const std::filesystem::path longPath = folder / (around + "a.mov");
    const std::string kLongName =
        "its name is 256 bytes long, more than the 255 that a name may have";
    const std::string kLongPath =
        fmt::format("the path is {} bytes long, more than the 4095 that a path may have",
                    longPath.string().size());

    // Root reads any file; in a user namespace of its own the file's owner is nobody it knows.
    const std::string asReader = geteuid() == 0 ? "exec unshare -U" : "exec";
    // unshare -r makes the user root in a new user namespace, which permits mounting, and -m keeps
    // the mounts private. Run appends solvane's path and arguments after the quoted script, so the
    // inner shell gets them as $0 and $@ and passes them on unchanged. The two folders stand
    // unquoted in the script, so the scratch path must hold no spaces.
    const std::string mounted =
        fmt::format("exec unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs {} && "
                    "mount -t tmpfs -o ro tmpfs {} && exec \"$0\" \"$@\"'",
                    full.string(), readOnly.string());
    const std::string movie = Literal(mMovie);
    // What the importer's BadFile means of a file that the file system finds in order.
    const std::string kClientOff =
        "the movie client is turned off \\(--no-fallback\\) or not installed \\(result [0-9]+\\)";
    // Both roads end in this text when the media is gone. For the cut file only the run with the
    // movie client does; with --no-fallback that file gives result 5.
    const std::string kUnreadable = "the file is there, but it cannot be read as a movie, or "
                                    "media that it refers to is missing \\(result 2\\)";
    // Four of the five frames, which are nearly all of the file.
    const uintmax_t trimmedKiB = file_size(mMovie) * 4 / 5 / 1024;
    // The expected text is a regular expression: parentheses are escaped, and [0-9]+ stands where
    // any number will do. The full disk's figure is matched exactly: four fifths of the movie come
    // to about 600 KiB, against a disk of 64.
    const struct
    {
        // The file size case ignores XFSZ first: the signal would otherwise kill the process at
        // the limit, while ignored it lets the write fail with an error that solvane can report.
        // The unit of ulimit -f differs between shells, so that row accepts any number of KiB.
        std::string setup;
        std::string arguments;
        std::string says; ///< what follows "solvane: "
    } cases[] = {
        {"exec", "info " + Quoted(absent),
         Literal(absent) + ": cannot open: there is no such file \\(result 2\\)"},
        {"exec", "info " + Quoted(nowhere),
         Literal(nowhere) + ": cannot open: there is no folder " + Literal(nowhere.parent_path()) +
             " \\(result 2\\)"},
        {"exec", "info " + Quoted(aFolder),
         Literal(aFolder) + ": cannot open: it is a folder, not a movie \\(result 2\\)"},
        {"exec", "info /dev/zero",
         "/dev/zero: cannot open: it is not a regular file \\(result 2\\)"},
        {"exec", "info " + Quoted(empty),
         Literal(empty) + ": cannot open: the file is empty \\(result [0-9]+\\)"},
        {"exec", "info " + Quoted(dangling),
         Literal(dangling) + ": cannot open: it is a link to " + Literal(folder / "gone.mov") +
             ", which does not exist \\(result 2\\)"},
        {asReader, "info " + Quoted(locked),
         Literal(locked) + ": cannot open: there is no permission to read it \\(result [0-9]+\\)"},
        {"exec", "info " + Quoted(text),
         Literal(text) + ": cannot open: it is not a readable movie \\(result 31\\)"},
        {"exec", "--no-fallback info " + Quoted(text),
         Literal(text) + ": cannot open: it is no movie that the native road reads, and " +
             kClientOff},
        {"exec", "--no-fallback info " + Quoted(sound),
         Literal(sound) + ": cannot open: it is no movie that the native road reads, and " +
             kClientOff},
        {"exec", "--no-fallback info " + Quoted(avc),
         Literal(avc) + ": cannot describe: there is no video or audio that the native road can " +
             "serve \\(video 'avc1'\\), and " + kClientOff},
        {"exec", "--no-fallback info " + Quoted(longGop),
         Literal(longGop) + ": cannot describe: there is no video or audio that the native road " +
             "can serve \\(video 'm2v1': the GOP at frame 0: frame 6 does not decode from a " +
             "chain of at most 5 anchors back to an I frame\\), and " + kClientOff},
        {"exec", "--no-fallback info " + Quoted(fragments),
         Literal(fragments) +
             ": cannot describe: there is no video or audio that the native road " +
             "can serve \\(audio 'mp4a': native audio decompression not supported\\), and " +
             kClientOff},
        {"exec", "--no-fallback info " + Quoted(msAdpcm),
         Literal(msAdpcm) + ": cannot describe: there is no video or audio that the native road " +
             "can serve \\(audio MS ADPCM: native audio decompression not supported\\), and " +
             kClientOff},
        {"exec", "--no-fallback info " + Quoted(imaAdpcm),
         Literal(imaAdpcm) + ": cannot describe: there is no video or audio that the native " +
             "road can serve \\(audio IMA ADPCM: native audio decompression not supported\\), " +
             "and " + kClientOff},
        {"exec", "--no-fallback info " + Quoted(quadAac),
         Literal(quadAac) + ": cannot describe: there is no video or audio that the native road " +
             "can serve \\(audio 'mp4a': native audio decompression not supported\\), and " +
             kClientOff},
        {"exec", fmt::format("--no-fallback frames {} -o {}", Quoted(avcSound), Quoted(output)),
         Literal(avcSound) + ": cannot show the video: there is no video that the native road " +
             "can serve \\(video 'avc1'\\), and " + kClientOff},
        {"exec", fmt::format("audio {} -o {}", Quoted(mMovie), Quoted(output)),
         movie + ": cannot read the audio: there is no audio that can be served \\(result 32\\)"},
        {"exec", fmt::format("audio {} -o {}", Quoted(cutMp3), Quoted(output)),
         Literal(cutMp3) + ": cannot read the audio at sample [0-9]+: the audio ends early " +
             "\\(result 36\\)"},
        {"exec", fmt::format("audio {} -o {}", Quoted(cutAlac), Quoted(output)),
         Literal(cutAlac) + ": cannot read the audio at sample [0-9]+: the audio ends early " +
             "\\(result 36\\)"},
        // The importer answers Ok, and gives nothing.
        {"exec", fmt::format("look {} -o {}", Quoted(mMovie), Quoted(output)),
         movie + ": cannot read the camera look: the movie carries none that can be used"},
        {"exec", fmt::format("grade {} -o {}", Quoted(mMovie), Quoted(output)),
         movie + ": cannot read the camera look: the movie carries none that can be used; give " +
             "one with --look"},
        {"exec", fmt::format("look {} -o {}", Quoted(burnedIn), Quoted(output)),
         Literal(burnedIn) +
             ": a camera look is already in the pictures, or not on offer \\(result 3\\)"},
        {"exec", fmt::format("grade {} -o {}", Quoted(burnedIn), Quoted(output)),
         Literal(burnedIn) +
             ": a camera look is already in the pictures, or not on offer \\(result 3\\)"},
        {"exec",
         fmt::format("grade {} --look {} -o {}", Quoted(mMovie), Quoted(sepia), Quoted(output)),
         movie + ": cannot grade frame 0 with " + Literal(sepia) +
             ": the look names a shader that no shader template provides \\(engine error 13\\)"},
        // An OpenCL loader that finds no driver.
        {"OCL_ICD_VENDORS=" + Quoted(aFolder) + " exec",
         fmt::format("grade {} --look {} --engine opencl -o {}", Quoted(mMovie), Quoted(sepia),
                     Quoted(output)),
         movie + ": cannot grade: there is no OpenCL device; install a driver for one \\(PoCL is " +
             "enough\\), or grade with --engine cpu"},
        {"exec", "info " + Quoted(loop),
         Literal(loop) + ": cannot open: it is a link in a loop of links, which leads to no file "
                         "\\(result 2\\)"},
        {"exec", "info " + Quoted(throughFile),
         Literal(throughFile) + ": cannot open: " + Literal(text) +
             " is a file, not a folder \\(result 2\\)"},
        {"exec", "--no-fallback info " + Quoted(referring),
         Literal(referring) + ": cannot open: " + kUnreadable},
        {"exec", "info " + Quoted(referring), Literal(referring) + ": cannot open: " + kUnreadable},
        {"exec", "--no-fallback info " + Quoted(cut),
         Literal(cut) + ": cannot open: the data is missing or damaged \\(result 5\\)"},
        {"exec", "info " + Quoted(cut), Literal(cut) + ": cannot open: " + kUnreadable},
        {"exec", fmt::format("copy {} {}", Quoted(mMovie), Quoted(existing)),
         movie + ": cannot copy the movie: " + Literal(existing) +
             " exists already, and is never replaced \\(result 14\\)"},
        {"exec", fmt::format("move {} {}", Quoted(mMovie), Quoted(mMovie)),
         movie + ": cannot move the movie: " + movie + " is the movie itself \\(result 14\\)"},
        {"exec", fmt::format("trim {} --start 1 --count 2 -o {}", Quoted(mMovie), Quoted(link)),
         movie + ": cannot trim the movie: " + Literal(link) +
             " is another name of the movie \\(a link to it\\) \\(result 14\\)"},
        {"exec", fmt::format("copy {} {}", Quoted(mMovie), Quoted(aFolder)),
         movie + ": cannot copy the movie: " + Literal(aFolder) +
             " is a folder: name the new file \\(result 14\\)"},
        {"exec", fmt::format("move {} {}", Quoted(mMovie), Quoted(throughFile)),
         movie + ": cannot move the movie: writing " + Literal(throughFile) +
             " failed: " + Literal(text) + " is a file, not a folder \\(result 14\\)"},
        {"exec", fmt::format("copy {} {}", Quoted(mMovie), Quoted(nowhere)),
         movie + ": cannot copy the movie: writing " + Literal(nowhere) +
             " failed: there is no folder " + Literal(nowhere.parent_path()) + " \\(result 14\\)"},
        {mounted,
         fmt::format("trim {} --start 1 --count 4 -o {}", Quoted(mMovie), Quoted(full / "a.mov")),
         movie + ": cannot trim the movie: writing " + Literal(full / "a.mov") +
             fmt::format(
                 " failed: the disk is full: 64 KiB free, about {} KiB needed \\(result 5\\)",
                 trimmedKiB)},
        {mounted,
         fmt::format("trim {} --start 1 --count 4 -o {}", Quoted(mMovie),
                     Quoted(readOnly / "a.mov")),
         movie + ": cannot trim the movie: writing " + Literal(readOnly / "a.mov") +
             " failed: the disk is read-only \\(result 5\\)"},
        {mounted, fmt::format("move {} {}", Quoted(mMovie), Quoted(readOnly / "a.mov")),
         movie + ": cannot move the movie: writing " + Literal(readOnly / "a.mov") +
             " failed: the disk is read-only \\(result 14\\)"},
        {"trap '' XFSZ; ulimit -f 64; exec",
         fmt::format("copy {} {}", Quoted(mMovie), Quoted(folder / "copy.mov")),
         movie + ": cannot copy the movie: writing " + Literal(folder / "copy.mov") +
             " failed: this process may write no file beyond [0-9]+ KiB \\(ulimit -f\\) \\(result "
             "14\\)"},
        {"exec", fmt::format("trim {} --start 1 --count 2 -o {}", Quoted(unkeyed), Quoted(output)),
         Literal(unkeyed) + ": cannot trim the movie: no copy of its samples, without "
                            "re-encoding, shows frames 1 to 2 exactly as the movie does \\(result "
                            "2\\)"},
        {"exec", "info " + Quoted(longName),
         Literal(longName) + ": cannot open: " + kLongName + " \\(result 2\\)"},
        {"exec", fmt::format("copy {} {}", Quoted(mMovie), Quoted(longName)),
         movie + ": cannot copy the movie: writing " + Literal(longName) + " failed: " + kLongName +
             " \\(result 14\\)"},
        {"exec", fmt::format("trim {} --start 1 --count 2 -o {}", Quoted(mMovie), Quoted(longName)),
         movie + ": cannot trim the movie: writing " + Literal(longName) + " failed: " + kLongName +
             " \\(result 5\\)"},
        {"exec", "info " + Quoted(longPath),
         Literal(longPath) + ": cannot open: " + kLongPath + " \\(result 2\\)"},
        {"exec", fmt::format("move {} {}", Quoted(mMovie), Quoted(longPath)),
         movie + ": cannot move the movie: writing " + Literal(longPath) + " failed: " + kLongPath +
             " \\(result 14\\)"},
        {"exec", fmt::format("frames {} -o {}", Quoted(damaged), Quoted(output)),
         Literal(damaged) + ": cannot read frame 2: the data is missing or damaged \\(result 5\\)"},
    };
    // Small file systems of their own need a user namespace, which some machines do not allow.
    const bool canMount = RunTool({"unshare", "-rm", "true"}).exitCode == 0;
    int skipped = 0;
    const std::string before = ReadFile(mMovie);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A setup that needs a user namespace is known by the word unshare in it, so a new one has
        // to contain it too. asReader holds it only when the test runs as root; for other users
        // the permission case always runs.
        if (c.setup.find("unshare") != std::string::npos && !canMount) {
            ++skipped;
            continue;
        }
        const ToolResult result = Run(c.setup, c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        // The pattern must match the text from start to end, so a warning beside the message or a
        // second line fails the case.
        EXPECT_THAT(result.err, testing::MatchesRegex("solvane: " + c.says + "\n"));
        EXPECT_EQ(ReadFile(mMovie), before);
        EXPECT_EQ(ReadFile(existing), "earlier work");
        EXPECT_TRUE(is_empty(full) && is_empty(readOnly));
        // The size limit stops the copy partway, so this also shows that no half-written file
        // stays behind.
        EXPECT_FALSE(exists(folder / "copy.mov") || exists(output));
    }
    // The skip comes after the loop, so the other cases have run. GoogleTest reports a test with a
    // failed expectation as failed even when it is skipped afterwards.
    if (skipped > 0)
        GTEST_SKIP() << skipped
                     << " cases need a user namespace, which this machine does not allow";
}

// Under a cap on the address space the frame decodes and its picture cannot be made: the failure
// says so, whatever cap it comes at, and never that the frame does not decode.
TEST_F(FailureMessages, APictureWithoutMemorySaysSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any cap leaves";
#else
    // One uncompressed frame of 8000 * 6000 * 2 = 96000000 bytes, about 92 MiB, so that memory
    // runs short at caps that still let the program start.
    const std::filesystem::path movie =
        MakeMovie(mFolder / "large.mov", {.width = 8000, .height = 6000, .frames = 1},
                  "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy");
    const std::filesystem::path picture = mFolder / "frame.png";
    int sawMemory = 0, failed = 0;
    // Lowers the cap from 2400 MiB in steps of 250 to 400, nine values at most. Where memory runs
    // out depends on the machine and its libraries, so no single cap is relied on. Stopping after
    // three failures keeps away from caps at which the program might not even load.
    for (int mebibytes = 2400; mebibytes >= 400 && failed < 3; mebibytes -= 250) {
        SCOPED_TRACE(fmt::format("{} MiB", mebibytes));
        // ulimit -v counts in KiB, so 2400 MiB is passed as 2457600.
        const ToolResult result =
            Run(fmt::format("ulimit -v {}; exec", mebibytes * 1024),
                fmt::format("--no-fallback frames {} -o {}", Quoted(movie), Quoted(picture)));
        if (result.exitCode == 0) {
            // This cap was large enough. The picture has to go, or the check for a missing file
            // would fail at a lower cap.
            std::filesystem::remove(picture);
            continue;
        }
        ++failed;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("does not decode")));
        EXPECT_THAT(result.err, testing::HasSubstr("the memory for it cannot be had"));
        // Adds 0 or 1. A failure at another step is accepted as long as its message speaks of
        // memory, but it is not counted here.
        sawMemory += result.err.find("cannot become a picture") != std::string::npos;
        EXPECT_FALSE(exists(picture));
    }
    // At least one cap must have stopped the run at the picture itself. This also fails when
    // solvane succeeded under every cap, where the expectations in the loop would never have run.
    EXPECT_GT(sawMemory, 0);
#endif
}

} // namespace
