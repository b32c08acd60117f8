#pragma once

#include "Engine/FaceList.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace tamblin::engine {

// Reads an "f" line the way trying "f%d%d%d", "f%d//%d%d//%d%d//%d",
// "f%d/%d%d/%d%d/%d" and "f%d/%d/%d%d/%d/%d%d/%d/%d" in turn would, taking
// the first that reads completely, but in one pass over the line: the form
// of the first vertex decides the only format that can match. Stores the
// three vertex numbers, 0-based (-1 for any beyond 32 bits); answers false
// when no format reads completely.
bool readFaceLine(std::string_view line, Face& face);

namespace face_line {

// How far one vertex of a face line reads: its position, then "/" and a
// texture index, then "/" and a normal index, or "//" and a normal index.
enum class VertexForm {
    None, // no position number
    Position, // "a" not followed by "/"
    PositionSlash, // "a/" followed by no number or "/" and no number
    PositionTexture, // "a/b" not followed by "/"
    PositionTextureSlash, // "a/b/" followed by no number
    PositionTextureNormal, // "a/b/c"
    PositionNormal, // "a//c"
};

// Inlined: a face line reads three vertices, and the call would cost as much
// as the reading.
template <class Cursor> [[gnu::always_inline]] inline VertexForm readVertex(Cursor& cursor, int64_t& position)
{
    if (!cursor.readInt(position))
        return VertexForm::None;
    if (!cursor.accept('/'))
        return VertexForm::Position;
    int64_t ignored = 0;
    if (cursor.accept('/'))
        return cursor.readInt(ignored) ? VertexForm::PositionNormal : VertexForm::PositionSlash;
    if (!cursor.readInt(ignored))
        return VertexForm::PositionSlash;
    if (!cursor.accept('/'))
        return VertexForm::PositionTexture;
    return cursor.readInt(ignored) ? VertexForm::PositionTextureNormal : VertexForm::PositionTextureSlash;
}

// Whether the last vertex completes the format whose vertices take `form`:
// a format ends with its last number, so whatever follows it is not read.
inline bool completesFormat(VertexForm form, VertexForm last)
{
    switch (form) {
    case VertexForm::Position:
        return last != VertexForm::None;
    case VertexForm::PositionTexture:
        return last == VertexForm::PositionTexture || last == VertexForm::PositionTextureSlash
            || last == VertexForm::PositionTextureNormal;
    case VertexForm::PositionNormal:
    case VertexForm::PositionTextureNormal:
        return last == form;
    default:
        return false;
    }
}

// The stored vertex number of a face index read as text: 1-based in the
// file, 0-based here. Anything outside 32 bits becomes -1, which chunk
// building rejects with every other out-of-range index.
inline int32_t storedIndex(int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min() + int64_t(1) || value > std::numeric_limits<int32_t>::max())
        return -1;
    return int32_t(value - 1);
}

} // namespace face_line

// readFaceLine over any cursor with ScanCursor's accept and readInt, placed
// at the start of the line.
template <class Cursor> bool readFaceWith(Cursor& cursor, Face& face)
{
    using namespace face_line;
    if (!cursor.accept('f'))
        return false;
    int64_t positions[3] = {};
    // The first two vertices must take the form of the format exactly, since
    // the format goes on after them; the last only has to reach its end.
    const VertexForm form = readVertex(cursor, positions[0]);
    if (form == VertexForm::None || form == VertexForm::PositionSlash || form == VertexForm::PositionTextureSlash)
        return false;
    if (readVertex(cursor, positions[1]) != form || !completesFormat(form, readVertex(cursor, positions[2])))
        return false;
    for (size_t k = 0; k < 3; ++k)
        face[k] = storedIndex(positions[k]);
    return true;
}

} // namespace tamblin::engine
