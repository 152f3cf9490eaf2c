/*
 * Finds the first map entry that fits a notification, a class's own entries before its base's, and
 * calls its handler on the pump.
 */
#include "ui/toolkit/window/CNotifyPump.h"

#include "ui/toolkit/controls/CControlUI.h"

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
    const CNotifyMap* map = GetNotifyMap();
    const CNotifyMap::Entry* entry = map == nullptr ? nullptr : map->Find(msg);
    if (entry == nullptr) {
        return false;
    }
    entry->handler(*this, msg);
    return true;
}

CNotifyMap::CNotifyMap(BaseMap base, std::vector<Entry> entries)
    : m_base(base), m_entries(std::move(entries)) {}

const CNotifyMap::Entry* CNotifyMap::Find(const TNotifyUI& msg) const {
    for (const Entry& entry : m_entries) {
        if (entry.type != msg.sType) {
            continue;
        }
        // An entry that names a control can't fit a message without a sender.
        if (entry.control.empty() ||
            (msg.pSender != nullptr && msg.pSender->GetName() == entry.control)) {
            return &entry;
        }
    }
    // Each call climbs one class; a null base ends the search.
    const CNotifyMap* base = m_base == nullptr ? nullptr : m_base();
    return base == nullptr ? nullptr : base->Find(msg);
}
