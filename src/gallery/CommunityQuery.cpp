/*
 * Turns a community page query into the ordered key/value list sent to the gallery service. The
 * first page asks by the fixed make_with list and later pages by the query's media type, and the
 * category's name is folded into the keyword.
 */
#include "gallery/CommunityQuery.h"

namespace tamblin::gallery {

Descriptor communityDescriptor(const CommunityQuery& query)
{
    Descriptor descriptor{
        {"page_size", QString::number(query.pageSize)}, {"page_num", QString::number(query.page)}, {"thumbnail_size", "medium"}};
    if (query.page == 1) {
        descriptor.emplace_back("make_with", "4,12,5,11");
    } else {
        descriptor.emplace_back("media_type_id", query.mediaType);
    }
    QString keyword = query.searchText;
    if (query.category) {
        descriptor.emplace_back("category_id", QString::number(query.category->id));
        const QString name = QString::fromStdString(query.category->name);
        // With search "boat" and category name "watercraft" the keyword becomes "boat watercraft";
        // with no search it is the name alone.
        keyword = keyword.isEmpty() ? name : QString("%1 %2").arg(keyword, name);
    }
    if (!keyword.isEmpty()) {
        descriptor.emplace_back("keyword", keyword);
    }
    switch (query.filter) {
    case kPopular:
        descriptor.emplace_back("sort_by", "favorite_count");
        break;
    case kFeatured:
        descriptor.emplace_back("display_filter", "f");
        descriptor.emplace_back("sort_by", "date");
        break;
    default:
        descriptor.emplace_back("sort_by", "date");
        break;
    }
    descriptor.emplace_back("sort_order", "desc");
    return descriptor;
}

} // namespace tamblin::gallery
