// Carries the precompiled headers of Targets.cmake, since a target needs a source.
