/*
 * Holds the gallery's category rows in listing order. The first row stands for all categories, and
 * the community code treats index 0 as no category filter.
 */
#include "gallery/GalleryCategories.h"

namespace tamblin::gallery {

std::vector<GalleryCategory> buildGalleryCategories()
{
    // The ids are the service's: not contiguous after "korvex_mobile".
    return {
        {"All Categories", "korvex_mobile", 28},
        {"Aircraft", "aircraft", 920259},
        {"Animals", "animals", 920276},
        {"Architecture", "architecture", 920277},
        {"Characters", "characters", 920278},
        {"Collection", "collection", 920279},
        {"Containers", "containers", 920280},
        {"Electronics", "electronics", 920281},
        {"Food", "food", 920282},
        {"Furnishings", "furnishings", 920283},
        {"Industrial", "industrial", 920284},
        {"Plant", "plant", 920285},
        {"Science", "science", 920286},
        {"Spacecraft", "spacecraft", 920287},
        {"Sports & Hobbies", "sports-hobbies", 920288},
        {"Vehicle", "vehicle", 920289},
        {"Watercraft", "watercraft", 920290},
        {"Weapons & Armor", "weapons-armor", 920291},
    };
}

const std::vector<GalleryCategory>& galleryCategoryTable()
{
    // Built on the first call only. A function-local static is initialised once, even across
    // threads, and the returned reference stays valid for the program's life.
    static const std::vector<GalleryCategory> table = buildGalleryCategories();
    return table;
}

} // namespace tamblin::gallery
