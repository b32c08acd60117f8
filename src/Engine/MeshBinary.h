#pragma once

#include "Engine/Mesh.h"

#include <string>

namespace tamblin::engine {

// The binary mesh cache ".msh": little-endian, no padding, magic "HSEM".
inline constexpr uint32_t kMshMagic = 0x4D455348;
// Names and texture paths longer than this (terminating zero included) are
// refused, both ways.
inline constexpr uint32_t kMshMaxStringBytes = 512;
inline constexpr uint32_t kMshMaxChunkVertices = 65535;

// The file's bytes for the mesh; renumbers the materials 0..n-1 first.
// Answers false (and leaves `bytes` empty) when the mesh cannot be stored:
// an over-long name or path, or a chunk whose material is not in the array.
bool EncodeBinary(Mesh& mesh, std::string& bytes);
// EncodeBinary, then an atomic write of the file.
bool WriteBinary(Mesh& mesh, const std::string& path);

// Replaces the mesh's chunks and materials with the file's. Every count is
// checked against the bytes left before anything is allocated, strings,
// indices and material numbers are checked against their limits; a bad file
// is refused with a message in `failures` and leaves the mesh empty.
bool ReadBinary(Mesh& mesh, const std::string& path);
// The same for bytes already in memory (the fuzzer and tests use it).
bool DecodeBinary(Mesh& mesh, std::string_view bytes);

} // namespace tamblin::engine
