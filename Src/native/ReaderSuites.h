// The host suites that a native reader works with.
#pragma once

#include "platform/abi/Suites.h"

/// In the order of their acquisition, which stops at the first refusal.
struct ReaderSuites
{
    const ThreadedWorkSuite* threadedWork = nullptr;
    const AsyncFileReaderSuite* fileReader = nullptr;
    const StringSuite* strings = nullptr;
    const SvPixCreatorSuite* creator = nullptr;
    const SvPixSuite* pix = nullptr;
    const SvPix2Suite* pix2 = nullptr;
    const LegacySuite* legacy = nullptr;
    const FileManagerSuite* fileManager = nullptr;
    const SvPixCacheSuite* cache = nullptr;
    const ErrorSuite* errors = nullptr;
    const MediaAcceleratorSuite* mediaAccelerator = nullptr;
    const TimeSuite* time = nullptr;

    /// A reader can do without the suites that follow the frame cache.
    bool AreSufficient() const { return cache != nullptr; }
};

ReaderSuites AcquireReaderSuites(const BasicSuite& basicSuite);
