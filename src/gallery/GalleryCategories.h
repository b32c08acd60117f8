#pragma once

#include <string>
#include <vector>

namespace tamblin::gallery {

// One row of the gallery's category table: what the user reads, the
// category's key in the gallery service and its id.
struct GalleryCategory {
    std::string label;
    std::string name;
    long long id;
};

// The table in the order the gallery screens list it. The application
// delegate builds it at start-up; the gallery screens read it from there.
std::vector<GalleryCategory> buildGalleryCategories();
// The same table, built once, for the screens that list it.
const std::vector<GalleryCategory>& galleryCategoryTable();

} // namespace tamblin::gallery
