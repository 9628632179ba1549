/*
 * Lets the caller fill the folder, then walks everything below it and ends the process at the
 * first regular file without bytes. A standard exception from the writer ends it too.
 */
#include "fuzz/Seeds.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

void MakeSeeds(const std::filesystem::path& folder,
               const std::function<void(const std::filesystem::path&)>& write)
{
    try {
        write(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the seeds in %s cannot be made: %s\n", folder.c_str(), error.what());
        std::exit(EXIT_FAILURE);
    }
    // Pipes and folders among them are seeds as they are.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The kind is tested first because file_size() can throw for a pipe.
        if (entry.is_regular_file() && entry.file_size() == 0) {
            std::fprintf(stderr, "the seed %s is empty: the command that makes it failed\n",
                         entry.path().c_str());
            std::exit(EXIT_FAILURE);
        }
    }
}
