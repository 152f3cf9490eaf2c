#pragma once

#include "ui/toolkit/window/TNotifyUI.h"

#include <functional>
#include <string>
#include <vector>

class CNotifyMap;

// Routes notifications to handler member functions by the class's notification map
// (GetNotifyMap), then by the maps of its bases.
class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;

    // True when a map entry took the notification.
    bool NotifyPump(TNotifyUI& msg);

protected:
    virtual const CNotifyMap* GetNotifyMap() const { return nullptr; }
};

// A class's notification map: entries of (type, control name or "" for any control, handler),
// searched in order, then the base class's map.
//
//   const CNotifyMap* CMainWnd::GetNotifyMap() const {
//       static const CNotifyMap map(&WindowImplBase::BaseNotifyMap, {
//           NotifyEntry(u"selectchanged", &CMainWnd::OnSelectChanged),
//           NotifyEntry(u"valuechanged", &CMainWnd::OnValueChanged)});
//       return &map;
//   }
class CNotifyMap {
public:
    // Calls the handler on the window (the pump is the window's CNotifyPump part).
    using Handler = std::function<void(CNotifyPump&, TNotifyUI&)>;
    struct Entry {
        std::u16string type;
        std::u16string control;
        Handler handler;
    };
    using BaseMap = const CNotifyMap* (*)();

    CNotifyMap(BaseMap base, std::vector<Entry> entries);

    const Entry* Find(const TNotifyUI& msg) const;

private:
    BaseMap m_base;
    std::vector<Entry> m_entries;
};

template <class Window>
CNotifyMap::Entry NotifyEntry(std::u16string type, void (Window::*handler)(TNotifyUI&),
                              std::u16string control = {}) {
    return CNotifyMap::Entry{std::move(type), std::move(control),
                             [handler](CNotifyPump& pump, TNotifyUI& msg) {
                                 (static_cast<Window&>(pump).*handler)(msg);
                             }};
}
