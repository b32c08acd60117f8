/*
 * Calls its target from a repeating run-loop timer every kInterval, passing the loop's clock in
 * seconds. start and stop do nothing when already started or stopped. The destructor stops the
 * timer, so a callback that captures this cannot run after the object is gone.
 */
#include "platform/gl/DisplayLink.h"

#include <chrono>

namespace tamblin::platform::gl {

DisplayLink::DisplayLink(RunLoop& loop, Target target) : m_loop(loop), m_target(std::move(target)) { }

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::start()
{
    if (m_timer != 0)
        return;
    m_timer = m_loop.schedule(kInterval, true, [this] {
        const auto since = m_loop.now().time_since_epoch();
        m_target(std::chrono::duration<double>(since).count());
    });
}

void DisplayLink::stop()
{
    if (m_timer == 0)
        return;
    m_loop.cancel(m_timer);
    m_timer = 0;
}

} // namespace tamblin::platform::gl
