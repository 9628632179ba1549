// How the global settings start and end, and how the foundation reaches them.
#include "engine/settings/global/CUlGlobalSettings.h"

#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/files/FileSystem.h"
#include "engine/foundation/files/Folders.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/files/Paths.h"
#include "engine/foundation/log/CUlLogFile.h"
#include "engine/foundation/object/CUlUniqueObject.h"
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/foundation/system/SettingsHooks.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace Kestrine {
namespace {

constexpr const char* kUserFolderName = "Tovaline\\Kestrine\\1.0";
constexpr const char* kLogFile = "logs/Kestrine.log";
constexpr uint32_t kLogLimitKB = 1024;
constexpr const char* kLogSource = "GlobalSettings";
constexpr const char* kSettingsFile = "settings/User_Settings.xml";
constexpr const char* kSettingsRoot = "values";
// The defaults are saved over a file that could not be read, so a copy of it is kept under this.
constexpr const char* kUnreadableSuffix = ".unreadable";
constexpr uint32_t kMaxUnreadableCopies = 1000;
constexpr const char* kStereoNamingFile = "settings/StereoNaming.mrqz";

constexpr const char* kFeaturesKey = "System.CPU.Features";
constexpr const char* kGuidNodeKey = "System.GUID.NodeID";
constexpr const char* kProjectPathKey = "Timeline.ProjectPath";

// Switched off whatever the user asks for.
constexpr CUlCPUFeature kUnusedFeatures[] = {
    CUlCPUFeature::SSE42, CUlCPUFeature::SSE4A,  CUlCPUFeature::AES,   CUlCPUFeature::POPCNT,
    CUlCPUFeature::UAL,   CUlCPUFeature::RDTSCP, CUlCPUFeature::RDRAND};

/// Whether both files hold the same bytes; false when either cannot be read.
bool HaveSameContent(const CUlString& first, const CUlString& second)
{
    std::ifstream a(ToNativePath(first), std::ios::binary);
    std::ifstream b(ToNativePath(second), std::ios::binary);
    constexpr size_t kChunkSize = 64 * 1024;
    std::vector<char> chunkA(kChunkSize), chunkB(kChunkSize);
    while (a && b) {
        a.read(chunkA.data(), std::streamsize(kChunkSize));
        b.read(chunkB.data(), std::streamsize(kChunkSize));
        if (a.gcount() != b.gcount() ||
            !std::equal(chunkA.begin(), chunkA.begin() + a.gcount(), chunkB.begin()))
            return false;
    }
    return a.eof() && b.eof();
}

CUlString AsFolder(const CUlString& path)
{
    return path.GetLastChar() == '\\' ? path : path + '\\';
}

CUlStorage& UserSettings()
{
    return CUlGlobalSettings::Instance().GetUserSettings();
}

// Set when the module is loaded, so that the foundation can be the settings' first user.
[[maybe_unused]] const SettingsHooks kEarlierHooks = SetSettingsHooks({
    .getLog = [] { return &CUlGlobalSettings::Instance().GetLog(); },
    .getProjectFolder = [] { return CUlGlobalSettings::Instance().GetProjectFolder(); },
    .loadGuidNode = [] { return UserSettings().GetUInt64(kGuidNodeKey, 0); },
    .storeGuidNode = [](uint64_t node) { UserSettings().SetUInt64(kGuidNodeKey, node); },
});

struct SProcessSettings
{
    // Static objects that are destroyed after this one must not find it through the hooks.
    ~SProcessSettings() { SetSettingsHooks({}); }

    CUlGlobalSettings settings{
        GetApplicationFolder(),
        MakePath("", GetSpecialFolderPath(SpecialFolder::ApplicationData), kUserFolderName, "")};
};

} // namespace

CUlGlobalSettings& CUlGlobalSettings::Instance()
{
    static SProcessSettings process;
    return process.settings;
}

CUlGlobalSettings::CUlGlobalSettings(const CUlString& applicationFolder,
                                     const CUlString& userFolder)
    : mApplicationFolder(AsFolder(applicationFolder)), mUserFolder(AsFolder(userFolder)),
      mProjectFolder(GetSpecialFolderPath(SpecialFolder::Desktop))
{
    // The log comes first, so that its header shows the features as they were detected.
    OpenLog();
    OpenUserSettings();
    ApplyProcessorFeatures();
}

CUlGlobalSettings::~CUlGlobalSettings()
{
    // The doubled word is what people search logs for.
    if (mSaveOnExit && !SaveUserSettings())
        mLog->Log(kLogSource, "Failed to to save user settings. Probably no write permissions.");
    LogOpenGLExtensions(*mLog);
    mLog->Log(kLogSource, "Last object UID: 0x%08X", CUlUniqueObject().GetID());
}

void CUlGlobalSettings::OpenLog()
{
    CreateFolderTree(mLogFolder);
    mLog = std::make_unique<CUlLogFile>(mUserFolder + kLogFile, kLogLimitKB, true);
}

void CUlGlobalSettings::OpenUserSettings()
{
    const CUlString path = mUserFolder + kSettingsFile;
    mLog->Log(kLogSource, "Loading user settings from %s", path.GetText());
    mUserSettings = std::make_unique<CUlStorageValidated>(path, kSettingsRoot, true);
    if (mUserSettings->Load())
        return;

    mLog->Log(kLogSource, "Failed to load user settings, using default values.");
    mUserSettings->RemoveAll();
    CreateFolderTree(mSettingsFolder);
    if (FileExists(path))
        KeepUnreadableFile(path);
}

void CUlGlobalSettings::KeepUnreadableFile(const CUlString& path)
{
    // Each copy may hold what the user still wants to mend by hand, so none is replaced: a name
    // that is taken, by anything, gets the next number. A file that stays as it was, since it
    // could not be saved over or another engine of the process found it first, is kept once.
    for (uint32_t number = 1; number <= kMaxUnreadableCopies; ++number) {
        CUlString copy = path + kUnreadableSuffix;
        if (number > 1) {
            copy += '.';
            copy += CUlString::FromUInt(number);
        }
        if (HaveSameContent(path, copy)) {
            mLog->Log(kLogSource, "The unreadable file is kept already as %s", copy.GetText());
            return;
        }
        if (CopyFileTo(path, copy, true)) {
            mLog->Log(kLogSource, "Kept the unreadable file as %s", copy.GetText());
            return;
        }
        if (!FileExists(copy, true) && !FolderExists(copy))
            break;
    }
    // The defaults must not take the place of the only copy.
    mSaveOnExit = false;
    mLog->Log(kLogSource, "Could not keep a copy of the unreadable file, so it is not saved over.");
}

void CUlGlobalSettings::ApplyProcessorFeatures()
{
    CUlCPUInfo& processor = GetCPUInfo();
    const CUlString features = mUserSettings->GetString(kFeaturesKey, "");
    if (!features.IsEmpty()) {
        processor.ApplyFeatureOverride(features);
        processor.ApplyFeatureOverrideB(features);
        mLog->Log(kLogSource, "CPU feature override option(s) specified");
        mLog->Log(kLogSource, "  Features: %s", processor.GetFeatureText().GetText());
    }
    for (const CUlCPUFeature feature : kUnusedFeatures)
        processor.DisableFeature(feature);
}

CUlString CUlGlobalSettings::FindPreset(const char* relativePath) const
{
    const CUlString userCopy = mUserFolder + relativePath;
    return FileExists(userCopy, true) ? userCopy : mApplicationFolder + relativePath;
}

std::vector<CUlString> CUlGlobalSettings::MakeSearchFolders(const char* relativePath) const
{
    std::vector<CUlString> folders{mUserFolder + relativePath};
    CUlString installed = mApplicationFolder + relativePath;
    for (CUlString folder; installed.ExtractToken(";", folder);) {
        folder.Trim();
        if (!folder.IsEmpty())
            folders.push_back(AsFolder(folder));
    }
    return folders;
}

// One rule to a line: a word, then the rest of the line.
std::vector<CUlGlobalSettings::SStereoNaming> CUlGlobalSettings::ReadStereoNamings() const
{
    CUlString text;
    if (!text.LoadFromFile(mUserFolder + kStereoNamingFile, false))
        text.LoadFromFile(mApplicationFolder + kStereoNamingFile, false);

    std::vector<SStereoNaming> rules;
    for (SStereoNaming rule; text.ExtractToken("\n", rule.mSecond);) {
        rule.mSecond.ExtractToken(" \t", rule.mFirst);
        rule.mFirst.Trim();
        rule.mSecond.Trim();
        if (rule.mFirst.IsEmpty() || rule.mSecond.IsEmpty())
            continue;

        const auto isMoreGeneral = [&rule](const SStereoNaming& other) {
            return rule.mFirst.Contains(other.mFirst) || rule.mSecond.Contains(other.mSecond);
        };
        rules.insert(std::find_if(rules.begin(), rules.end(), isMoreGeneral), rule);
    }
    return rules;
}

bool CUlGlobalSettings::LoadUserSettings(const CUlString* text)
{
    return text ? mUserSettings->LoadFromText(*text) : mUserSettings->Load();
}

bool CUlGlobalSettings::SaveUserSettings(CUlString* text)
{
    return text ? mUserSettings->SaveToText(*text, false) : mUserSettings->Save(false);
}

CUlString CUlGlobalSettings::GetProjectFolder() const
{
    const CUlMutexGuard lock(mMutex);
    return mProjectFolder;
}

bool CUlGlobalSettings::SetProjectPath(CUlString path)
{
    mUserSettings->SetString(kProjectPathKey, path);
    path.NormalizePath();

    const CUlMutexGuard lock(mMutex);
    if (path.Compare(mProjectFolder, CUlString::ECompare::Path) == 0)
        return false;
    mProjectFolder = path;
    return true;
}

} // namespace Kestrine
