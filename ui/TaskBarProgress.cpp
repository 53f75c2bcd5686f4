/*
 * Keeps the progress state, maximum and value, with negative numbers raised to zero; setting
 * either number while the progress is hidden or indeterminate switches it to normal.
 */
#include "ui/TaskBarProgress.h"

#include <algorithm>

void TTaskBarProgress::SetState(TStateTaskBar state)
{
    m_state = state;
}

void TTaskBarProgress::SetMaximum(int max)
{
    m_max = std::max(0, max);
    if (m_state == tsbNone || m_state == tsbIndeterminate)
        m_state = tsbNormal;
}

void TTaskBarProgress::SetValue(int value)
{
    m_value = std::max(0, value);
    if (m_state == tsbNone || m_state == tsbIndeterminate)
        m_state = tsbNormal;
}

int TTaskBarProgress::ShownValue() const
{
    // Example: value 150 with maximum 100 is drawn as 100.
    return std::clamp(m_value, 0, m_max);
}
