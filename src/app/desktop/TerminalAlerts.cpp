/*
 * Writes each alert as one line to the given stream and records its title, so wasShown can later
 * tell whether such an alert appeared.
 */
#include "app/desktop/TerminalAlerts.h"

#include <algorithm>

namespace tamblin::app {

void TerminalAlerts::show(const platform::Alert& alert, Answer /*onAnswer*/)
{
    m_titles.push_back(alert.title);
    m_out << "tamblin: " << alert.title;
    if (!alert.message.empty()) {
        m_out << ": " << alert.message;
    }
    m_out << "\n" << std::flush;
}

bool TerminalAlerts::wasShown(const std::string& title) const
{
    return std::find(m_titles.begin(), m_titles.end(), title) != m_titles.end();
}

} // namespace tamblin::app
