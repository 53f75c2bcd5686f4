#pragma once
// Progress of the sending views as the main window shows it: a state, a
// maximum and a value, with the rules of the desktop's task-bar progress.
#include "core/AppTypes.h"

class TTaskBarProgress
{
public:
    void SetState(TStateTaskBar state);
    // A maximum or a value while no progress is shown switches to normal
    // progress, as the task bar itself does.
    void SetMaximum(int max);
    void SetValue(int value);

    TStateTaskBar State() const { return m_state; }
    int Maximum() const { return m_max; }
    int Value() const { return m_value; }
    bool Visible() const { return m_state != tsbNone; }
    bool Busy() const { return m_state == tsbIndeterminate; }
    // Value within 0..Maximum for drawing.
    int ShownValue() const;

private:
    TStateTaskBar m_state = tsbNone;
    int m_max = 100;
    int m_value = 0;
};
