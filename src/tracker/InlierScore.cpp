/*
 * Formats one inlier score as a tab-separated line in a string stream and passes it to the
 * platform's verbose log.
 */
#include "tracker/InlierScore.h"

#include "platform/Log.h"

#include <sstream>

namespace tamblin::tracker {

void logInlierScore(const std::string& name, const InlierScore& score)
{
    std::ostringstream line;
    line << "\t\t[ " << name << " ] \tinliers=" << score.count << "\tscore=" << score.meanError;
    platform::log::verbose(line.str());
}

} // namespace tamblin::tracker
