#pragma once

#include "gallery/GalleryCategories.h"
#include "gallery/MarketplaceAddresses.h"

#include <QString>

#include <optional>

namespace tamblin::gallery {

// The community tab's filters, in the order of their control.
enum CommunityFilter : int { kMyProjects = 0, kPopular = 1, kFeatured = 2, kLatest = 3 };

// What one page request asks for.
struct CommunityQuery {
    int filter = kLatest;
    int page = 1;
    int pageSize = 35;
    QString mediaType = "28";
    QString searchText;
    // The chosen category, none for all.
    std::optional<GalleryCategory> category;
};

// The search descriptor of a page: size, number, thumbnail size, the media
// types (first page) or type (later pages), the category and keyword, and
// the filter's order.
Descriptor communityDescriptor(const CommunityQuery& query);

} // namespace tamblin::gallery
