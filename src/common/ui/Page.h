#pragma once

// A page of the main window as its feature builds it: the page owns its controllers and widgets, and the
// window only tells it when it becomes or stops being the current page and when advanced tools switch.
class Page
{
public:
    virtual ~Page() = default;
    // The page became the current one.
    virtual void enterTab() {}
    // Another page became the current one.
    virtual void leaveTab() {}
    // Advanced tools were switched on or off (at start, as they were last left).
    virtual void showAdvancedTools(bool on) { (void)on; }
};
