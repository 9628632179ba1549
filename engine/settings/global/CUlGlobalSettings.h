// The engine's one settings object. It knows where the engine's files live, owns the user's
// settings and the log, and finds LUTs, burn-ins and scripts by name.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/log/CUlLog.h"
#include "engine/foundation/threads/CUlMutex.h"
#include "engine/settings/storage/CUlStorageValidated.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kestrine {

/// Any thread may call any operation. Paths mix both separators until they are used.
class CUlGlobalSettings
{
public:
    /// A pair of name parts that tell the two eyes' files apart, such as "_L" and "_R".
    struct SStereoNaming
    {
        CUlString mFirst;
        CUlString mSecond;
    };

    /// Made on first use; saved and destroyed when the module is unloaded.
    static CUlGlobalSettings& Instance();

    /// Opens the log, loads the user's settings and applies their choice of processor features to
    /// the whole process. A user folder that can't be written is no failure.
    CUlGlobalSettings(const CUlString& applicationFolder, const CUlString& userFolder);
    ~CUlGlobalSettings();

    CUlStorageValidated& GetUserSettings() const { return *mUserSettings; }
    CUlLog& GetLog() const { return *mLog; }

    /// With a text, these use it in place of the settings file.
    bool LoadUserSettings(const CUlString* text = nullptr);
    bool SaveUserSettings(CUlString* text = nullptr);

    CUlString GetProjectFolder() const;
    /// True when that changed the project folder.
    bool SetProjectPath(CUlString path);

    // Finding files (CUlGlobalSettingsLookups.cpp)

    /// Looks for a file of that name, in any letter case, anywhere below the LUT folders; a ".zqr"
    /// file stands in for a missing ".cube". Any other name is taken relative to `folder`, if
    /// given.
    void FindLUTFile(CUlString& out, const CUlString& name, const CUlString& folder = {});
    /// Makes the next lookup see what the folders hold by then.
    void ClearLutIndex();
    /// The names of the files that the last scan found, in byte order.
    std::vector<CUlString> GetLutFiles() const;
    /// At first the user's own LUT folder.
    CUlString GetFirstLutFolder() const;
    /// Also clears the index, unless the folder is the same as before.
    void SetFirstLutFolder(const CUlString& folder);

    /// Listed once: files that appear later are seen only if there was none before.
    std::vector<CUlString> GetBurnInFiles();
    /// Gives the name itself when no script folder has such a file.
    void FindScriptFile(CUlString& out, const CUlString& name) const;

    // The user's choice of luma coefficients (CUlGlobalSettingsColor.cpp)

    /// Kr, Kg and Kb.
    const std::array<float, 3>& GetYUVCoefficients() const;
    /// Rows for R, G and B; columns for Y, Cb, Cr (both neutral at 0.5) and a constant.
    std::array<double, 12> GetYUVToRGBMatrix() const;

    // Fixed for the life of the object. Folders end with a backslash.

    const CUlString mApplicationName = "Kestrine";
    const CUlString mApplicationFolder;
    const CUlString mUserFolder;

    const CUlString mDictionaryFolder = mApplicationFolder + "resources/dict\\";
    const CUlString mResourceFolder = mApplicationFolder + "resources\\";
    const CUlString mEngineFolder = mApplicationFolder + "Kestrine\\"; ///< the shader templates
    const CUlString mUIFolder = mApplicationFolder + "UI\\";
    const CUlString mLookExamplesFolder = mApplicationFolder + "Look Examples\\";
    const CUlString mLooksFolder = mApplicationFolder + "settings/looks\\";
    const CUlString mJobsFolder = mUserFolder + "jobs\\";
    const CUlString mLogFolder = mUserFolder + "logs\\";
    const CUlString mSettingsFolder = mUserFolder + "settings\\";

    const CUlString mCropPresets = FindPreset("settings/Crop.mrqz");
    const CUlString mRenderSizesPresets = FindPreset("settings/RenderSizes.mrqz");
    const CUlString mResamplePresets = FindPreset("settings/Resample.mrqz");
    const CUlString mAspectRatioPresets = FindPreset("settings/AspectRatio.mrqz");
    const CUlString mZoomStepsPresets = FindPreset("settings/ZoomSteps.mrqz");
    const CUlString mOverlaysPresets = FindPreset("settings/Overlays.mrqz");
    const CUlString mColorRangesPresets = FindPreset("settings/ColorRanges.mrqz");
    const CUlString mResolutionsPresets = FindPreset("settings/Resolutions.mrqz");
    const CUlString mAnnotationColorsPresets = FindPreset("settings/AnnotationColors.mrqz");
    const CUlString mFilmTypesPresets = FindPreset("settings/FilmTypes.mrqz");
    const CUlString mDefaultLook = FindPreset("settings/Default.look");

    const std::vector<CUlString> mBurnInFolders = MakeSearchFolders("settings/burn-in");
    const std::vector<CUlString> mScriptFolders = MakeSearchFolders("scripts");
    const std::vector<CUlString> mOutputFolders = MakeSearchFolders("settings/output");

    /// In the order in which to try them: a rule comes before those whose words it contains.
    const std::vector<SStereoNaming> mStereoNamings = ReadStereoNamings();

    /// Clear it to leave the settings file as it is.
    bool mSaveOnExit = true;

private:
    /// The user's copy if there is one, else the installed one, even if that is missing too.
    CUlString FindPreset(const char* relativePath) const;
    /// The user's folder, then the installed ones.
    std::vector<CUlString> MakeSearchFolders(const char* relativePath) const;
    std::vector<SStereoNaming> ReadStereoNamings() const;

    void OpenLog();
    void OpenUserSettings();
    void KeepUnreadableFile(const CUlString& path);
    void ApplyProcessorFeatures();

    void BuildLutIndex();
    void ScanLutFolder(const CUlString& folder, std::set<std::string>& visited);

    std::unique_ptr<CUlLog> mLog;
    std::unique_ptr<CUlStorageValidated> mUserSettings;

    mutable CUlMutex mMutex; ///< guards what follows
    CUlString mProjectFolder;
    std::vector<CUlString> mLutFolders = MakeSearchFolders("Kestrine/LUTs");
    CUlDeletingIndex<CUlString> mLutIndex; ///< from a file's name to its path
    std::vector<CUlString> mBurnInFiles;
};

} // namespace Kestrine
