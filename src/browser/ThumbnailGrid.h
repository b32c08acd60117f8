#pragma once

#include <vector>

namespace tamblin::browser {

// Where the browser puts its thumbnails: columns, side and gap per device
// class and orientation, the frame of each slot and the scroll content's
// height.
struct ThumbnailGrid {
    int columns = 0;
    int side = 0;
    int gap = 0;

    struct Frame {
        int x, y, side;
    };

    // orientation: interface orientation code (3 and 4 are landscape).
    // longSidePixels: the screen's long side (phones in landscape show 7
    // columns from 1136 pixels on).
    static ThumbnailGrid forDevice(bool tablet, int orientation, int longSidePixels);

    // The slots in order, left to right, row by row.
    std::vector<Frame> frames(int count) const;
    // The height that holds count slots. A full last row is followed by an
    // empty row's worth of space, as the slots are laid out.
    int contentHeight(int count) const;
};

bool isLandscape(int orientation);

} // namespace tamblin::browser
